/*
 * Cuts a COMM body at fixed offsets, then at the first terminator, and copies the pieces so the
 * result outlives the input.
 */
#include "lib/comment_frame.h"

#include "lib/id3_text.h"

namespace tagsmith::lib {

Outcome<CommentFrame> parseCommentFrame(ByteSpan body) {
    // A body of exactly four bytes passes here and fails at the terminator instead.
    if (body.size() < 4) return fail("Truncated ID3 comment");
    CommentFrame frame;
    frame.encoding = body[0];
    frame.language = {body[1], body[2], body[3]};
    auto parts = splitAtTerminator(body.subspan(4), frame.encoding);
    if (!parts) return fail("Missing ID3 comment descriptor terminator");
    frame.descriptor.assign(parts->text.begin(), parts->text.end());
    frame.text.assign(parts->rest.begin(), parts->rest.end());
    return frame;
}

}  // namespace tagsmith::lib
