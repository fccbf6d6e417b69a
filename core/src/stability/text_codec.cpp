/*
 * Converts text in one of three modes: JSON string escaping, one-line escaping or unescaping.
 * encodeCoreBytes turns a target into a mode and calls zarn_lib_text_codec twice, first with a
 * null destination to learn the output length, then with a buffer of that length. Inside the codec
 * outputLength measures and convert writes. Since convert does not check bounds, the two must
 * agree on the width of each source byte, and for escaping both take it from escapedWidth. When
 * the codec refuses, encodeCoreBytes records the refusal and throws std::length_error.
 */
#include "stability/text_codec.h"

#include <limits>
#include <stdexcept>

#include "boundary/view_check.h"
#include "zarn/parameters.h"

namespace zarn::core {
namespace {

constexpr uint64_t kNoLength = std::numeric_limits<uint64_t>::max();

// Output bytes for one source byte, per mode.
inline uint64_t escapedWidth(unsigned char byte, uint32_t mode) noexcept {
    // Other control bytes, such as 0x01, pass through unchanged in this mode.
    if (mode == ZARN_TEXT_CODEC_ESCAPE_LINE)
        return (byte == '\t' || byte == '\n' || byte == '\r' || byte == '\\') ? 2 : 1;
    switch (byte) {
        case '\b': case '\f': case '"': case '\t': case '\n': case '\r': case '\\':
            return 2;
        default:
            // A control byte without a short form takes six characters: backslash, u, two zeros
            // and two hex digits. Bytes from 0x20 up, including those of multi-byte UTF-8, are
            // copied as they are.
            return byte < 0x20 ? 6 : 1;
    }
}

// Computes the output length, or kNoLength with `overflowAt` set.
uint64_t outputLength(const unsigned char* source, uint64_t length, uint32_t mode, uint64_t& overflowAt) noexcept {
    uint64_t total = 0;
    if (mode == ZARN_TEXT_CODEC_UNESCAPE) {
        for (uint64_t i = 0; i < length; ++i) {
            // A backslash and the byte after it make one output byte, while a lone backslash at
            // the very end counts as itself. The four bytes a, backslash, n, b give 3.
            if (source[i] == '\\' && i + 1 < length) ++i;
            ++total;  // cannot pass the source length, so cannot overflow
        }
        return total;
    }
    for (uint64_t i = 0; i < length; ++i) {
        uint64_t width = escapedWidth(source[i], mode);
        // Tested before adding, because a wrapped total would come out small and let convert run
        // past the buffer.
        if (total > std::numeric_limits<uint64_t>::max() - width) {
            overflowAt = i;
            return kNoLength;
        }
        total += width;
    }
    return total;
}

char shortEscape(unsigned char byte) noexcept {
    switch (byte) {
        case '\b': return 'b';
        case '\f': return 'f';
        case '\t': return 't';
        case '\n': return 'n';
        case '\r': return 'r';
        default: return static_cast<char>(byte);  // quotation mark and backslash stand for themselves
    }
}

// The caller must have made room for outputLength bytes of the same source and mode.
void convert(const unsigned char* source, uint64_t length, uint32_t mode, char* out) noexcept {
    static constexpr char kHex[] = "0123456789abcdef";
    if (mode == ZARN_TEXT_CODEC_UNESCAPE) {
        for (uint64_t i = 0; i < length; ++i) {
            unsigned char byte = source[i];
            // Reverses one-line escaping, not JSON escaping: after a backslash n, r and t are
            // translated and any other byte stands for itself, so backslash b gives the letter b.
            // The length test keeps the read of the next byte inside the source.
            if (byte == '\\' && i + 1 < length) {
                unsigned char next = source[++i];
                *out++ = next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : static_cast<char>(next);
            } else {
                *out++ = static_cast<char>(byte);
            }
        }
        return;
    }
    for (uint64_t i = 0; i < length; ++i) {
        unsigned char byte = source[i];
        // The width selects the form. Byte 0x1F has width 6 and ends in kHex[1] and kHex[15],
        // which are the digits 1 and f.
        uint64_t width = escapedWidth(byte, mode);
        if (width == 1) {
            *out++ = static_cast<char>(byte);
        } else if (width == 2) {
            *out++ = '\\';
            *out++ = shortEscape(byte);
        } else {
            *out++ = '\\';
            *out++ = 'u';
            *out++ = '0';
            *out++ = '0';
            *out++ = kHex[byte >> 4];
            *out++ = kHex[byte & 0xF];
        }
    }
}

uint32_t modeForTarget(uint32_t target) noexcept {
    if (target == 5) return ZARN_TEXT_CODEC_ESCAPE_LINE;
    if (target == 6) return ZARN_TEXT_CODEC_UNESCAPE;
    return ZARN_TEXT_CODEC_ESCAPE_JSON;
}

void recordCodecRefusal(uint32_t target, const AdmissionResult& result, uint64_t length) noexcept {
    recordBoundaryRejection(BoundaryRejection{target, result.reason, result.offset, length, result.expected,
                                              result.actual, 0});
}

}  // namespace

std::string encodeCoreBytes(std::string_view text, uint32_t target) {
    uint32_t mode = modeForTarget(target);
    uint64_t needed = 0;
    AdmissionResult sizing = zarn_lib_text_codec(text.data(), text.size(), mode, nullptr, 0, &needed);
    if (sizing.reason != ZARN_REASON_ACCEPTED) {
        recordCodecRefusal(target, sizing, text.size());
        throw std::length_error("Core byte encoding rejected");
    }
    std::string out;
    constexpr uint64_t kLargestLength = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    // Comparing with max_size here gets the refusal recorded; resize would throw its own
    // length_error without that.
    if (needed > kLargestLength || needed > out.max_size()) {
        recordCodecRefusal(target, refused(ZARN_REASON_OUT_OF_RANGE, 0, kLargestLength, needed), text.size());
        throw std::length_error("Core byte encoding too large");
    }
    if (needed == 0) return out;
    out.resize(needed);
    uint64_t written = 0;
    AdmissionResult converted = zarn_lib_text_codec(text.data(), text.size(), mode, out.data(), needed, &written);
    if (converted.reason != ZARN_REASON_ACCEPTED) {
        recordCodecRefusal(target, converted, text.size());
        throw std::length_error("Core byte encoding capacity mismatch");
    }
    // A smaller count would leave zero bytes from resize at the end of the string, so a mismatch
    // is refused.
    if (written != needed) {
        recordCodecRefusal(target, refused(ZARN_REASON_OUTPUT_TOO_SMALL, 0, needed, written), text.size());
        throw std::length_error("Core byte encoding capacity mismatch");
    }
    return out;
}

}  // namespace zarn::core

