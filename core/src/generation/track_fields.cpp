/*
 * Splits one tab-separated row of the track table into five or six fields and checks that the
 * first one equals the row's index. The C entry deals in offsets and lengths: it checks its
 * arguments and the bytes, walks the row, and fills the caller's slots only after the whole row
 * has passed. The core adapter records a refusal, or else rechecks the count and ranges before
 * turning them into views of the row.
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

constexpr uint64_t kRowLimit = 1048576;
constexpr uint64_t kFieldLimit = 32768;
constexpr uint64_t kRowIndexLimit = 500000;
constexpr uint64_t kFieldSlots = 6;
// Keeps `capacity * sizeof(ZarnFieldRange)` within 64 bits for slots of up to 32 bytes, so the
// view check gets a true byte count.
constexpr uint64_t kSlotCapacityLimit = (uint64_t{1} << 59) - 1;
// Reported as the actual value when the ordinal does not parse. A parsed ordinal is at most
// 4294967295, so it cannot look the same.
constexpr uint64_t kNotANumber = std::numeric_limits<uint64_t>::max();

// Decimal digits, optionally after one plus sign, up to 4294967295.
bool parseOrdinal(std::string_view text, uint64_t& value) noexcept {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    value = 0;
    for (char byte : text) {
        if (byte < '0' || byte > '9') return false;
        value = value * 10 + static_cast<uint64_t>(byte - '0');
        // Tested after each digit, so `value` is below 2^32 before every multiplication and cannot
        // wrap, however long the text. Leading zeros are accepted: "007" gives 7.
        if (value > std::numeric_limits<uint32_t>::max()) return false;
    }
    return true;
}

}  // namespace

extern "C" AdmissionResult zarn_lib_track_fields(const char* row, uint64_t length, uint64_t rowIndex,
                                                 ZarnFieldRange* ranges, uint64_t capacity,
                                                 uint64_t* count) noexcept {
    if (ranges == nullptr || count == nullptr || capacity < kFieldSlots || capacity > kSlotCapacityLimit)
        return refused(ZARN_REASON_OUTPUT_TOO_SMALL, 0, kFieldSlots, capacity);
    if (!slotWellFormed(count) || !slotWellFormed(ranges) || !viewWellFormed(ranges, capacity * sizeof(ZarnFieldRange)))
        return refused(ZARN_REASON_INVALID_VIEW);
    if (rowIndex >= kRowIndexLimit) return refused(ZARN_REASON_COUNT_LIMIT, 0, kRowIndexLimit, rowIndex);
    if (length > kRowLimit) return refused(ZARN_REASON_SIZE_LIMIT, 0, kRowLimit, length);
    if (!viewWellFormed(row, length)) return refused(ZARN_REASON_INVALID_VIEW, 0, 0, length);
    size_t valid = validUtf8Prefix(row, length);
    if (valid != length) return refused(ZARN_REASON_INVALID_CONTENT, valid);
    if (length != 0) {
        if (const void* nul = std::memchr(row, 0, length))
            return refused(ZARN_REASON_INVALID_CONTENT, static_cast<uint64_t>(static_cast<const char*>(nul) - row));
    }

    ZarnFieldRange found[kFieldSlots] = {};
    uint64_t fields = 0;
    uint64_t start = 0;
    // Runs one step past the last byte, so the end of the row closes the last field as a tab
    // would. A row of "0", "a.mp3", an empty field, "X" and "Y" gives the offsets 0, 2, 8, 9 and
    // 11.
    for (uint64_t pos = 0;; ++pos) {
        if (pos < length && row[pos] != '\t') continue;
        // Refuses a seventh field before it could be stored past the end of `found`.
        if (fields == kFieldSlots) return refused(ZARN_REASON_FIELD_COUNT, pos, kFieldSlots, kFieldSlots + 1);
        uint64_t fieldLength = pos - start;
        if (fieldLength > kFieldLimit) return refused(ZARN_REASON_SIZE_LIMIT, start, kFieldLimit, fieldLength);
        found[fields++] = ZarnFieldRange{start, fieldLength};
        start = pos + 1;
        if (pos >= length) break;
    }
    if (fields < 5) return refused(ZARN_REASON_FIELD_COUNT, 0, 5, fields);

    uint64_t ordinal = 0;
    if (!parseOrdinal(std::string_view(row + found[0].offset, found[0].length), ordinal))
        return refused(ZARN_REASON_INVALID_CONTENT, 0, rowIndex, kNotANumber);
    if (ordinal != rowIndex) return refused(ZARN_REASON_INVALID_CONTENT, 0, rowIndex, ordinal);
    // The second field must not be empty; the fields after it may be.
    if (found[1].length == 0) return refused(ZARN_REASON_EMPTY, found[1].offset, 1, 0);

    // Writes all six slots, so a five-field row leaves the last one as a zero range.
    for (uint64_t i = 0; i < kFieldSlots; ++i) ranges[i] = found[i];
    *count = fields;
    return admitted();
}

namespace zarn::core {

TrackRowFields splitIndexTrackRow(std::string_view row, uint64_t rowIndex) {
    ZarnFieldRange ranges[kFieldSlots] = {};
    uint64_t count = 0;
    AdmissionResult result = zarn_lib_track_fields(row.data(), row.size(), rowIndex, ranges, kFieldSlots, &count);
    if (result.reason != ZARN_REASON_ACCEPTED) {
        recordBoundaryRejection(BoundaryTarget::TrackFields, result.reason, result.offset, row.size(),
                                result.expected, result.actual);
        return {};
    }
    if (count != 5 && count != 6) throw std::runtime_error("Track field count from the core library is invalid");
    TrackRowFields fields;
    for (uint64_t i = 0; i < count; ++i) {
        // Comparing the length with what remains after the offset avoids a sum that could
        // overflow.
        if (ranges[i].offset > row.size() || ranges[i].length > row.size() - ranges[i].offset)
            throw std::runtime_error("Track field range from the core library is invalid");
        // An empty field gets a non-null pointer into the row, which tells an empty sixth field
        // from an absent one.
        fields.fields[i] = row.substr(ranges[i].offset, ranges[i].length);
    }
    fields.count = count;
    fields.admitted = true;
    return fields;
}

}  // namespace zarn::core
