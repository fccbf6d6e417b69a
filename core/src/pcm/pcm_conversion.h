// Core side of the PCM conversion and the rounded unsigned count.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace zarn::core {

// Converts the source samples into the whole destination (its size is the
// sample count); false when the geometry does not fit.
bool convertPcmToFloat(std::string_view source, uint32_t bytesPerSample, std::span<float> destination);

// A real rounded to an unsigned count; records RoundedUnsigned (reason 5)
// when it saturated and still answers the saturated count.
uint64_t roundUnsigned(double value);

}  // namespace zarn::core
