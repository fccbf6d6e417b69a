/*
 * Reads single values out of the rules object and turns a wrong type or size into a failure that
 * names the key. All readers look the key up through one helper that gives null when it is
 * missing, which selects the default. A key that is present with a JSON null counts as a wrong
 * type, not as missing.
 */
#include "smart_names/rule_readers.h"

#include <array>
#include <string>

#include "filename/name_characters.h"
#include "structured/whole_number.h"

namespace tagsmith::smart_names {

namespace {

// Counted in bytes, so a text of two-byte characters reaches it after 256 of them.
constexpr size_t kTextRuleLimit = 512;

// The size must match the list: with a larger size the spare entries would be empty views, and
// check_rule_keys would accept an empty key.
constexpr std::array<std::string_view, 24> kRuleKeys = {
    "template",    "find",        "replace",      "regex",        "matchCase",   "firstOnly",
    "removeFirst", "removeLast",  "removeAt",     "removeCount",  "removeChars", "trimChars",
    "trimSide",    "cleanSpacing", "case",        "insert",       "insertAt",    "prefix",
    "suffix",      "numberSide",  "numberStart",  "numberStep",   "numberWidth", "numberSeparator"};

// The pointer refers into object and is valid only while that object lives unchanged.
const structured::Value* member(const structured::Value& object, std::string_view key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

}  // namespace

// Refusing unknown keys turns a misspelt rule into an error; the readers alone would take it for a
// missing one and use the default. An empty object passes.
bool check_rule_keys(const structured::Value& rules) {
    for (const auto& [key, value] : rules.items()) {
        bool known = false;
        for (std::string_view rule : kRuleKeys) known = known || rule == key;
        if (!known) return false;
    }
    return true;
}

Outcome<std::string_view> read_text_rule(const structured::Value& rules, std::string_view key) {
    const structured::Value* value = member(rules, key);
    if (!value) return std::string_view();
    if (!value->is_string()) return fail(std::string(key) + " must be text");
    const std::string& text = value->get_ref<const std::string&>();
    if (text.size() > kTextRuleLimit || filename::hasControlCharacter(text))
        return fail(std::string(key) + " must contain at most 512 UTF-8 bytes and no controls");
    return std::string_view(text);
}

// Numbers and strings are not converted: 1 or "true" is refused.
Outcome<bool> read_flag_rule(const structured::Value& rules, std::string_view key) {
    const structured::Value* value = member(rules, key);
    if (!value) return false;
    if (!value->is_boolean()) return fail(std::string(key) + " must be true or false");
    return value->get<bool>();
}

Outcome<uint64_t> read_count_rule(const structured::Value& rules, std::string_view key, uint64_t fallback,
                                  uint64_t bound) {
    const structured::Value* value = member(rules, key);
    if (!value) return fallback;
    const auto count = structured::wholeNonNegative(*value);
    if (!count) return fail(std::string(key) + " must be a whole nonnegative number");
    // The bound itself is allowed: with bound 8, 8 passes and 9 fails. The fallback is returned
    // above without this test, so callers must pass one that is in range.
    if (*count > bound) return fail(std::string(key) + " exceeds " + std::to_string(bound));
    return *count;
}

}  // namespace tagsmith::smart_names
