/*
 * Decodes a token that is exactly one JSON string, in two passes over the same bytes: the first
 * validates and measures, the second writes. A caller can ask for the length alone by passing a
 * null buffer with capacity 0, then call again with a buffer of that size. The C++ wrapper does
 * just this and returns an owned string.
 */
#include <cstring>
#include <limits>
#include <stdexcept>

#include "boundary/boundary_rejection.h"
#include "boundary/view_check.h"
#include "bounded_json/json_reader.h"
#include "bounded_json/json_tokens.h"
#include "text/utf8.h"
#include "zarn/json.h"

using namespace zarn::core;

namespace {

class MeasuringSink final : public JsonStringSink {
public:
    void append(const char*, uint64_t count) noexcept override { length_ += count; }
    uint64_t length_ = 0;
};

// Has no bound of its own; the capacity must have been compared with the measured length before
// this sink is used.
class BufferSink final : public JsonStringSink {
public:
    explicit BufferSink(char* out) noexcept : out_(out) {}
    void append(const char* bytes, uint64_t count) noexcept override {
        std::memcpy(out_ + written_, bytes, count);
        written_ += count;
    }

private:
    char* out_;
    uint64_t written_ = 0;
};

}  // namespace

extern "C" AdmissionResult zarn_lib_json_decode_string(const char* token, uint64_t tokenLength, char* out,
                                                       uint64_t capacity, uint64_t* decodedLength) noexcept {
    if (!slotWellFormed(decodedLength) || capacity > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return refused(ZARN_REASON_INVALID_VIEW, 0, 0, capacity);
    // Up to the final writes, refusals leave both the buffer and decodedLength unchanged.
    if (tokenLength > kJsonDocumentLimit) return refused(ZARN_REASON_SIZE_LIMIT, 0, kJsonDocumentLimit, tokenLength);
    if (!viewWellFormed(token, tokenLength)) return refused(ZARN_REASON_INVALID_VIEW, 0, 0, tokenLength);
    uint64_t valid = validUtf8Prefix(token, tokenLength);
    if (valid != tokenLength) return refused(ZARN_REASON_INVALID_CONTENT, valid);
    if (tokenLength == 0 || token[0] != '"') return refused(ZARN_REASON_INVALID_CONTENT, 0);

    MeasuringSink measure;
    AdmissionResult failure{};
    uint64_t end = decodeJsonStringAt(token, tokenLength, 0, measure, failure);
    if (end == 0) return failure;
    // The string closed before the token did: "a"b ends at 3 of 4 bytes and is refused with offset
    // 3.
    if (end != tokenLength) return refused(ZARN_REASON_TRAILING_DATA, end, tokenLength, end);

    if (out == nullptr) {
        if (capacity != 0) return refused(ZARN_REASON_INVALID_VIEW, 0, 0, capacity);
        *decodedLength = measure.length_;
        return admitted();
    }
    // The needed size is given as expected, so a caller can see how much room to provide.
    if (capacity < measure.length_) return refused(ZARN_REASON_OUTPUT_TOO_SMALL, 0, measure.length_, capacity);
    // The whole capacity is checked, not just the part to be filled. Writing over the token would
    // change bytes the second pass has yet to read.
    if (!viewWellFormed(out, capacity) || viewsOverlap(out, capacity, token, tokenLength) ||
        viewsOverlap(out, capacity, decodedLength, sizeof(uint64_t)))
        return refused(ZARN_REASON_INVALID_VIEW, 0, 0, capacity);
    BufferSink write(out);
    // The measuring pass accepted these same bytes, so this one yields the same length and its
    // result needs no check. No terminating zero is added.
    decodeJsonStringAt(token, tokenLength, 0, write, failure);
    *decodedLength = measure.length_;
    return admitted();
}

namespace zarn::core {

std::optional<std::string> decodeJsonString(std::string_view token) {
    uint64_t measured = 0;
    AdmissionResult result = zarn_lib_json_decode_string(token.data(), token.size(), nullptr, 0, &measured);
    if (result.reason != ZARN_REASON_ACCEPTED) {
        recordBoundaryRejection(BoundaryTarget::JsonStringDecode, result.reason, result.offset, token.size(),
                                result.expected, result.actual);
        return std::nullopt;
    }
    if (measured > token.size()) throw std::runtime_error("Decoded JSON length from the core library is invalid");
    std::string decoded(measured, '\0');
    uint64_t written = 0;
    result = zarn_lib_json_decode_string(token.data(), token.size(), decoded.data(), decoded.size(), &written);
    // The first call accepted the same token, so a refusal or a different length now is an
    // internal error and throws instead of being recorded as bad input.
    if (result.reason != ZARN_REASON_ACCEPTED || written != measured)
        throw std::runtime_error("Decoded JSON output from the core library is invalid");
    return decoded;
}

}  // namespace zarn::core
