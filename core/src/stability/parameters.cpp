#include "stability/parameters.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "boundary/boundary_rejection.h"
#include "boundary/view_check.h"
#include "zarn/parameters.h"

namespace zarn::core {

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
    if (!value) return std::nullopt;
    constexpr uint64_t kBound = std::numeric_limits<uint32_t>::max();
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
    double value = 0.0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    auto [stop, error] = std::from_chars(begin, end, value);
    uint64_t consumed = static_cast<uint64_t>(stop - begin);
    if (error == std::errc::result_out_of_range) {
        // A finite text whose value overflows a double: treat it as the
        // infinity it would become, which the check refuses.
        value = std::numeric_limits<double>::infinity();
    } else if (error != std::errc()) {
        consumed = 0;
    }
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
    if (!isDigit(text[0])) return refused(ZARN_REASON_INVALID_START);
    uint64_t number = 0;
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    for (uint64_t i = 0; i < length; ++i) {
        if (!isDigit(text[i])) return refused(ZARN_REASON_TRAILING_DATA, i);
        uint64_t digit = static_cast<uint64_t>(text[i] - '0');
        if (number > (kMax - digit) / 10) return refused(ZARN_REASON_OUT_OF_RANGE, i);
        number = number * 10 + digit;
    }
    *value = number;
    return admitted();
}

extern "C" AdmissionResult zarn_lib_number_text_check(uint64_t length, uint64_t consumed,
                                                      double value) noexcept {
    if (consumed > length) return refused(ZARN_REASON_INVALID_VIEW, length, length, consumed);
    if (consumed == 0) return refused(ZARN_REASON_EMPTY, 0, 1, 0);
    if (consumed < length) return refused(ZARN_REASON_TRAILING_DATA, consumed, length, consumed);
    if (!std::isfinite(value)) return refused(ZARN_REASON_INVALID_CONTENT, 0, 0, length);
    return admitted();
}
