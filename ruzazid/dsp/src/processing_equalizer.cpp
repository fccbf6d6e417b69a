/*
 * Runs each channel through a chain of peaking biquads, fed with input scaled down by the largest
 * boost. configure turns gains into target coefficients and ramps, and rebuilds each channel's
 * list of active bands, which the processing follows. process then picks one of three paths: a
 * cleaned copy when nothing acts, processSteady for whole blocks with fixed coefficients, or a
 * frame by frame loop while something ramps. The paths share the same filter histories and scale,
 * so a stream can switch between them from one block to the next.
 */
#include "processing_equalizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "stereo_lanes.h"
#include "zarn/settings.h"

namespace zarn::dsp {
namespace {

// A NaN fails both comparisons and passes through, so callers must remove non-finite values first.
// finiteUnit does that, turning an infinity into 0 rather than full scale.
inline double clampUnit(double x) { return x < -1.0 ? -1.0 : (x > 1.0 ? 1.0 : x); }
inline double finiteUnit(double x) { return std::isfinite(x) ? clampUnit(x) : 0.0; }

// Gains closer to 0 dB than this count as flat, and the band drops out of the chain.
constexpr double kBypassDb = 0.01;
constexpr double kQ = 1.2;

// The block holds finite samples only (the input is made finite, a band's
// non-finite output becomes 0), as the pair clamp requires.

// One band of a stereo pair with coefficients and history in registers.
struct StereoBand {
  // The lanes work on copies of the filters' values; the histories reach the filters only through
  // store().
  EqualizerBandFilter* left;
  EqualizerBandFilter* right;
  Double2 b0, b1, b2, a1, a2, x1, x2, y1, y2;

  StereoBand() = default;
  StereoBand(EqualizerBandFilter& l, EqualizerBandFilter& r)
      : left(&l),
        right(&r),
        b0{l.b0, r.b0},
        b1{l.b1, r.b1},
        b2{l.b2, r.b2},
        a1{l.a1, r.a1},
        a2{l.a2, r.a2},
        x1{l.x1, r.x1},
        x2{l.x2, r.x2},
        y1{l.y1, r.y1},
        y2{l.y2, r.y2} {}

  void step(double* x) {
    const Double2 in = clampUnit2(loadPair(x));
    const Double2 y = b0 * in + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    // y - y is 0 for a finite value and NaN for an infinity or a NaN, so one comparison tests both
    // lanes.
    const auto finite = (y - y) == Double2{0.0, 0.0};
    if (finite[0] && finite[1]) [[likely]] {
      // The history keeps the unclamped y; only the sample passed on is clamped, so the recursion
      // stays linear.
      x2 = x1, x1 = in, y2 = y1, y1 = y;
      storePair(x, clampUnit2(y));
      return;
    }
    restart(x, in, y, finite[0] != 0, finite[1] != 0);
  }

  // A lane whose output is not finite starts over from silence, with the
  // new coefficients from the next block; the other lane goes on.
  [[gnu::noinline]] void restart(double* x, Double2 in, Double2 y, bool leftFinite, bool rightFinite) {
    const bool keep[2] = {leftFinite, rightFinite};
    EqualizerBandFilter* filters[2] = {left, right};
    for (int c = 0; c < 2; ++c) {
      if (keep[c]) {
        x2[c] = x1[c], x1[c] = in[c], y2[c] = y1[c], y1[c] = y[c];
        x[c] = y[c] < -1.0 ? -1.0 : (y[c] > 1.0 ? 1.0 : y[c]);
      } else {
        filters[c]->takeTarget();
        x1[c] = x2[c] = y1[c] = y2[c] = 0.0;
        x[c] = 0.0;
      }
    }
  }

