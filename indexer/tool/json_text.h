// The few JSON pieces the indexer writes by hand, so member order and
// number forms stay exactly as its readers expect.
#pragma once

#include <string>
#include <string_view>

namespace zarn::indexer::tool {

// The text as a JSON string in quotes, escaped the core's one way: quote,
// backslash and control characters, other characters as they are.
std::string json_string(std::string_view text);
// A number with exactly `decimals` digits after the point.
std::string fixed_decimals(double value, int decimals);

}  // namespace zarn::indexer::tool
