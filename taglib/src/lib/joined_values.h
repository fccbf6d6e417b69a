// Several values of one ID3 field held as one text, joined with U+0000.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tagsmith::lib {

std::string joinValues(const std::vector<std::string>& values);

// Every part, empty ones included: "" gives one empty value.
std::vector<std::string> splitValues(std::string_view joined);

}  // namespace tagsmith::lib
