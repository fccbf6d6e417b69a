#include "chapters/offset_relocation.h"

namespace tagsmith::chapters {

Status relocateOffsets(const lib::ParsedId3Tag& original, Bytes& rewritten) {
    if (rewritten.size() == original.tagSize) return Done{};
    for (const auto& frame : original.frames) {
        if (frame.id == "CHAP" || frame.id == "CTOC") return fail("Chapter byte offsets cannot be relocated in this build");
    }
    return Done{};
}

}  // namespace tagsmith::chapters
