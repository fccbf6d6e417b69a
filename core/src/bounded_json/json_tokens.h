// Core-side adapters of the bounded JSON entries. A refused document or
// token is recorded as a boundary rejection (JsonTokenScan, JsonStringDecode)
// and answers nothing; an answer outside the entry's contract throws
// std::runtime_error.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zarn::core {

// The value token of a top-level member, inside `document`; nothing when the
// member is missing (not recorded) or the document is refused (recorded).
std::optional<std::string_view> scanJsonTokens(std::string_view document, std::string_view name);

// The decoded bytes of a string token; nothing when the token is refused.
std::optional<std::string> decodeJsonString(std::string_view token);

}  // namespace zarn::core
