#include "rich/value_list.h"

#include "unicode/code_points.h"

namespace tagsmith::rich {

namespace {

constexpr const char* kElementRule = "Each value must contain 1–4096 characters and no NUL";

bool validElementText(std::string_view text) {
    if (text.empty() || text.find('\0') != std::string_view::npos) return false;
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++characters) {
        if (characters == kMaxValueCharacters) return false;
        unicode::nextCodePoint(text, i);
    }
    return true;
}

}  // namespace

Outcome<std::string> checkValueElement(const structured::Value& element) {
    if (!element.is_string()) return fail("Values must be strings");
    const auto& text = element.get_ref<const std::string&>();
    if (!validElementText(text)) return fail(kElementRule);
    return text;
}

Outcome<std::vector<std::string>> parseValueList(const structured::Value& value) {
    if (!value.is_array()) return fail("Values must be an array");
    if (value.size() > kMaxValues) return fail("At most 64 values are supported");
    std::vector<std::string> values;
    values.reserve(value.size());
    for (const auto& element : value) {
        auto text = checkValueElement(element);
        if (!text) return text.failure();
        values.push_back(std::move(*text));
    }
    return values;
}

bool isValidValueList(const std::vector<std::string>& values) {
    if (values.size() > kMaxValues) return false;
    for (const auto& text : values) {
        if (!validElementText(text)) return false;
    }
    return true;
}

Status validateCustomName(std::string_view name) {
    const Failure refused = fail("Custom names must contain 1–128 characters without surrounding spaces or control characters");
    if (name.empty() || !unicode::isValidUtf8(name)) return refused;
    if (unicode::trimWhiteSpace(name).size() != name.size()) return refused;
    size_t characters = 0;
    for (size_t i = 0; i < name.size();) {
        const uint32_t cp = unicode::nextCodePoint(name, i);
        if (++characters > kMaxCustomNameCharacters || cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return refused;
    }
    return Done{};
}

}  // namespace tagsmith::rich
