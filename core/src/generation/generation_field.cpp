/*
 * Turns the backslash escapes in a track table field back into the bytes they stand for. One walk
 * both measures and writes, so the C entry can be called with a null output to learn the length,
 * then again with a buffer of that size. The core adapter makes both calls; it treats a refusal of
 * the first as bad input, but a refusal or a different length from the second as a library fault.
 */
#include <cstring>
#include <limits>
#include <stdexcept>

#include "boundary/boundary_rejection.h"
#include "boundary/view_check.h"
#include "generation/index_tracks.h"
#include "text/utf8.h"
#include "zarn/generation.h"

using namespace zarn::core;

namespace {

constexpr uint64_t kFieldLimit = 32768;

char unescaped(char byte) noexcept {
    switch (byte) {
        case '\\': return '\\';
        case 'n': return '\n';
        case 'r': return '\r';
        case 't': return '\t';
        // Zero means "not an escape"; no known escape decodes to NUL, so the two cannot be
        // confused.
        default: return 0;
    }
}

// Walks the field once; writes into `out` when it is not null.
uint64_t decodeField(const char* field, uint64_t length, char* out) noexcept {
    uint64_t written = 0;
    for (uint64_t i = 0; i < length; ++i) {
        char byte = field[i];
        // A backslash that ends the field or precedes an unknown letter stays as an ordinary byte:
        // backslash, q remains two bytes, while backslash, n becomes one.
        if (byte == '\\' && i + 1 < length) {
            char decoded = unescaped(field[i + 1]);
            if (decoded != 0) {
                if (out != nullptr) out[written] = decoded;
                ++written;
                ++i;
                continue;
            }
        }
        if (out != nullptr) out[written] = byte;
        ++written;
    }
    return written;
}

}  // namespace

extern "C" AdmissionResult zarn_lib_generation_field_decode(const char* field, uint64_t length, char* out,
                                                            uint64_t capacity, uint64_t* decodedLength) noexcept {
    if (length > kFieldLimit) return refused(ZARN_REASON_SIZE_LIMIT, 0, kFieldLimit, length);
    // Overlap is refused because decoding writes `out` while it is still reading `field`, and the
    // length is stored after both.
    if (!slotWellFormed(decodedLength) || !viewWellFormed(field, length) || !viewWellFormed(out, capacity) ||
        viewsOverlap(out, capacity, field, length) || viewsOverlap(decodedLength, sizeof(uint64_t), field, length) ||
        viewsOverlap(out, capacity, decodedLength, sizeof(uint64_t)))
        return refused(ZARN_REASON_INVALID_VIEW);
    if (!isValidUtf8(field, length) || (length != 0 && std::memchr(field, 0, length) != nullptr))
        return refused(ZARN_REASON_INVALID_CONTENT);
    uint64_t measured = decodeField(field, length, nullptr);
    if (out != nullptr) {
        // The writing walk has no bounds test of its own, so the measured length must fit first.
        // The refusal carries the size needed.
        if (capacity < measured) return refused(ZARN_REASON_OUTPUT_TOO_SMALL, 0, measured, capacity);
        decodeField(field, length, out);
    }
    *decodedLength = measured;
    return admitted();
}

namespace zarn::core {

std::string decodeGenerationField(std::string_view field) {
    uint64_t measured = 0;
    AdmissionResult result = zarn_lib_generation_field_decode(field.data(), field.size(), nullptr, 0, &measured);
    if (result.reason != ZARN_REASON_ACCEPTED) {
        recordBoundaryRejection(BoundaryTarget::GenerationDecode, result.reason, result.offset, field.size(),
                                result.expected, result.actual);
        throw std::invalid_argument("Invalid generation field");
    }
    // An escape shrinks two bytes to one and other bytes are kept, so a decoded field cannot be
    // longer than its source.
    if (measured > field.size()) throw std::runtime_error("Invalid generation decoded length");
    std::string decoded(measured, '\0');
    if (measured == 0) return decoded;
    uint64_t written = 0;
    result = zarn_lib_generation_field_decode(field.data(), field.size(), decoded.data(), decoded.size(), &written);
    if (result.reason != ZARN_REASON_ACCEPTED || written != measured)
        throw std::runtime_error("Invalid generation decoder output");
    return decoded;
}

}  // namespace zarn::core
