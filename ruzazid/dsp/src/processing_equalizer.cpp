#include "processing_equalizer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "zarn/settings.h"

namespace zarn::dsp {
namespace {

inline double clampUnit(double x) { return x < -1.0 ? -1.0 : (x > 1.0 ? 1.0 : x); }
inline double finiteUnit(double x) { return std::isfinite(x) ? clampUnit(x) : 0.0; }

constexpr double kBypassDb = 0.01;
constexpr double kQ = 1.2;

// One band over two channels of the block at once; the same arithmetic as
// one channel after the other.
void runBandPair(EqualizerBandFilter& left, EqualizerBandFilter& right, double* x, std::size_t width,
                 std::size_t frames) {
  const double lb0 = left.b0, lb1 = left.b1, lb2 = left.b2, la1 = left.a1, la2 = left.a2;
  const double rb0 = right.b0, rb1 = right.b1, rb2 = right.b2, ra1 = right.a1, ra2 = right.a2;
  double lx1 = left.x1, lx2 = left.x2, ly1 = left.y1, ly2 = left.y2;
  double rx1 = right.x1, rx2 = right.x2, ry1 = right.y1, ry2 = right.y2;
  for (std::size_t f = 0; f < frames; ++f, x += width) {
    const double li = clampUnit(x[0]), ri = clampUnit(x[1]);
    const double ly = lb0 * li + lb1 * lx1 + lb2 * lx2 - la1 * ly1 - la2 * ly2;
    const double ry = rb0 * ri + rb1 * rx1 + rb2 * rx2 - ra1 * ry1 - ra2 * ry2;
    if (std::isfinite(ly)) {
      lx2 = lx1, lx1 = li, ly2 = ly1, ly1 = ly;
      x[0] = clampUnit(ly);
    } else {
      left.takeTarget();
      lx1 = lx2 = ly1 = ly2 = 0.0;
      x[0] = 0.0;
    }
    if (std::isfinite(ry)) {
      rx2 = rx1, rx1 = ri, ry2 = ry1, ry1 = ry;
      x[1] = clampUnit(ry);
    } else {
      right.takeTarget();
      rx1 = rx2 = ry1 = ry2 = 0.0;
      x[1] = 0.0;
    }
  }
  left.x1 = lx1, left.x2 = lx2, left.y1 = ly1, left.y2 = ly2;
  right.x1 = rx1, right.x2 = rx2, right.y1 = ry1, right.y2 = ry2;
}

// One band of one channel with its coefficients and history in locals, as
// a block pass holds them.
struct BandLane {
  EqualizerBandFilter* filter;
  double b0, b1, b2, a1, a2, x1, x2, y1, y2;

