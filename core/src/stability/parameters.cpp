/*
 * Turns parameter texts into booleans, integers and real numbers without throwing. The exported
 * checks do the judging and answer with a reason, an offset and the expected and actual sizes; the
 * functions in zarn::core call them and turn a refusal into a recorded rejection and an empty
 * optional. Worker counts narrow the range of the unsigned reader. Real numbers are converted
 * first, and the check then judges how much text was used and whether the value is finite.
 */
#include "stability/parameters.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "boundary/boundary_rejection.h"
#include "boundary/view_check.h"
#include "zarn/parameters.h"

namespace zarn::core {
namespace {

// The C locale's white space, which the standard real-number conversion skips.
bool isCLocaleSpace(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::optional<bool> parseBoolParameter(std::string_view text) noexcept {
    bool value = false;
    AdmissionResult result = zarn_lib_parse_bool_parameter(text.data(), text.size(), &value);
    if (result.reason == ZARN_REASON_ACCEPTED) return value;
    recordBoundaryRejection(BoundaryTarget::BooleanParameter, result.reason, result.offset, text.size(),
                            result.expected, result.actual);
    return std::nullopt;
}

std::optional<uint64_t> parseUnsignedParameter(std::string_view text) noexcept {
    uint64_t value = 0;
    AdmissionResult result = zarn_lib_parse_unsigned_parameter(text.data(), text.size(), &value);
    if (result.reason == ZARN_REASON_ACCEPTED) return value;
    recordBoundaryRejection(BoundaryTarget::UnsignedParameter, result.reason, result.offset, text.size(),
                            result.expected, result.actual);
    return std::nullopt;
}

std::optional<uint32_t> parseWorkerCountSetting(std::string_view text) noexcept {
    std::optional<uint64_t> value = parseUnsignedParameter(text);
    // The refusal has already been recorded by parseUnsignedParameter; recording it here as well
    // would count one text twice.
    if (!value) return std::nullopt;
    constexpr uint64_t kBound = std::numeric_limits<uint32_t>::max();
    // 4294967295 is the largest count accepted, and 4294967296 is refused. This bound is what
    // makes the narrowing cast below lossless.
    if (*value == 0 || *value > kBound) {
        recordBoundaryRejection(BoundaryTarget::UnsignedParameter, ZARN_REASON_SIZE_LIMIT, 0, text.size(),
                                kBound, *value);
        return std::nullopt;
    }
    return static_cast<uint32_t>(*value);
}

bool admitRealNumberText(uint64_t length, uint64_t consumed, double value) noexcept {
    AdmissionResult result = zarn_lib_number_text_check(length, consumed, value);
    if (result.reason == ZARN_REASON_ACCEPTED) return true;
    recordBoundaryRejection(BoundaryTarget::RealNumberText, result.reason, result.offset, length,
                            result.expected, result.actual);
    return false;
}

std::optional<double> parseRealParameter(std::string_view text) noexcept {
    size_t at = 0;
    while (at < text.size() && isCLocaleSpace(text[at])) ++at;
    bool negative = false;
    // The sign is taken off by hand because from_chars does not accept a leading plus.
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    std::chars_format format = std::chars_format::general;
    size_t digitsStart = at;
    // from_chars wants hex digits without their prefix, so "0x1.8p1" is handed over as "1.8p1" and
    // gives 3.
    if (text.size() - at >= 2 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X')) {
        format = std::chars_format::hex;
        digitsStart = at + 2;
    }
    double value = 0.0;
    // Stays 0 unless a number is found, so an empty text, a lone sign or "+-5" is refused as
    // empty.
    uint64_t consumed = 0;
    const char* begin = text.data() + digitsStart;
    const char* end = text.data() + text.size();
    // from_chars would take a second sign; the literal form allows only one.
    if (begin < end && *begin != '+' && *begin != '-') {
        auto [stop, error] = std::from_chars(begin, end, value, format);
        if (error == std::errc()) {
            // Counted from the start of the whole text, so skipped spaces and the sign are
            // included. " -2.5" consumes 5 of 5 bytes and passes, while "2.5 " consumes 3 of 4 and
            // is refused for trailing data.
            consumed = static_cast<uint64_t>(stop - text.data());
        } else if (error == std::errc::result_out_of_range) {
            consumed = static_cast<uint64_t>(stop - text.data());
            // from_chars leaves the value unchanged on a range error, so without this the text
            // would be admitted as 0.
            value = HUGE_VAL;  // refused below as not finite
        }
    }
    if (negative) value = -value;
    if (!admitRealNumberText(text.size(), consumed, value)) return std::nullopt;
    return value;
}

}  // namespace zarn::core

using namespace zarn::core;

extern "C" AdmissionResult zarn_lib_parse_bool_parameter(const char* text, uint64_t length,
                                                         bool* value) noexcept {
    if (!slotWellFormed(value) || !viewWellFormed(text, length))
        return refused(ZARN_REASON_INVALID_VIEW, 0, 0, length);
    std::string_view word(text, length);
    // The match is exact, so "True", "YES" and "yes " are all refused.
    if (word == "1" || word == "yes" || word == "true") {
        *value = true;
        return admitted();
    }
    if (word == "0" || word == "no" || word == "false") {
        *value = false;
        return admitted();
    }
    return refused(ZARN_REASON_INVALID_CONTENT, 0, 0, length);
}

extern "C" AdmissionResult zarn_lib_parse_unsigned_parameter(const char* text, uint64_t length,
                                                             uint64_t* value) noexcept {
    if (!slotWellFormed(value)) return refused(ZARN_REASON_INVALID_VIEW);
    if (!viewWellFormed(text, length)) return refused(ZARN_REASON_INVALID_VIEW, 0, 0, length);
    if (length == 0) return refused(ZARN_REASON_EMPTY, 0, 1, 0);
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    // Signs and leading spaces end here: "+5" has an invalid start, whereas "12a" is trailing data
    // at offset 2.
    if (!isDigit(text[0])) return refused(ZARN_REASON_INVALID_START);
    // Built up locally so that the caller's slot is written only once the whole text has been
    // accepted.
    uint64_t number = 0;
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    for (uint64_t i = 0; i < length; ++i) {
        if (!isDigit(text[i])) return refused(ZARN_REASON_TRAILING_DATA, i);
        uint64_t digit = static_cast<uint64_t>(text[i] - '0');
        // Tested before multiplying, because the product could wrap unnoticed. After
        // 1844674407370955161 a digit 5 still fits and gives 2^64 - 1; for a digit 6 the limit
        // drops to 1844674407370955160, so it is refused.
        if (number > (kMax - digit) / 10) return refused(ZARN_REASON_OUT_OF_RANGE, i);
        number = number * 10 + digit;
    }
    *value = number;
    return admitted();
}

extern "C" AdmissionResult zarn_lib_number_text_check(uint64_t length, uint64_t consumed,
                                                      double value) noexcept {
    if (consumed > length) return refused(ZARN_REASON_INVALID_VIEW, length, length, consumed);
    // An empty text has length 0 and consumed 0, which the trailing-data test would let through,
    // so it needs its own refusal.
    if (consumed == 0) return refused(ZARN_REASON_EMPTY, 0, 1, 0);
    if (consumed < length) return refused(ZARN_REASON_TRAILING_DATA, consumed, length, consumed);
    // Needed even when all the text was consumed, since from_chars reads "inf" and "nan" as
    // complete numbers.
    if (!std::isfinite(value)) return refused(ZARN_REASON_INVALID_CONTENT, 0, 0, length);
    return admitted();
}
