// The parts of a COMM frame body: encoding byte, language, descriptor up to
// its terminator (not decoded) and the text bytes behind it.
#pragma once

#include <array>

#include "failure/outcome.h"
#include "lib/bytes.h"

namespace tagsmith::lib {

struct CommentFrame {
    uint8_t encoding = 0;
    std::array<uint8_t, 3> language{};
    Bytes descriptor;
    Bytes text;
};

// "Truncated ID3 comment" or "Missing ID3 comment descriptor terminator".
Outcome<CommentFrame> parseCommentFrame(ByteSpan body);

}  // namespace tagsmith::lib
