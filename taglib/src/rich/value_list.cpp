/*
 * Holds the rules for the values of a multi-value field: at most 64 values, each a non-empty text
 * without NUL. parse_value_list applies them to an edit document and names the failed rule, while
 * is_value_list gives a plain yes or no for values already decoded. Both use validElementText, so
 * they agree.
 */
#include "rich/value_list.h"

#include "unicode/code_points.h"

namespace tagsmith::rich {

namespace {

constexpr const char* kElementRule = "Each value must contain 1–4096 characters and no NUL";

bool validElementText(std::string_view text) {
    if (text.empty() || text.find('\0') != std::string_view::npos) return false;
    size_t characters = 0;
    // Counts code points, not bytes, and stops at the first one past the limit: 4096 characters
    // pass, and a 4097th returns false without reading the rest.
    for (size_t i = 0; i < text.size(); ++characters) {
        if (characters == kMaxValueCharacters) return false;
        unicode::nextCodePoint(text, i);
    }
    return true;
}

}  // namespace

Outcome<std::string> check_value_element(const structured::Value& element) {
    if (!element.is_string()) return fail("Values must be strings");
    const auto& text = element.get_ref<const std::string&>();
    if (!validElementText(text)) return fail(kElementRule);
    return text;
}

Outcome<std::vector<std::string>> parse_value_list(const structured::Value& value) {
    if (!value.is_array()) return fail("Values must be an array");
    // Tested before reserve, so the size of the input cannot drive the allocation.
    if (value.size() > kMaxValues) return fail("At most 64 values are supported");
    std::vector<std::string> values;
    values.reserve(value.size());
    for (const auto& element : value) {
        auto text = check_value_element(element);
        if (!text) return text.failure();
        values.push_back(std::move(*text));
    }
    return values;
}

// An empty list passes, as it does in parse_value_list.
bool is_value_list(const std::vector<std::string>& values) {
    if (values.size() > kMaxValues) return false;
    for (const auto& text : values) {
        if (!validElementText(text)) return false;
    }
    return true;
}

}  // namespace tagsmith::rich
