/*
 * Accepts a track table header only when it matches one of two fixed column lists, and reports
 * which by its column count. The C entry checks size, view, UTF-8 and NUL bytes before comparing,
 * so that damaged text is refused with the offset of the bad byte. The core adapter records a
 * refusal and returns an unadmitted result.
 */
#include <cstring>
#include <stdexcept>

#include "boundary/boundary_rejection.h"
#include "boundary/view_check.h"
#include "generation/index_tracks.h"
#include "text/utf8.h"
#include "zarn/generation.h"

using namespace zarn::core;

namespace {
constexpr uint64_t kHeaderLimit = 1048576;
constexpr std::string_view kSixColumns = "ordinal\tmedia_rel\tcdg_rel\tartist\ttitle\tprovider";
constexpr std::string_view kFiveColumns = "ordinal\tmedia_rel\tcdg_rel\tartist\ttitle";
}  // namespace

extern "C" AdmissionResult zarn_lib_tracks_header(const char* line, uint64_t length, uint64_t* columns) noexcept {
    if (!slotWellFormed(columns)) return refused(ZARN_REASON_INVALID_VIEW);
    if (length > kHeaderLimit) return refused(ZARN_REASON_SIZE_LIMIT, 0, kHeaderLimit, length);
    // Comes before the view check, so an empty line is refused as content, whatever its pointer.
    if (length == 0) return refused(ZARN_REASON_INVALID_CONTENT);
    if (!viewWellFormed(line, length)) return refused(ZARN_REASON_INVALID_VIEW, 0, 0, length);
    size_t valid = validUtf8Prefix(line, length);
    if (valid != length) return refused(ZARN_REASON_INVALID_CONTENT, valid);
    if (const void* nul = std::memchr(line, 0, length))
        return refused(ZARN_REASON_INVALID_CONTENT, static_cast<uint64_t>(static_cast<const char*>(nul) - line));
    std::string_view text(line, length);
    // The match is byte for byte: a trailing carriage return, an extra tab or a different letter
    // case is refused, with no offset given.
    if (text == kSixColumns) {
        *columns = 6;
        return admitted();
    }
    if (text == kFiveColumns) {
        *columns = 5;
        return admitted();
    }
    return refused(ZARN_REASON_INVALID_CONTENT);
}

namespace zarn::core {

TracksHeaderCheck checkIndexTracksHeader(std::string_view line) {
    uint64_t columns = 0;
    AdmissionResult result = zarn_lib_tracks_header(line.data(), line.size(), &columns);
    if (result.reason != ZARN_REASON_ACCEPTED) {
        recordBoundaryRejection(BoundaryTarget::TracksHeader, result.reason, result.offset, line.size(),
                                result.expected, result.actual);
        return {};
    }
    if (columns != 5 && columns != 6) throw std::runtime_error("Track header output from the core library is invalid");
    return TracksHeaderCheck{columns, true};
}

}  // namespace zarn::core