  // Writes back the history alone, since the coefficients stay fixed during a steady block.
  void store() const {
    left->x1 = x1[0], left->x2 = x2[0], left->y1 = y1[0], left->y2 = y2[0];
    right->x1 = x1[1], right->x2 = x2[1], right->y1 = y1[1], right->y2 = y2[1];
  }
};

// Up to four successive bands over a stereo pair, each one frame behind the
// band before it: their recursions overlap in the processor, and every
// sample still meets exactly the arithmetic of one band after the other.
template <std::size_t Bands>
void runBandsStereo(EqualizerChannelState& leftState, EqualizerChannelState& rightState, const std::uint8_t* bands,
                    double* x, std::size_t width, std::size_t frames) {
  StereoBand lanes[Bands];
  for (std::size_t j = 0; j < Bands; ++j) lanes[j] = StereoBand(leftState.bands[bands[j]], rightState.bands[bands[j]]);
  // At tick t band j works on frame t - j, which band j - 1 finished one tick earlier. The bounds
  // test skips bands that have not started or have run out of frames.
  const auto edge = [&](std::size_t t) {
    for (std::size_t j = 0; j < Bands; ++j) {
      if (t >= j && t - j < frames) lanes[j].step(x + (t - j) * width);
    }
  };
  std::size_t t = 0;
  // Blocks shorter than the band count work too: 2 frames through 4 bands take ticks 0 to 2 here,
  // skip the full loop, and end with ticks 3 and 4.
  for (; t < Bands - 1 && t < frames + Bands - 1; ++t) edge(t);
  for (; t < frames; ++t) {
    for (std::size_t j = 0; j < Bands; ++j) lanes[j].step(x + (t - j) * width);
  }
  for (; t < frames + Bands - 1; ++t) edge(t);
  for (std::size_t j = 0; j < Bands; ++j) lanes[j].store();
}

}  // namespace


double clampedGainDb(double gain) { return zarn_lib_equalizer_gain(ZARN_EQUALIZER_GAIN_DB, gain, 0.0); }

// Ends any ramp at once but leaves the history alone; callers that need silence clear it
// themselves.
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
    // The last step copies the target instead of adding, so rounding errors from the ramp do not
    // remain in the coefficients.
    if (--remaining == 0) {
      takeTarget();
    } else {
      b0 += sb0, b1 += sb1, b2 += sb2, a1 += sa1, a2 += sa2;
    }
  }
  // A band on its way to bypass keeps filtering until its ramp ends, as its coefficients glide to
  // plain pass-through.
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

// Lists the bands in ascending order, including bypassed ones that still ramp. processSteady
// relies on the fixed order when it compares the lists of two channels.
void EqualizerChannelState::rebuildActiveList() {
  activeCount = 0;
  for (std::size_t band = 0; band < kBandCount; ++band) {
    if (!bands[band].bypass || bands[band].remaining > 0) active[activeCount++] = static_cast<std::uint8_t>(band);
  }
}

// One channel from the start, and configure keeps at least one, so the divisions by the channel
// count cannot meet zero.
ProcessingEqualizer::ProcessingEqualizer() : channels_(1) {}

