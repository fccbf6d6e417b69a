// In-place rewrites that make a text safe to keep or show on one line.
#include <cstring>
#include <limits>

#include "boundary/view_check.h"
#include "text/utf8.h"
#include "zarn/settings.h"

using namespace zarn::core;

namespace {

// Answer of the length-returning entries for a bad view; no real length can equal it.
constexpr uint64_t kRefused = std::numeric_limits<uint64_t>::max();
// Keeps `count * sizeof(ZarnByteView)` from wrapping before the array's view is checked: with
// 16-byte views the product stays below 2^63.
constexpr uint64_t kWordCountLimit = uint64_t{1} << 59;

// Bytes from 0x80 up pass unchanged, so multi-byte UTF-8 sequences survive this step.
inline unsigned char controlToSpace(unsigned char byte) noexcept {
    return (byte <= 0x20 || byte == 0x7F) ? 0x20 : byte;
}

// Fixed-size inner loops so the compiler turns each block into a few vector ops.
void replaceControlCharacters(unsigned char* p, uint64_t length) noexcept {
    // `i` never passes `length`, so `length - i` cannot wrap. A length of 77 takes two blocks of
    // 32, one of 8 and five single bytes.
    uint64_t i = 0;
    for (; length - i >= 32; i += 32)
        for (int k = 0; k < 32; ++k) p[i + k] = controlToSpace(p[i + k]);
    for (; length - i >= 8; i += 8)
        for (int k = 0; k < 8; ++k) p[i + k] = controlToSpace(p[i + k]);
    for (; i < length; ++i) p[i] = controlToSpace(p[i]);
}

// Works in place because `write` never overtakes `read`. Only 0x20 counts as a space, so tabs are
// kept unless the control rewrite ran first. "a", three spaces and "b" shrink from 5 bytes to 3.
uint64_t collapseSpaceRuns(unsigned char* p, uint64_t length) noexcept {
    uint64_t write = 0;
    bool afterSpace = false;
    for (uint64_t read = 0; read < length; ++read) {
        unsigned char byte = p[read];
        if (byte == 0x20 && afterSpace) continue;
        afterSpace = byte == 0x20;
        p[write++] = byte;
    }
    return write;
}

// How many bytes a start byte announces, 0 for a byte that cannot start one.
inline unsigned sequenceLength(unsigned char lead) noexcept {
    // C0 and C1 could only start overlong forms, and F5 upward would pass U+10FFFF, so they get 0
    // like continuation bytes. The lead alone does not prove a sequence: E0 80 80 gets 3 here and
    // is turned down by the later validity check.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// `word` must not be empty, because its first byte is read to drive the search.
bool occursIn(const char* text, uint64_t length, const char* word, uint64_t wordLength) noexcept {
    if (wordLength > length) return false;
    // The last place where the whole word still fits. Limiting memchr to starts up to here keeps
    // memcmp inside the text; the length test above keeps the subtraction from wrapping.
    const char* last = text + (length - wordLength);
    for (const char* p = text; p <= last;) {
        const void* hit = std::memchr(p, static_cast<unsigned char>(word[0]), static_cast<size_t>(last - p + 1));
        if (hit == nullptr) return false;
        p = static_cast<const char*>(hit);
        if (std::memcmp(p, word, wordLength) == 0) return true;
        ++p;
    }
    return false;
}

}  // namespace

extern "C" uint64_t zarn_lib_normalize_line_separators(char* buffer, uint64_t length) noexcept {
    if (length == 0) return 0;
    if (!viewWellFormed(buffer, length)) return kRefused;
    auto* p = reinterpret_cast<unsigned char*>(buffer);
    uint64_t write = 0;
    for (uint64_t read = 0; read < length;) {
        unsigned char byte = p[read];
        // E2 80 A8 and E2 80 A9 are U+2028 and U+2029; the branch below takes C2 80 to C2 9F, the
        // C1 controls including U+0085. Each sequence becomes one space, so "a", E2 80 A8, "b"
        // goes from 5 bytes to 3. The remaining length is tested before looking ahead. Plain CR
        // and LF pass through and are left to the control rewrite.
        if (byte == 0xE2 && length - read >= 3 && p[read + 1] == 0x80 && (p[read + 2] == 0xA8 || p[read + 2] == 0xA9)) {
            p[write++] = 0x20;
            read += 3;
        } else if (byte == 0xC2 && length - read >= 2 && p[read + 1] >= 0x80 && p[read + 1] <= 0x9F) {
            p[write++] = 0x20;
            read += 2;
        } else {
            p[write++] = byte;
            ++read;
        }
    }
    return write;
}

extern "C" uint64_t zarn_lib_repair_utf8(char* buffer, uint64_t length) noexcept {
    if (length == 0) return 0;
    if (!viewWellFormed(buffer, length)) return kRefused;
    // Valid text returns untouched, so the rewriting loop runs only for broken input.
    if (isValidUtf8(buffer, length)) return length;
    auto* p = reinterpret_cast<unsigned char*>(buffer);
    uint64_t write = 0;
    uint64_t read = 0;
    while (read < length) {
        unsigned char byte = p[read];
        if (byte < 0x80) {
            p[write++] = byte;
            ++read;
            continue;
        }
        unsigned need = sequenceLength(byte);
        if (need == 0) {
            p[write++] = 0x20;
            ++read;
            continue;
        }
        if (length - read < need) {
            p[write++] = 0x20;  // cut off by the end: nothing after it is kept
            break;
        }
        bool continued = true;
        for (unsigned k = 1; k < need; ++k)
            if ((p[read + k] & 0xC0) != 0x80) continued = false;
        // With a wrong continuation byte only the lead is replaced and reading resumes right after
        // it, so E2 41 42 becomes a space followed by "AB" and the readable bytes are not lost.
        if (!continued) {
            p[write++] = 0x20;
            ++read;
            continue;
        }
        // The sequence has the right shape but encodes no valid character, such as the surrogate
        // ED A0 80. It becomes a single space and is skipped whole.
        if (!isValidUtf8(buffer + read, need)) {
            p[write++] = 0x20;
        } else {
            // Earlier replacements may have left `write` just behind `read`, so the ranges can
            // overlap and memcpy would not do.
            std::memmove(p + write, p + read, need);
            write += need;
        }
        read += need;
    }
    return write;
}

extern "C" uint64_t zarn_lib_truncate_utf8(const char* text, uint64_t length, uint64_t limit) noexcept {
    if (length == 0) return 0;
    if (!viewWellFormed(text, length)) return kRefused;
    if (limit >= length) return length;
    // A valid prefix means the limit already falls on a character boundary.
    if (isValidUtf8(text, limit)) return limit;
    // The longest valid prefix: walk whole sequences while they are valid.
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    uint64_t valid = 0;
    // For 61 C3 A9 with limit 2, the first byte is accepted, then C3 needs two bytes where one
    // remains, so the answer is 1. The loop also stops at the first broken sequence, even when
    // valid text follows it.
    while (valid < limit) {
        unsigned need = p[valid] < 0x80 ? 1 : sequenceLength(p[valid]);
        if (need == 0 || limit - valid < need || !isValidUtf8(text + valid, need)) break;
        valid += need;
    }
    return valid;
}

extern "C" uint64_t zarn_lib_utf8_char_offset(const char* text, uint64_t length, uint64_t count) noexcept {
    if (length == 0) return 0;
    if (!viewWellFormed(text, length)) return kRefused;
    if (count == 0) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    uint64_t starts = 0;
    for (uint64_t i = 0; i < length; ++i) {
        // Continuation bytes start no character. For 61 C3 A9 62 and count 2, the starts at 0 and
        // 1 are counted and the third start, at 3, is the answer. When the text has no more than
        // `count` characters, the whole length is returned.
        if ((p[i] & 0xC0) == 0x80) continue;
        if (starts == count) return i;
        ++starts;
    }
    return length;
}

// Answers 1 for a match, 0 for none and 2 for a malformed argument, so callers must compare with 1
// and not treat the result as a boolean.
extern "C" int zarn_lib_text_contains_any(const char* text, uint64_t length, const ZarnByteView* words,
                                          uint64_t count) noexcept {
    if (!viewWellFormed(text, length)) return 2;
    if (count == 0) return 0;
    if (words == nullptr || count >= kWordCountLimit || !viewWellFormed(words, count * sizeof(ZarnByteView)))
        return 2;
    // Word views are checked as they are reached, so an early match answers 1 before a malformed
    // later view is seen.
    for (uint64_t i = 0; i < count; ++i) {
        const ZarnByteView& word = words[i];
        // An empty word is contained in any text, and `occursIn` cannot take one.
        if (word.length == 0) return 1;
        if (!viewWellFormed(word.data, word.length)) return 2;
        if (occursIn(text, length, word.data, word.length)) return 1;
    }
    return 0;
}

extern "C" AdmissionResult zarn_lib_boundary_rewrite(uint32_t mode, char* buffer, uint64_t length,
                                                     uint64_t* newLength) noexcept {
    // Both pointers are checked before anything is written, so a refusal leaves the buffer and
    // `*newLength` as they were.
    if (!slotWellFormed(newLength) || !viewWellFormed(buffer, length))
        return refused(ZARN_REASON_INVALID_VIEW, 0, 0, length);
    auto* p = reinterpret_cast<unsigned char*>(buffer);
    switch (mode) {
        case ZARN_REWRITE_CONTROL_CHARACTERS:
            // Control characters are replaced byte for byte, so the length stays; only the
            // space-run mode can shorten the text.
            if (length != 0) replaceControlCharacters(p, length);
            *newLength = length;
            return admitted();
        case ZARN_REWRITE_SPACE_RUNS:
            *newLength = length == 0 ? 0 : collapseSpaceRuns(p, length);
            return admitted();
        default:
            return refused(ZARN_REASON_INVALID_CONTENT, 0, 0, mode);
    }
}
