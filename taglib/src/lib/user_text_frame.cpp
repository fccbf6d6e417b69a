#include "lib/user_text_frame.h"

#include "lib/id3_text.h"

namespace tagsmith::lib {

Outcome<UserTextFrame> decodeTextValues(const Id3FrameRecord& frame) {
    if (frame.body.empty()) return fail("Empty user text");
    const uint8_t encoding = frame.body[0];
    auto parts = splitAtTerminator(ByteSpan(frame.body).subspan(1), encoding);
    if (!parts) return parts.failure();
    auto description = decodeId3Text(parts->text, encoding, {});
    if (!description) return description.failure();
    auto values = decodeId3TextList(parts->rest, encoding, parts->text);
    if (!values) return values.failure();
    UserTextFrame decoded{std::move(*description), {}};
    for (size_t i = 0; i < values->size(); ++i) {
        if (i > 0) decoded.values.push_back('\0');
        decoded.values += (*values)[i];
    }
    return decoded;
}

}  // namespace tagsmith::lib
