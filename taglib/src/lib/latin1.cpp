/*
 * Narrows UTF-8 text to single bytes, character by character.
 */
#include "lib/latin1.h"

#include "unicode/code_points.h"

namespace tagsmith::lib {

Outcome<Bytes> encode_latin1(std::string_view text) {
    Bytes out;
    // Enough for any text, since no character takes less than one UTF-8 byte.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const uint32_t cp = unicode::nextCodePoint(text, i);
        if (cp > 0xFF) return fail("Text is not representable in Latin-1");
        out.push_back(static_cast<uint8_t>(cp));
    }
    return out;
}

}  // namespace tagsmith::lib