using namespace zarn::core;

// Each refusal returns before the first write, so destination and written then keep their old
// contents.
extern "C" AdmissionResult zarn_lib_text_codec(const char* source, uint64_t sourceLength, uint32_t mode,
                                               char* destination, uint64_t destinationLength,
                                               uint64_t* written) noexcept {
    if (!slotWellFormed(written) || !viewWellFormed(source, sourceLength))
        return refused(ZARN_REASON_INVALID_VIEW, 0, 0, sourceLength);
    if (mode > ZARN_TEXT_CODEC_ESCAPE_JSON) return refused(ZARN_REASON_INVALID_VIEW, 0, 0, mode);
    const auto* bytes = reinterpret_cast<const unsigned char*>(source);
    uint64_t overflowAt = 0;
    uint64_t needed = outputLength(bytes, sourceLength, mode, overflowAt);
    if (needed == kNoLength) return refused(ZARN_REASON_OUT_OF_RANGE, overflowAt);
    // A null destination asks for the length alone and must come with a destinationLength of 0.
    if (destination == nullptr) {
        if (destinationLength != 0) return refused(ZARN_REASON_INVALID_VIEW, 0, 0, destinationLength);
        *written = needed;
        return admitted();
    }
    // Escaping can grow the text, so output written over the source would destroy bytes not yet
    // read.
    if (!viewWellFormed(destination, destinationLength) ||
        viewsOverlap(source, sourceLength, destination, destinationLength) ||
        viewsOverlap(written, sizeof *written, destination, destinationLength))
        return refused(ZARN_REASON_INVALID_VIEW, 0, 0, destinationLength);
    // A larger buffer is accepted. No terminator is added, so the caller must rely on written for
    // the end.
    if (destinationLength < needed) return refused(ZARN_REASON_OUTPUT_TOO_SMALL, 0, needed, destinationLength);
    convert(bytes, sourceLength, mode, destination);
    *written = needed;
    return admitted();
}
