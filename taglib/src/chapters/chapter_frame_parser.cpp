#include "chapters/chapter_frame_parser.h"

namespace tagsmith::chapters {

Outcome<structured::Value> parse_frames(const lib::Id3FrameRecord&, size_t, int) {
    return fail("Chapter frames are preserved without decoding");
}

}  // namespace tagsmith::chapters
