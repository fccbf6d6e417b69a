// The 15 bands every equaliser and spectral meter of the program shares.
#pragma once

#include <array>
#include <cstddef>

namespace zarn::dsp {

inline constexpr std::size_t kBandCount = 15;
// Gain slots a route carries; those past the bands have no effect.
inline constexpr std::size_t kGainSlots = 20;
inline constexpr std::array<double, kBandCount> kBandFrequencies = {
    31.5, 50.0, 80.0, 125.0, 200.0, 315.0, 500.0, 800.0, 1250.0, 2000.0, 3150.0, 5000.0, 8000.0, 12500.0, 16000.0};

using BandGains = std::array<double, kGainSlots>;
using BandLevels = std::array<double, kBandCount>;

}  // namespace zarn::dsp
