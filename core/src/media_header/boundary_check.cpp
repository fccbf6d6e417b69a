// The bounded media-header and name checks.
#include <cstring>

#include "boundary/view_check.h"
#include "zarn/media_header.h"

using namespace zarn::core;

namespace {

constexpr uint64_t kCatalogueCodeMaxLength = 18;

// Judges the first three bytes only. FF FB 90 passes: the sync bits are set, and the version,
// layer, bitrate and sample rate fields all hold usable values.
uint64_t isMpegFrameHeader(const unsigned char* b) noexcept {
    if (b[0] != 0xFF) return 0;
    // Beyond the rest of the sync bits, this drops the reserved layer (bits 00) and the reserved
    // version (bits 01).
    if (b[1] < 0xE0 || (b[1] & 0x06) == 0 || (b[1] & 0x18) == 0x08) return 0;
    // The high four bits are the bitrate index, of which 0 and 15 are refused; sample rate index 3
    // is reserved.
    if (b[2] < 0x10 || b[2] > 0xEF || (b[2] & 0x0C) == 0x0C) return 0;
    return 1;
}

uint64_t id3TagSize(const unsigned char* b) noexcept {
    if (b[0] != 'I' || b[1] != 'D' || b[2] != '3' || b[3] == 0xFF || b[4] == 0xFF) return 0;
    // Each size byte carries seven bits, so a set top bit means this is no valid tag size.
    if ((b[6] | b[7] | b[8] | b[9]) & 0x80) return 0;
    // The ten header bytes are added to the stored size: 00 00 02 01 is 2 * 128 + 1 = 257 and
    // gives 267. A tag therefore never answers less than 10, which leaves 0 free to mean no tag.
    return ((uint64_t{b[6]} << 21) | (uint64_t{b[7]} << 14) | (uint64_t{b[8]} << 7) | b[9]) + 10;
}

inline unsigned char lower(unsigned char byte) noexcept {
    return (byte >= 'A' && byte <= 'Z') ? static_cast<unsigned char>(byte + 32) : byte;
}

// Only the text is lowered, so a word holding a capital A to Z can never match. An empty word is
// found in any text, even an empty one.
uint64_t containsIgnoringCase(const unsigned char* text, uint64_t length, const unsigned char* word,
                              uint64_t wordLength) noexcept {
    if (wordLength == 0) return 1;
    if (wordLength > length) return 0;
    for (uint64_t start = 0; start + wordLength <= length; ++start) {
        uint64_t k = 0;
        while (k < wordLength && lower(text[start + k]) == word[k]) ++k;
        if (k == wordLength) return 1;
    }
    return 0;
}

// Searches from the end with i one above the byte looked at, so the unsigned counter stops at 0
// without wrapping. "a/b.mp3" gives 2, and a path ending in a separator gives its full length.
uint64_t fileNameStart(const char* path, uint64_t length) noexcept {
    for (uint64_t i = length; i > 0; --i)
        if (path[i - 1] == '/' || path[i - 1] == '\\') return i;
    return 0;
}

uint64_t looksLikeCatalogueCode(const unsigned char* name, uint64_t length, const uint8_t* classes) noexcept {
    if (length < 1 || length > kCatalogueCodeMaxLength) return 0;
    bool digit = false, letter = false, separator = false;
    for (uint64_t i = 0; i < length; ++i) {
        unsigned char byte = name[i];
        uint8_t cls = classes[byte];
        if (cls & ZARN_CLASS_DIGIT) {
            digit = true;
        } else if (cls & ZARN_CLASS_LETTER) {
            letter = true;
        } else if (byte == '-' || byte == '.' || byte == '_') {
            separator = true;
        } else {
            return 0;
        }
    }
    // A digit is required, and letters need a separator beside them: "SC8125-05" and "12345" pass,
    // "SC8125" does not.
    return digit && (separator || !letter) ? 1 : 0;
}

uint32_t readBigEndian32(const unsigned char* p) noexcept {
    // The bytes are widened before shifting, since a byte would otherwise become a signed int,
    // which 0x80 << 24 does not fit.
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

bool isKnownBrand(const unsigned char* brand) noexcept {
    // Three bytes are compared here, so "mp41", "mp42" and "isom" all pass; the brands below must
    // match in all four, trailing blanks included.
    if (std::memcmp(brand, "mp4", 3) == 0 || std::memcmp(brand, "iso", 3) == 0) return true;
    static const char kBrands[][5] = {"qt  ", "M4A ", "M4B ", "M4P ", "M4V ", "avc1", "MSNV", "dash"};
    for (const char* known : kBrands)
        if (std::memcmp(brand, known, 4) == 0) return true;
    return false;
}

uint64_t hasMp4FileTypeBox(const unsigned char* bytes, uint64_t n) noexcept {
    uint64_t o = 0;
    // Sixteen bytes hold the size, type, major brand and minor version. A skipped box can carry o
    // past n, so o <= n must be tested first or n - o would wrap.
    while (o <= n && n - o >= 16) {
        uint64_t size = readBigEndian32(bytes + o);
        const unsigned char* type = bytes + o + 4;
        if (std::memcmp(type, "free", 4) == 0 || std::memcmp(type, "skip", 4) == 0) {
            // A box cannot be smaller than its own eight-byte header, and a size of 0 would keep
            // the loop on the same spot forever.
            if (size < 8) return 0;
            o += size;  // at most 2^32 per step, so no wrap
            continue;
        }
        if (std::memcmp(type, "ftyp", 4) != 0) return 0;
        // Size 1 marks a 64-bit length stored after the type, and a larger size than what is left
        // means the box was cut off. Both are searched up to the end of the given bytes.
        uint64_t end = (size == 1 || size > n - o) ? n : o + size;
        if (end < o + 16) return 0;
        if (isKnownBrand(bytes + o + 8)) return 1;
        // Compatible brands follow the minor version, four bytes each; a box of size 24 holds two,
        // at o + 16 and o + 20. The test above ensures end - brand cannot wrap.
        for (uint64_t brand = o + 16; end - brand >= 4; brand += 4)
            if (isKnownBrand(bytes + brand)) return 1;
        return 0;
    }
    return 0;
}

}  // namespace

// Keeps a refused call apart from a negative answer: *answer is written only when the call is
// admitted, and a 0 there is a valid finding. The slot and the first view are checked for every
// mode, the second view and the class table only in the modes that read them.
extern "C" AdmissionResult zarn_lib_boundary_check(uint32_t mode, const char* first, uint64_t firstLength,
                                                   const char* second, uint64_t secondLength,
                                                   const uint8_t* classTable, uint64_t* answer) noexcept {
    if (!slotWellFormed(answer)) return refused(ZARN_REASON_INVALID_VIEW);
    if (!viewWellFormed(first, firstLength)) return refused(ZARN_REASON_INVALID_VIEW, 0, 0, firstLength);
    const auto* bytes = reinterpret_cast<const unsigned char*>(first);
    switch (mode) {
        case ZARN_CHECK_MPEG_FRAME_HEADER:
            if (firstLength < 4) return refused(ZARN_REASON_SIZE_LIMIT, 0, 4, firstLength);
            *answer = isMpegFrameHeader(bytes);
            return admitted();
        case ZARN_CHECK_ID3_TAG_SIZE:
            if (firstLength < 10) return refused(ZARN_REASON_SIZE_LIMIT, 0, 10, firstLength);
            *answer = id3TagSize(bytes);
            return admitted();
        case ZARN_CHECK_BYTE_SEQUENCE:
            if (!viewWellFormed(second, secondLength)) return refused(ZARN_REASON_INVALID_VIEW, 0, 0, secondLength);
            *answer = containsIgnoringCase(bytes, firstLength, reinterpret_cast<const unsigned char*>(second),
                                           secondLength);
            return admitted();
        case ZARN_CHECK_FILE_NAME_START:
            *answer = fileNameStart(first, firstLength);
            return admitted();
        case ZARN_CHECK_CATALOGUE_CODE:
            // One entry for each byte value, so indexing by any byte of the name stays inside the
            // table.
            if (classTable == nullptr || !viewWellFormed(classTable, 256))
                return refused(ZARN_REASON_INVALID_VIEW, 0, 0, 256);
            *answer = looksLikeCatalogueCode(bytes, firstLength, classTable);
            return admitted();
        case ZARN_CHECK_MP4_FILE_TYPE:
            *answer = hasMp4FileTypeBox(bytes, firstLength);
            return admitted();
        default:
            return refused(ZARN_REASON_INVALID_CONTENT, 0, 0, mode);
    }
}
