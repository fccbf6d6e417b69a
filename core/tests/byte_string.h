// Test fixtures written as byte values, for inputs that are not text.
#pragma once

#include <initializer_list>
#include <string>

namespace zarn::core {

inline std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

}  // namespace zarn::core