  explicit BandLane(EqualizerBandFilter& f)
      : filter(&f), b0(f.b0), b1(f.b1), b2(f.b2), a1(f.a1), a2(f.a2), x1(f.x1), x2(f.x2), y1(f.y1), y2(f.y2) {}
  void step(double* x) {
    const double in = clampUnit(*x);
    const double y = b0 * in + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    if (std::isfinite(y)) {
      x2 = x1, x1 = in, y2 = y1, y1 = y;
      *x = clampUnit(y);
    } else {
      // The band starts over from silence, with the new coefficients from the next block.
      filter->takeTarget();
      x1 = x2 = y1 = y2 = 0.0;
      *x = 0.0;
    }
  }
  void store() const { filter->x1 = x1, filter->x2 = x2, filter->y1 = y1, filter->y2 = y2; }
};

// Two successive bands over a stereo pair, the second one frame behind the
// first: four independent recursions in flight instead of two, and every
// sample meets exactly the arithmetic of one band after the other.
void runTwoBandsPair(EqualizerBandFilter& firstLeft, EqualizerBandFilter& firstRight, EqualizerBandFilter& secondLeft,
                     EqualizerBandFilter& secondRight, double* x, std::size_t width, std::size_t frames) {
  if (frames == 0) return;
  BandLane al(firstLeft), ar(firstRight), bl(secondLeft), br(secondRight);
  al.step(x), ar.step(x + 1);
  for (std::size_t f = 1; f < frames; ++f) {
    double* now = x + f * width;
    double* before = now - width;
    al.step(now), ar.step(now + 1);
    bl.step(before), br.step(before + 1);
  }
  double* last = x + (frames - 1) * width;
  bl.step(last), br.step(last + 1);
  al.store(), ar.store(), bl.store(), br.store();
}

}  // namespace


double clampedGainDb(double gain) { return zarn_lib_equalizer_gain(ZARN_EQUALIZER_GAIN_DB, gain, 0.0); }

void EqualizerBandFilter::takeTarget() {
  b0 = tb0, b1 = tb1, b2 = tb2, a1 = ta1, a2 = ta2;
  remaining = 0;
}

bool EqualizerBandFilter::currentEqualsTarget() const {
  return b0 == tb0 && b1 == tb1 && b2 == tb2 && a1 == ta1 && a2 == ta2;
}

double EqualizerBandFilter::step(double x) {
  x = finiteUnit(x);
  if (remaining > 0) {
    if (--remaining == 0) {
      takeTarget();
    } else {
      b0 += sb0, b1 += sb1, b2 += sb2, a1 += sa1, a2 += sa2;
    }
  }
  if (bypass && remaining == 0) {
    clearHistory();
    return x;
  }
  const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
  if (!std::isfinite(y)) {
    takeTarget();
    clearHistory();
    return 0.0;
  }
  x2 = x1, x1 = x, y2 = y1, y1 = y;
  return clampUnit(y);
}

void EqualizerChannelState::rebuildActiveList() {
  activeCount = 0;
  for (std::size_t band = 0; band < kBandCount; ++band) {
    if (!bands[band].bypass || bands[band].remaining > 0) active[activeCount++] = static_cast<std::uint8_t>(band);
  }
}

ProcessingEqualizer::ProcessingEqualizer() : channels_(1) {}

void ProcessingEqualizer::configure(double sampleRate, std::uint32_t channels, const BandGains& gains) {
  channels = std::clamp<std::uint32_t>(channels, 1, 16);
  const double rate = zarn_lib_equalizer_gain(ZARN_EQUALIZER_SAMPLE_RATE, sampleRate, 0.0);
  double wanted[kBandCount];
  for (std::size_t band = 0; band < kBandCount; ++band) wanted[band] = clampedGainDb(gains[band]);

  const bool full = !configured_ || channels != channels_.size() || rate != sampleRate_;
  if (!full && std::equal(wanted, wanted + kBandCount, gains_)) return;

  sampleRate_ = rate;
  channels_.resize(channels);
  const std::uint32_t ramp =
      full ? 0 : static_cast<std::uint32_t>(std::clamp(rate * 0.01, 1.0, 48000.0));

  for (EqualizerChannelState& state : channels_) {
    for (std::size_t band = 0; band < kBandCount; ++band) {
      if (!full && configured_ && wanted[band] == gains_[band]) continue;
      EqualizerBandFilter& filter = state.bands[band];
      const double frequency =
          zarn_lib_equalizer_gain(ZARN_EQUALIZER_FILTER_FREQUENCY, kBandFrequencies[band], rate);
      const double g = wanted[band];
      const bool wasActive = !filter.bypass;
      const double old[5] = {filter.tb0, filter.tb1, filter.tb2, filter.ta1, filter.ta2};
      filter.bypass = std::fabs(g) < kBypassDb;
      if (filter.bypass) {
        filter.tb0 = 1, filter.tb1 = 0, filter.tb2 = 0, filter.ta1 = 0, filter.ta2 = 0;
      } else {
        const double A = std::pow(10.0, g / 40.0);
        const double w0 = 2.0 * std::numbers::pi * frequency / rate;
        const double alpha = std::sin(w0) / (2.0 * kQ);
        const double a0 = 1.0 + alpha / A;
        filter.tb0 = (1.0 + alpha * A) / a0;
        filter.tb1 = -2.0 * std::cos(w0) / a0;
        filter.tb2 = (1.0 - alpha * A) / a0;
        filter.ta1 = filter.tb1;
        filter.ta2 = (1.0 - alpha / A) / a0;
      }
      const bool targetChanged = old[0] != filter.tb0 || old[1] != filter.tb1 || old[2] != filter.tb2 ||
                                 old[3] != filter.ta1 || old[4] != filter.ta2;
      if (filter.currentEqualsTarget()) {
        filter.takeTarget();
      } else if (ramp > 0) {
        filter.sb0 = (filter.tb0 - filter.b0) / ramp;
        filter.sb1 = (filter.tb1 - filter.b1) / ramp;
        filter.sb2 = (filter.tb2 - filter.b2) / ramp;
        filter.sa1 = (filter.ta1 - filter.a1) / ramp;
        filter.sa2 = (filter.ta2 - filter.a2) / ramp;
        filter.remaining = ramp;
      } else {
        filter.takeTarget();
      }
      if (wasActive && !filter.bypass && targetChanged) filter.clearHistory();
      if (full) {
        filter.takeTarget();
        filter.clearHistory();
      }
    }
    state.rebuildActiveList();
  }
  std::copy(wanted, wanted + kBandCount, gains_);
  configured_ = true;

  // Headroom for the largest boost, gliding like the bands do.
  const double boost = std::max(0.0, *std::max_element(wanted, wanted + kBandCount));
  scaleTarget_ = std::pow(10.0, -boost / 20.0);
  if (ramp == 0 || scale_ == scaleTarget_) {
    scale_ = scaleTarget_;
    scaleRemaining_ = 0;
  } else {
    scaleStep_ = (scaleTarget_ - scale_) / ramp;
    scaleRemaining_ = ramp;
  }
  recomputeActive();
}

void ProcessingEqualizer::recomputeActive() {
  active_ = false;
  for (const EqualizerChannelState& state : channels_) active_ = active_ || state.activeCount > 0;
}

bool ProcessingEqualizer::anyRamp() const {
  if (scaleRemaining_ > 0) return true;
  for (const EqualizerChannelState& state : channels_) {
    for (std::size_t k = 0; k < state.activeCount; ++k) {
      const EqualizerBandFilter& filter = state.bands[state.active[k]];
      if (filter.remaining > 0 || filter.bypass) return true;
    }
  }
  return false;
}

void ProcessingEqualizer::processSteady(const float* input, float* output, std::size_t samples) {
  const std::size_t width = channels_.size();
  const std::size_t frames = samples / width;
  thread_local std::vector<double> work;
  work.resize(frames * width);
  for (std::size_t i = 0; i < frames * width; ++i) work[i] = finiteUnit(input[i]) * scale_;
  // Channels whose states hold the same active bands run side by side, so
  // their independent filter chains overlap in the processor.
  std::size_t c = 0;
  while (c < width) {
    std::size_t group = 1;
    while (c + group < width && channels_[c + group].activeCount == channels_[c].activeCount &&
           std::equal(channels_[c].active, channels_[c].active + channels_[c].activeCount, channels_[c + group].active)) {
      ++group;
    }
    for (std::size_t k = 0; k < channels_[c].activeCount; ++k) {
      const std::size_t band = channels_[c].active[k];
      if (group == 2 && k + 1 < channels_[c].activeCount) {
        const std::size_t next = channels_[c].active[++k];
        runTwoBandsPair(channels_[c].bands[band], channels_[c + 1].bands[band], channels_[c].bands[next],
                        channels_[c + 1].bands[next], work.data() + c, width, frames);
        continue;
      }
      if (group == 2) {
        // A stereo pair in one pass: two independent filter chains overlap.
        runBandPair(channels_[c].bands[band], channels_[c + 1].bands[band], work.data() + c, width, frames);
        continue;
      }
      for (std::size_t g = 0; g < group; ++g) {
        EqualizerBandFilter& filter = channels_[c + g].bands[band];
        const double b0 = filter.b0, b1 = filter.b1, b2 = filter.b2, a1 = filter.a1, a2 = filter.a2;
        double x1 = filter.x1, x2 = filter.x2, y1 = filter.y1, y2 = filter.y2;
        double* x = work.data() + c + g;
        for (std::size_t f = 0; f < frames; ++f, x += width) {
          const double in = clampUnit(*x);
          const double y = b0 * in + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
          if (!std::isfinite(y)) {
            // As one band step does: the band starts over from silence.
            filter.takeTarget();
            x1 = x2 = y1 = y2 = 0.0;
            *x = 0.0;
            continue;
          }
          x2 = x1, x1 = in, y2 = y1, y1 = y;
          *x = clampUnit(y);
        }
        filter.x1 = x1, filter.x2 = x2, filter.y1 = y1, filter.y2 = y2;
      }
    }
    c += group;
  }
  for (std::size_t i = 0; i < frames * width; ++i) output[i] = static_cast<float>(clampUnit(work[i]));
  for (std::size_t i = frames * width; i < samples; ++i) output[i] = static_cast<float>(finiteUnit(input[i]));
}

void ProcessingEqualizer::process(const float* input, float* output, std::size_t samples) {
  const std::size_t width = channels_.size();
  if (!active_ && scaleRemaining_ == 0 && scale_ == 1.0) {
    for (std::size_t i = 0; i < samples; ++i) output[i] = static_cast<float>(finiteUnit(input[i]));
    return;
  }
  if (!anyRamp()) {
    processSteady(input, output, samples);
    return;
  }
  const std::size_t frames = samples / width;
  std::size_t i = 0;
  for (std::size_t frame = 0; frame < frames; ++frame) {
    if (scaleRemaining_ > 0) {
      if (--scaleRemaining_ == 0) {
        scale_ = scaleTarget_;
      } else {
        scale_ += scaleStep_;
      }
    }
    for (std::size_t c = 0; c < width; ++c, ++i) {
      EqualizerChannelState& state = channels_[c];
      double x = finiteUnit(input[i]) * scale_;
      std::size_t k = 0;
      while (k < state.activeCount) {
        EqualizerBandFilter& filter = state.bands[state.active[k]];
        x = filter.step(x);
        if (filter.bypass && filter.remaining == 0) {
          std::copy(state.active + k + 1, state.active + state.activeCount, state.active + k);
          if (--state.activeCount == 0) recomputeActive();
        } else {
          ++k;
        }
      }
      output[i] = static_cast<float>(clampUnit(x));
    }
  }
  for (; i < samples; ++i) output[i] = static_cast<float>(finiteUnit(input[i]));
}

void ProcessingEqualizer::reset() {
  for (EqualizerChannelState& state : channels_) {
    for (EqualizerBandFilter& filter : state.bands) {
      filter.takeTarget();
      filter.clearHistory();
    }
    state.rebuildActiveList();
  }
  scale_ = scaleTarget_;
  scaleRemaining_ = 0;
  recomputeActive();
}

}  // namespace zarn::dsp
