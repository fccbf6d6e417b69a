/*
 * Converts between stored UTF-16LE strings and the program's own text, refusing malformed input
 * when decoding.
 */
#include "asf/utf16_text.h"

#include "lib/id3_text.h"

namespace tagsmith::asf {

Outcome<std::string> decode_utf16(ByteSpan bytes) {
    if (bytes.size() % 2 != 0) return fail("Odd ASF UTF-16 length");
    if (bytes.empty()) return std::string();
    // The empty check above keeps size() - 2 from wrapping. Only one terminator goes: 41 00 00 00
    // becomes 41 00, and a further zero pair fails in the loop.
    if (bytes[bytes.size() - 2] == 0 && bytes[bytes.size() - 1] == 0) bytes = bytes.first(bytes.size() - 2);
    for (size_t i = 0; i < bytes.size(); i += 2) {
        if (bytes[i] == 0 && bytes[i + 1] == 0) return fail("Embedded ASF text terminator");
    }
    auto text = lib::decodeUtf16Units(bytes, false);
    if (!text) return fail("Invalid ASF UTF-16");
    return std::move(*text);
}

Bytes encode_utf16z(std::string_view text) {
    Bytes out;
    out.reserve(text.size() * 2 + 2);
    lib::appendUtf16le(out, text);
    out.push_back(0);
    out.push_back(0);
    return out;
}

}  // namespace tagsmith::asf
