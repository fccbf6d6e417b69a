/*
 * Splits the body into description and values, decodes both and joins the values.
 */
#include "lib/user_text_frame.h"

#include "lib/id3_text.h"
#include "lib/joined_values.h"

namespace tagsmith::lib {

Outcome<UserTextFrame> decodeTextValues(const Id3FrameRecord& frame) {
    if (frame.body.empty()) return fail("Empty user text");
    const uint8_t encoding = frame.body[0];
    auto parts = splitAtTerminator(ByteSpan(frame.body).subspan(1), encoding);
    if (!parts) return parts.failure();
    // Has no context to borrow from, so a non-empty UTF-16 description needs its own mark.
    auto description = decodeId3Text(parts->text, encoding, {});
    if (!description) return description.failure();
    // Passes the description's raw bytes, because the decoded text no longer carries the mark.
    auto values = decodeId3TextList(parts->rest, encoding, parts->text);
    if (!values) return values.failure();
    return UserTextFrame{std::move(*description), joinValues(*values)};
}

}  // namespace tagsmith::lib
