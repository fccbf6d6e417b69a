// The options of a version conversion: target version and encoding, the
// report page, and one resolution word per frame the caller has decided.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "failure/outcome.h"
#include "structured/value.h"

namespace tagsmith::compat {

struct ConversionOptions {
    int version = 4;
    std::string encodingName;
    uint8_t encodingByte = 3;
    int64_t page = 0;
    std::vector<std::string> resolutions;  // per frame index; empty for none
    structured::Value resolutionObject = structured::Value::object();

    // The frame's word, "auto" when it has none.
    std::string_view resolution(size_t index) const {
        return resolutions[index].empty() ? std::string_view("auto") : std::string_view(resolutions[index]);
    }
};

// The first option error ends the plan: an unknown key, a version other
// than 3 or 4, a bad encoding or page, or a resolution entry that names no
// frame canonically or no resolution word.
Outcome<ConversionOptions> parseConversionOptions(const structured::Value& options, size_t frameCount);

}  // namespace tagsmith::compat
