/*
 * Turns unpadded base64url text into bytes through a small bit accumulator, clearing the output on
 * each refusal.
 */
#include "signed_documents/base64url.h"

namespace zarn::core {
namespace {

int sextet(char c) noexcept {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

}  // namespace

bool decodeBase64Url(std::string_view text, size_t maximum, std::vector<uint8_t>& out) {
    out.clear();
    size_t n = text.size();
    // One character beyond a multiple of four carries 6 bits, too few for a byte. Otherwise 43
    // characters give 10 * 3 + 2 = 32 bytes, known before any memory is reserved.
    if (n == 0 || n % 4 == 1) return false;
    size_t decoded = n / 4 * 3 + (n % 4 == 0 ? 0 : n % 4 - 1);
    if (decoded > maximum) return false;
    out.reserve(decoded);
    uint32_t bits = 0;
    int held = 0;
    for (char c : text) {
        int value = sextet(c);
        if (value < 0) {
            out.clear();
            return false;
        }
        bits = (bits << 6) | static_cast<uint32_t>(value);
        held += 6;
        if (held >= 8) {
            held -= 8;
            out.push_back(static_cast<uint8_t>(bits >> held));
            // Drops the bits already written out, so after the loop `bits` holds just the unused
            // tail.
            bits &= (1u << held) - 1;
        }
    }
    if (bits != 0) {  // leftover low bits of the last character
        out.clear();
        return false;
    }
    return true;
}

}  // namespace zarn::core
