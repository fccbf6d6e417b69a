// Whole-buffer UTF-8 check that names the first bad sequence the way the
// request decoder reports it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tagsmith::structured {

// Nothing for valid UTF-8; otherwise "invalid utf-8 sequence of N bytes
// from index I" or "incomplete utf-8 byte sequence from index I".
std::optional<std::string> utf8Problem(std::string_view bytes);

}  // namespace tagsmith::structured
