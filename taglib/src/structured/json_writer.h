// Compact JSON text of a value: no whitespace, members in stored order,
// doubles in their shortest round-trip form. Long texts (Base64 pictures)
// are copied in runs rather than character by character.
#pragma once

#include <string>
#include <string_view>

#include "structured/value.h"

namespace tagsmith::structured {

enum class InvalidUtf8 {
    Refuse,   // throws, as our values are valid UTF-8 by construction
    Replace,  // U+FFFD in place of each bad sequence
};

std::string compactJson(const Value& value, InvalidUtf8 invalid = InvalidUtf8::Refuse);

// One string as compactJson writes it, quotes included.
void appendJsonString(std::string& out, std::string_view text, InvalidUtf8 invalid);

}  // namespace tagsmith::structured