void ProcessingEqualizer::configure(double sampleRate, std::uint32_t channels, const BandGains& gains) {
  channels = std::clamp<std::uint32_t>(channels, 1, 16);
  const double rate = zarn_lib_equalizer_gain(ZARN_EQUALIZER_SAMPLE_RATE, sampleRate, 0.0);
  double wanted[kBandCount];
  for (std::size_t band = 0; band < kBandCount; ++band) wanted[band] = clampedGainDb(gains[band]);

  // A new rate or channel count invalidates every band's design, so all are rebuilt without a ramp
  // and with cleared history.
  const bool full = !configured_ || channels != channels_.size() || rate != sampleRate_;
  if (!full && std::equal(wanted, wanted + kBandCount, gains_)) return;

  sampleRate_ = rate;
  channels_.resize(channels);
  // Ten milliseconds in frames, for example 441 at 44100 Hz; at least 1, because the steps below
  // divide by it.
  const std::uint32_t ramp =
      full ? 0 : static_cast<std::uint32_t>(std::clamp(rate * 0.01, 1.0, 48000.0));

  for (EqualizerChannelState& state : channels_) {
    for (std::size_t band = 0; band < kBandCount; ++band) {
      // An unchanged band is left alone so that a ramp it is still running goes on undisturbed.
      if (!full && configured_ && wanted[band] == gains_[band]) continue;
      EqualizerBandFilter& filter = state.bands[band];
      const double frequency =
          zarn_lib_equalizer_gain(ZARN_EQUALIZER_FILTER_FREQUENCY, kBandFrequencies[band], rate);
      const double g = wanted[band];
      const bool wasActive = !filter.bypass;
      const double old[5] = {filter.tb0, filter.tb1, filter.tb2, filter.ta1, filter.ta2};
      filter.bypass = std::fabs(g) < kBypassDb;
      if (filter.bypass) {
        // The coefficients of a filter that returns its input, so switching a band off is an
        // ordinary ramp.
        filter.tb0 = 1, filter.tb1 = 0, filter.tb2 = 0, filter.ta1 = 0, filter.ta2 = 0;
      } else {
        // The root of the linear gain: +6 dB gives A of about 1.41, and the response at the centre
        // is A squared, about 2.0. Dividing by a0 lets the recursion do without that coefficient.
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
        // Steps start from the current coefficients, not the old target, so a change in the middle
        // of a ramp continues without a jump.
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
  // A largest boost of +6 dB gives a scale of about 0.50; cuts alone leave it at 1.
  scaleTarget_ = std::pow(10.0, -boost / 20.0);
  if (ramp == 0 || scale_ == scaleTarget_) {
    scale_ = scaleTarget_;
    scaleRemaining_ = 0;
  } else {
    scaleStep_ = (scaleTarget_ - scale_) / ramp;
    scaleRemaining_ = ramp;
  }
  // Must follow the rebuilding of the lists, whose counts it reads.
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
      // processSteady neither advances a ramp nor skips a bypassed band, so either one sends the
      // block down the frame by frame path.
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
  // Gathers the whole input before anything is written, so input and output may be the same
  // buffer.
  for (std::size_t i = 0; i < frames * width; ++i) work[i] = finiteUnit(input[i]) * scale_;
  // Channels whose states hold the same active bands run side by side, so
  // their independent filter chains overlap in the processor.
  std::size_t c = 0;
  while (c < width) {
    std::size_t group = 1;
    // Neighbouring channels join a group while their lists match. Only a group of exactly two
    // takes the paired path; four equal channels form one group for the scalar loop.
    while (c + group < width && channels_[c + group].activeCount == channels_[c].activeCount &&
           std::equal(channels_[c].active, channels_[c].active + channels_[c].activeCount, channels_[c + group].active)) {
      ++group;
    }
    if (group == 2) {
      // A stereo pair: four bands at a time, both channels side by side.
      const std::uint8_t* active = channels_[c].active;
      const std::size_t count = channels_[c].activeCount;
      std::size_t k = 0;
      // Seven active bands run as four and then three, keeping their order.
      for (; k + 4 <= count; k += 4) runBandsStereo<4>(channels_[c], channels_[c + 1], active + k, work.data() + c, width, frames);
      switch (count - k) {
        case 3: runBandsStereo<3>(channels_[c], channels_[c + 1], active + k, work.data() + c, width, frames); break;
        case 2: runBandsStereo<2>(channels_[c], channels_[c + 1], active + k, work.data() + c, width, frames); break;
        case 1: runBandsStereo<1>(channels_[c], channels_[c + 1], active + k, work.data() + c, width, frames); break;
        default: break;
      }
      c += group;
      continue;
    }
    for (std::size_t k = 0; k < channels_[c].activeCount; ++k) {
      const std::size_t band = channels_[c].active[k];
      for (std::size_t g = 0; g < group; ++g) {
        EqualizerBandFilter& filter = channels_[c + g].bands[band];
        const double b0 = filter.b0, b1 = filter.b1, b2 = filter.b2, a1 = filter.a1, a2 = filter.a2;
        double x1 = filter.x1, x2 = filter.x2, y1 = filter.y1, y2 = filter.y2;
        double* x = work.data() + c + g;
        // Each band finishes the block before the next begins. This equals going frame by frame,
        // because a band depends only on its own input and its own history.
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
  // Samples past the last whole frame are cleaned but neither scaled nor filtered.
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
    // The scale moves once per frame, outside the channel loop, so all channels of a frame get the
    // same factor.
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
          // Closes the gap without advancing k: dropping the second entry of 2, 5, 9 leaves 2, 9,
          // and 9 is visited next.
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
    // Comes after the ramps are ended, so bands that were fading to bypass leave the list here.
    state.rebuildActiveList();
  }
  scale_ = scaleTarget_;
  scaleRemaining_ = 0;
  recomputeActive();
}

}  // namespace zarn::dsp
