/*
 * Encodes bytes as Base64 and decodes only the exact text that encode would produce. Both
 * directions work on groups of three bytes and four characters, packed into a 24-bit number. The
 * decoding table is derived from the alphabet, so the two cannot drift apart.
 */
#include "base64/base64.h"

#include <array>

namespace tagsmith::base64 {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps each byte to its 6-bit value, or to -1 outside the alphabet; "=" is also -1 and is handled
// before the lookup.
constexpr std::array<int8_t, 256> kValues = [] {
    std::array<int8_t, 256> values{};
    values.fill(-1);
    for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    return values;
}();

}  // namespace

std::string encode(ByteSpan b) {
    std::string out;
    // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.resize((b.size() + 2) / 3 * 4);
    size_t o = 0, i = 0;
    for (; i + 3 <= b.size(); i += 3) {
        const uint32_t n = static_cast<uint32_t>(b[i]) << 16 | static_cast<uint32_t>(b[i + 1]) << 8 | b[i + 2];
        out[o++] = kAlphabet[n >> 18];
        out[o++] = kAlphabet[(n >> 12) & 63];
        out[o++] = kAlphabet[(n >> 6) & 63];
        out[o++] = kAlphabet[n & 63];
    }
    if (i < b.size()) {
        const bool two = i + 1 < b.size();
        // Absent bytes count as zero bits: the single byte 4D becomes 4D0000, which is written as
        // "TQ==".
        const uint32_t n = static_cast<uint32_t>(b[i]) << 16 | (two ? static_cast<uint32_t>(b[i + 1]) << 8 : 0);
        out[o++] = kAlphabet[n >> 18];
        out[o++] = kAlphabet[(n >> 12) & 63];
        out[o++] = two ? kAlphabet[(n >> 6) & 63] : '=';
        out[o++] = '=';
    }
    return out;
}

std::optional<Bytes> decodeCanonical(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            // Padding is accepted only in the last two places of the final group; anywhere else
            // "=" fails the table lookup.
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++padding;
                continue;
            }
            if (padding > 0) return std::nullopt;  // data after "="
            v[k] = kValues[static_cast<unsigned char>(c)];
            if (v[k] < 0) return std::nullopt;
        }
        const uint32_t n = static_cast<uint32_t>(v[0]) << 18 | static_cast<uint32_t>(v[1]) << 12 |
                           static_cast<uint32_t>(v[2]) << 6 | static_cast<uint32_t>(v[3]);
        // The bits that padding discards must be zero, or several texts would decode to the same
        // bytes: "TQ==" passes, "TR==" leaves 0x1000 and is refused.
        if ((padding == 1 && (n & 0xFF) != 0) || (padding == 2 && (n & 0xFFFF) != 0)) return std::nullopt;
        out.push_back(static_cast<uint8_t>(n >> 16));
        if (padding < 2) out.push_back(static_cast<uint8_t>(n >> 8));
        if (padding < 1) out.push_back(static_cast<uint8_t>(n));
    }
    return out;
}

}  // namespace tagsmith::base64
