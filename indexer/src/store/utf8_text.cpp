/*
 * Walks a text one UTF-8 sequence at a time to find its first bad byte or to replace the bad ones,
 * after a quick exit for wholly valid text.
 */
#include "store/utf8_text.h"

#include "text/utf8.h"

namespace zarn::indexer {
namespace {

// The length of the sequence at `at` when it is valid UTF-8, else 0.
size_t validSequenceAt(std::string_view text, size_t at) noexcept {
    const unsigned char lead = text[at];
    // The lead byte only proposes a length: a stray continuation byte such as 0x80 gets 2 and is
    // then refused by the validator.
    const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (length > text.size() - at || !core::isValidUtf8(text.data() + at, length)) return 0;
    return length;
}

}  // namespace

size_t firstInvalidUtf8(std::string_view text) noexcept {
    if (core::isValidUtf8(text)) return text.size();
    size_t at = 0;
    while (at < text.size()) {
        const size_t length = validSequenceAt(text, at);
        if (!length) return at;
        at += length;
    }
    return at;
}

std::string lossyUtf8(std::string_view text) {
    if (core::isValidUtf8(text)) return std::string(text);
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t length = validSequenceAt(text, at);
        if (length) {
            out.append(text.substr(at, length));
            at += length;
        } else {
            out += "\xEF\xBF\xBD";
            // Only one byte is skipped, so 0xC3 followed by "(" gives one replacement mark and
            // keeps the "(".
            ++at;
        }
    }
    return out;
}

}  // namespace zarn::indexer
