/*
 * Reads typed values out of an operation's parameter map in layers. findParameter only looks a key
 * up, requireTextParameter adds the checks for presence and size, and the number readers parse the
 * text it returns. The optional integer, unsigned and boolean readers use their fallback only when
 * the key is absent; text that is present but malformed is refused. Every refusal leaves through
 * refuse as an exception, so a reader that returns has a usable value.
 */
#include "operations/operation_parameters.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "boundary/boundary_rejection.h"
#include "stability/parameters.h"
#include "text/utf8.h"

namespace zarn::core {
namespace {

// Being noreturn, it lets callers dereference the pointer or optional right after their check. A
// missing "songId" reads "Missing parameter: songId".
[[noreturn]] void refuse(const char* message, std::string_view key) {
    std::string text(message);
    text.append(key);
    throw std::invalid_argument(text);
}


}  // namespace

// The pointer refers to the string inside the map, so it lasts only as long as that entry does.
const std::string* findParameter(const OperationParameters& parameters, std::string_view key) {
    auto found = parameters.find(std::string(key));
    return found == parameters.end() ? nullptr : &found->second;
}

const std::string& requireTextParameter(const OperationParameters& parameters, std::string_view key) {
    const std::string* value = findParameter(parameters, key);
    if (value == nullptr) refuse("Missing parameter: ", key);
    // A text of exactly the limit still passes.
    if (value->size() > kParameterTextLimit) refuse("Parameter is too large: ", key);
    return *value;
}

std::optional<int32_t> parseIntParameterText(std::string_view text) noexcept {
    int32_t value = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value, 10);
    // from_chars skips no blanks and stops at the first foreign character, so "12a" is caught by
    // the end check. An empty text, "+5" and the out-of-range "2147483648" come back as errors.
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}


int32_t requireIntParameter(const OperationParameters& parameters, std::string_view key) {
    std::optional<int32_t> value = parseIntParameterText(requireTextParameter(parameters, key));
    if (!value) refuse("Invalid integer parameter: ", key);
    return *value;
}

double requireNumberParameter(const OperationParameters& parameters, std::string_view key) {
    std::optional<double> value = parseRealParameter(requireTextParameter(parameters, key));
    if (!value) refuse("Invalid number parameter: ", key);
    return *value;
}

int32_t optionalIntParameter(const OperationParameters& parameters, std::string_view key, int32_t fallback) {
    // Presence is tested, not content: a key with an empty text goes on to the parser and is
    // refused instead of giving the fallback.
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
    // Callers cannot tell an absent key from an empty text here, unlike with the integer readers.
    if (text == nullptr || text->empty()) return {};
    if (!isValidUtf8(*text)) refuse("Invalid UTF-8 path parameter: ", key);
    return std::filesystem::path(*text);
}

}  // namespace zarn::core
