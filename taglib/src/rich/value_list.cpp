#include "rich/value_list.h"

namespace tagsmith::rich {

namespace {

constexpr const char* kElementRule = "Each value must contain 1–4096 characters and no NUL";

bool elementFits(const std::string& text) {
    if (text.empty() || text.find('\0') != std::string::npos) return false;
    size_t characters = 0;
    for (unsigned char byte : text) characters += (byte & 0xC0) != 0x80;
    return characters <= 4096;
}

}  // namespace

Outcome<std::string> check_value_element(const structured::Value& element) {
    if (!element.is_string()) return fail("Values must be strings");
    const auto& text = element.get_ref<const std::string&>();
    if (!elementFits(text)) return fail(kElementRule);
    return text;
}

Outcome<std::vector<std::string>> parse_value_list(const structured::Value& list) {
    if (!list.is_array()) return fail("Values must be an array");
    if (list.size() > kMaxValues) return fail("At most 64 values are supported");
    std::vector<std::string> values;
    values.reserve(list.size());
    for (const auto& element : list) {
        auto text = check_value_element(element);
        if (!text) return text.failure();
        values.push_back(std::move(*text));
    }
    return values;
}

bool is_value_list(const std::vector<std::string>& values) {
    if (values.size() > kMaxValues) return false;
    for (const auto& value : values) {
        if (!elementFits(value)) return false;
    }
    return true;
}

}  // namespace tagsmith::rich
