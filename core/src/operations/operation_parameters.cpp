#include "operations/operation_parameters.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "boundary/boundary_rejection.h"
#include "stability/parameters.h"
#include "text/utf8.h"

namespace zarn::core {
namespace {

[[noreturn]] void refuse(const char* message, std::string_view key) {
    std::string text(message);
    text.append(key);
    throw std::invalid_argument(text);
}

bool isCWhiteSpace(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

const std::string* findParameter(const OperationParameters& parameters, std::string_view key) {
    auto found = parameters.find(std::string(key));
    return found == parameters.end() ? nullptr : &found->second;
}

const std::string& requireTextParameter(const OperationParameters& parameters, std::string_view key) {
    const std::string* value = findParameter(parameters, key);
    if (value == nullptr) refuse("Missing parameter: ", key);
    if (value->size() > kParameterTextLimit) refuse("Parameter is too large: ", key);
    return *value;
}

std::optional<int32_t> parseIntParameterText(std::string_view text) noexcept {
    int32_t value = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value, 10);
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

std::optional<double> parseNumberParameterText(std::string_view text) noexcept {
    size_t at = 0;
    while (at < text.size() && isCWhiteSpace(text[at])) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    std::chars_format format = std::chars_format::general;
    size_t digitsStart = at;
    if (text.size() - at >= 2 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X')) {
        format = std::chars_format::hex;
        digitsStart = at + 2;
    }
    double value = 0.0;
    uint64_t consumed = 0;
    const char* begin = text.data() + digitsStart;
    const char* end = text.data() + text.size();
    // from_chars would take a second sign; the literal form allows only one.
    if (begin < end && *begin != '+' && *begin != '-') {
        auto [stop, error] = std::from_chars(begin, end, value, format);
        if (error == std::errc()) {
            consumed = static_cast<uint64_t>(stop - text.data());
        } else if (error == std::errc::result_out_of_range) {
            consumed = static_cast<uint64_t>(stop - text.data());
            value = HUGE_VAL;  // refused below as not finite
        }
    }
    if (negative) value = -value;
    if (!admitRealNumberText(text.size(), consumed, value)) return std::nullopt;
    return value;
}

int32_t requireIntParameter(const OperationParameters& parameters, std::string_view key) {
    std::optional<int32_t> value = parseIntParameterText(requireTextParameter(parameters, key));
    if (!value) refuse("Invalid integer parameter: ", key);
    return *value;
}

double requireNumberParameter(const OperationParameters& parameters, std::string_view key) {
    std::optional<double> value = parseNumberParameterText(requireTextParameter(parameters, key));
    if (!value) refuse("Invalid number parameter: ", key);
    return *value;
}

int32_t optionalIntParameter(const OperationParameters& parameters, std::string_view key, int32_t fallback) {
    if (findParameter(parameters, key) == nullptr) return fallback;
    return requireIntParameter(parameters, key);
}

uint64_t optionalUnsignedParameter(const OperationParameters& parameters, std::string_view key,
                                   uint64_t fallback) {
    if (findParameter(parameters, key) == nullptr) return fallback;
    std::optional<uint64_t> value = parseUnsignedParameter(requireTextParameter(parameters, key));
    if (!value) refuse("Invalid unsigned integer parameter: ", key);
    return *value;
}

bool optionalBoolParameter(const OperationParameters& parameters, std::string_view key, bool fallback) {
    const std::string* text = findParameter(parameters, key);
    if (text == nullptr) return fallback;
    std::optional<bool> value = parseBoolParameter(*text);
    if (!value) refuse("Invalid boolean parameter: ", key);
    return *value;
}

std::filesystem::path optionalPathParameter(const OperationParameters& parameters, std::string_view key) {
    const std::string* text = findParameter(parameters, key);
    if (text == nullptr || text->empty()) return {};
    if (!isValidUtf8(*text)) refuse("Invalid UTF-8 path parameter: ", key);
    return std::filesystem::path(*text);
}

}  // namespace zarn::core
