// Whole nonnegative numbers of requests: written without sign, fraction or
// exponent. The readers keep such numbers as integers and everything else
// (-0, 1.0, 1e3) as doubles, so the number kind alone tells them apart.
#pragma once

#include <cstdint>
#include <optional>

#include "structured/value.h"

namespace tagsmith::structured {

inline std::optional<uint64_t> wholeNonNegative(const Value& value) {
    if (value.is_number_unsigned()) return value.get<uint64_t>();
    if (value.is_number_integer()) {
        const int64_t number = value.get<int64_t>();
        if (number >= 0) return static_cast<uint64_t>(number);
    }
    return std::nullopt;
}

}  // namespace tagsmith::structured
