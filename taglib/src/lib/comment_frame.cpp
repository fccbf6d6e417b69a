#include "lib/comment_frame.h"

namespace tagsmith::lib {

Outcome<CommentFrame> parseCommentFrame(ByteSpan body) {
    if (body.size() < 4) return fail("Truncated ID3 comment");
    CommentFrame frame;
    frame.encoding = body[0];
    frame.language = {body[1], body[2], body[3]};
    const bool wide = frame.encoding == 1 || frame.encoding == 2;
    size_t end = SIZE_MAX, skip = wide ? 2 : 1;
    if (wide) {
        for (size_t i = 4; i + 1 < body.size(); i += 2) {
            if (body[i] == 0 && body[i + 1] == 0) {
                end = i;
                break;
            }
        }
    } else {
        for (size_t i = 4; i < body.size(); ++i) {
            if (body[i] == 0) {
                end = i;
                break;
            }
        }
    }
    if (end == SIZE_MAX) return fail("Missing ID3 comment descriptor terminator");
    frame.descriptor.assign(body.begin() + 4, body.begin() + static_cast<std::ptrdiff_t>(end));
    frame.text.assign(body.begin() + static_cast<std::ptrdiff_t>(end + skip), body.end());
    return frame;
}

}  // namespace tagsmith::lib
