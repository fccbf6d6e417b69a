// The 15-band peaking equaliser of a processed audio route. Gain changes
// ramp each changed band's coefficients over 10 ms; bypassed bands cost
// nothing. Boosts are taken back at the input (ramped like the bands) and
// handed to the caller as make-up, so a boost has headroom instead of
// clipping at full scale inside the bands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "band_table.h"

namespace zarn::dsp {

struct EqualizerBandFilter {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  double tb0 = 1, tb1 = 0, tb2 = 0, ta1 = 0, ta2 = 0;
  double sb0 = 0, sb1 = 0, sb2 = 0, sa1 = 0, sa2 = 0;
  std::uint32_t remaining = 0;
  bool bypass = true;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

  double step(double x);
  void clearHistory() { x1 = x2 = y1 = y2 = 0; }
  void takeTarget();
  bool currentEqualsTarget() const;
};

struct EqualizerChannelState {
  EqualizerBandFilter bands[kBandCount];
  std::uint8_t active[kBandCount] = {};
  std::size_t activeCount = 0;

  void rebuildActiveList();
};

class ProcessingEqualizer {
 public:
  ProcessingEqualizer();

  // Designs the bands for a format; only the changed bands when the format
  // stays, every band at once when it changes.
  void configure(double sampleRate, std::uint32_t channels, const BandGains& gains);
  // Interleaved frames in, the same count out; never fails.
  void process(const float* input, float* output, std::size_t samples);
  // Every band at its target, history cleared, no ramp.
  void reset();

  bool active() const { return active_; }
  // The linear factor the input is scaled by once the ramp is done: the
  // inverse of the largest boost (1 when nothing is boosted).
  double inputScaleTarget() const { return scaleTarget_; }

 private:
  void recomputeActive();
  bool anyRamp() const;
  // Every active band over the whole block, one band after the other; the
  // same result as sample by sample when no band ramps.
  void processSteady(const float* input, float* output, std::size_t samples);

  double sampleRate_ = 44100.0;
  bool configured_ = false;
  bool active_ = false;
  double gains_[kBandCount] = {};
  std::vector<EqualizerChannelState> channels_;
  double scale_ = 1.0, scaleTarget_ = 1.0, scaleStep_ = 0.0;
  std::uint32_t scaleRemaining_ = 0;
};

// Gain in dB within -12..+12; a non-finite gain is 0.
double clampedGainDb(double gain);

}  // namespace zarn::dsp
