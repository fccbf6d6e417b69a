#include "rich/edit_application.h"

#include "compat/converted_frame.h"

namespace tagsmith::rich {

Outcome<Bytes> applyEdits(const lib::ParsedId3Tag& tag, const structured::Value& edits) {
    if (!edits.is_object() || !edits.empty()) return fail("Metadata edits require the rich edit model");
    Bytes body;
    for (const auto& frame : tag.frames) body.insert(body.end(), frame.raw.begin(), frame.raw.end());
    return compat::buildTag(tag.version, body);
}

}  // namespace tagsmith::rich
