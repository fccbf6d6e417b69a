#include "records/event_text.h"

#include <cstdint>

#include "text/utf8.h"

namespace zarn::core {
namespace {

bool isCLocaleSpace(unsigned char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Length of the valid UTF-8 sequence starting at `p`, or 0.
size_t validSequenceLength(const unsigned char* p, size_t left) noexcept {
    unsigned char lead = p[0];
    if (lead < 0x80) return 1;
    size_t need;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (left < need + 1) return 0;
    if (p[1] < low || p[1] > high) return 0;
    for (size_t i = 2; i <= need; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF) return 0;
    return need + 1;
}

}  // namespace

std::string cleanTextField(std::string text) {
    for (char& c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = ' ';
    }
    size_t begin = 0, end = text.size();
    while (begin < end && isCLocaleSpace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && isCLocaleSpace(static_cast<unsigned char>(text[end - 1]))) --end;
    text.erase(end);
    text.erase(0, begin);
    return text;
}

std::string repairedUtf8(std::string text) {
    if (isValidUtf8(text)) return text;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    size_t read = 0, write = 0;
    while (read < text.size()) {
        size_t n = validSequenceLength(bytes + read, text.size() - read);
        if (n == 0) {
            // A malformed sequence is its lead byte and the continuation bytes that follow it.
            size_t skip = 1;
            while (read + skip < text.size() && (bytes[read + skip] & 0xC0) == 0x80 &&
                   bytes[read] >= 0xC0 && skip < 4)
                ++skip;
            text[write++] = ' ';
            read += skip;
        } else {
            for (size_t i = 0; i < n; ++i) text[write++] = text[read + i];
            read += n;
        }
    }
    text.resize(write);
    return text;
}

std::string_view trimLineWhitespace(std::string_view text) noexcept {
    auto line = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && line(text.front())) text.remove_prefix(1);
    while (!text.empty() && line(text.back())) text.remove_suffix(1);
    return text;
}

std::string normalizeProviderCode(std::string_view text) {
    if (text.size() > 32768 || !isValidUtf8(text)) return {};
    while (!text.empty() && isCLocaleSpace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && isCLocaleSpace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    if (text.empty() || text.size() > 3) return {};
    std::string code;
    for (char c : text) {
        bool digit = c >= '0' && c <= '9', upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z';
        if (!digit && !upper && !lower) return {};
        code.push_back(lower ? static_cast<char>(c - 'a' + 'A') : c);
    }
    return code;
}

}  // namespace zarn::core
