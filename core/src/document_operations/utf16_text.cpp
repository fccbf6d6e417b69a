/*
 * Copies, checks, trims and cleans UTF-16 text. Cleaning first asks whether the surrogates pair
 * up, uses the answer to choose between dropping control units and copying unchanged, then trims
 * the copy and slides it to the front of the caller's buffer.
 */
#include "document_operations/utf16_text.h"

#include <stdexcept>

namespace zarn::core {
namespace {

constexpr bool isHighSurrogate(char16_t u) noexcept { return u >= 0xD800 && u <= 0xDBFF; }
constexpr bool isLowSurrogate(char16_t u) noexcept { return u >= 0xDC00 && u <= 0xDFFF; }

constexpr bool isDroppedControl(char16_t u) noexcept {
    return u <= 0x08 || u == 0x0B || u == 0x0C || (u >= 0x0E && u <= 0x1F) || u == 0x7F;
}

constexpr uint64_t kLargestCopiedText = 2147483647;

}  // namespace

std::u16string copyReturnedText(const Utf16View& v, const char* invalidMessage) {
    // Both tests come before the copy, which reads `count` units through the pointer. A null view
    // with count 0 passes and gives an empty string.
    if (v.count > kLargestCopiedText || (v.data == nullptr && v.count != 0)) throw std::runtime_error(invalidMessage);
    return std::u16string(textOf(v));
}

bool isWellFormedUtf16(std::u16string_view text) noexcept {
    for (size_t i = 0; i < text.size(); ++i) {
        if (isLowSurrogate(text[i])) return false;
        if (isHighSurrogate(text[i])) {
            if (i + 1 == text.size() || !isLowSurrogate(text[i + 1])) return false;
            // Steps over the low half just matched, or the next pass would take it for a lone one.
            ++i;
        }
    }
    return true;
}

std::u16string_view trimUnicodeWhiteSpace(std::u16string_view text) noexcept {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isUnicodeWhiteSpace(text[begin])) ++begin;
    while (end > begin && isUnicodeWhiteSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

size_t cleanUtf16Line(std::u16string_view text, char16_t* out) noexcept {
    size_t count = 0;
    if (isWellFormedUtf16(text)) {
        for (char16_t u : text)
            if (!isDroppedControl(u)) out[count++] = u;
    } else {
        for (char16_t u : text) out[count++] = u;
    }
    std::u16string_view trimmed = trimUnicodeWhiteSpace(std::u16string_view(out, count));
    // For two spaces followed by "ab" the offset is 2, so units 2 and 3 move to 0 and 1. Copying
    // forwards works because the target is never ahead of the source.
    size_t offset = static_cast<size_t>(trimmed.data() - out);
    for (size_t i = 0; i < trimmed.size(); ++i) out[i] = out[offset + i];
    return trimmed.size();
}

}  // namespace zarn::core
