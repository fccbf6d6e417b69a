// One singer of the rotation. Names need not be unique; the id tells
// singers apart.
#pragma once

#include <cstdint>
#include <string>

namespace zarn::core {

struct Singer {
    int32_t id = 0;  // 1 to 2,147,483,646
    std::string name;

    bool operator==(const Singer&) const = default;
};

}  // namespace zarn::core
