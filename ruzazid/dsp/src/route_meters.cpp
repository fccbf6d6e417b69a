/*
 * Measures a route's peak and a smoothed level for each band. accumulate gathers the peak over any
 * number of blocks until foldPeak merges it into the decaying value. updateSpectrum works apart
 * from that, reducing the end of one block to mono and running a Goertzel filter per band over it.
 */
#include "route_meters.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "zarn/settings.h"

namespace zarn::dsp {

void RouteMeters::accumulate(const float* samples, std::size_t count) {
  double peak = blockPeak_;
  // A NaN sample fails the comparison inside max and leaves the peak as it was.
  for (std::size_t i = 0; i < count; ++i) peak = std::max(peak, static_cast<double>(std::fabs(samples[i])));
  blockPeak_ = peak;
}

void RouteMeters::foldPeak() {
  // The fall is per call, not per second: after a peak of 1.0, silence gives 0.7, 0.49 and 0.343.
  peak_ = std::max(peak_ * 0.7, blockPeak_);
  blockPeak_ = 0.0;
}

void RouteMeters::clear() {
  peak_ = blockPeak_ = 0.0;
  levels_.fill(0.0);
}

bool RouteMeters::anyNonZero() const {
  return peak_ != 0.0 || std::any_of(levels_.begin(), levels_.end(), [](double v) { return v != 0.0; });
}

namespace {

double goertzelFinish(double s1, double s2, double k, std::size_t count) {
  const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
  const double n = static_cast<double>(count);
  // Maps -72..0 dB to 0..1. A full-scale sine at the band's frequency has a normalised power near
  // 0.25, or -6 dB, which gives about 0.92. Rounding can push the power slightly below zero, hence
  // the floor before the logarithm.
  const double p = std::max(power, 0.0) / std::max(n * n, 1.0);
  return std::clamp((10.0 * std::log10(std::max(p, 1e-12)) + 72.0) / 72.0, 0.0, 1.0);
}

// Every band's Goertzel pass in one walk over the samples: the bands'
// recursions are independent, so they overlap instead of waiting on one
// another. Each band computes exactly what it computes alone.
void goertzelLevels(const double* mono, std::size_t count, const double* frequencies, double rate, double* levels) {
  double k[kBandCount], s1[kBandCount] = {}, s2[kBandCount] = {};
  for (std::size_t band = 0; band < kBandCount; ++band) {
    k[band] = 2.0 * std::cos(2.0 * std::numbers::pi * frequencies[band] / rate);
  }
  for (std::size_t i = 0; i < count; ++i) {
    const double x = mono[i];
    for (std::size_t band = 0; band < kBandCount; ++band) {
      const double s = x + k[band] * s1[band] - s2[band];
      // The older state must take s1 before s1 is overwritten.
      s2[band] = s1[band];
      s1[band] = s;
    }
  }
  for (std::size_t band = 0; band < kBandCount; ++band) {
    levels[band] = count == 0 ? 0.0 : goertzelFinish(s1[band], s2[band], k[band], count);
  }
}

}  // namespace

double goertzelLevel(const double* mono, std::size_t count, double frequency, double rate) {
  if (count == 0) return 0.0;
  const double k = 2.0 * std::cos(2.0 * std::numbers::pi * frequency / rate);
  double s1 = 0.0, s2 = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    const double s = mono[i] + k * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  return goertzelFinish(s1, s2, k, count);
}

bool RouteMeters::updateSpectrum(const float* samples, std::size_t count, std::uint32_t rate, std::uint32_t channels) {
  // Returning false leaves the previous levels untouched.
  if (channels < 1 || count / channels == 0) return false;
  const std::size_t frames = count / channels;
  std::size_t n = frames;
  if (rate >= 1) {
    // The last 50 ms, for example 2400 frames at 48000 Hz; a shorter block is used whole, and
    // without a rate so is any block.
    n = static_cast<std::size_t>(rate) * 50 / 1000;
    if (n < 2) n = 1;
  }
  n = std::min(n, frames);
  mono_.resize(n);
  const float* first = samples + (frames - n) * channels;
  for (std::size_t f = 0; f < n; ++f) {
    double sum = 0.0;
    for (std::uint32_t c = 0; c < channels; ++c) sum += first[f * channels + c];
    mono_[f] = sum / channels;
  }
  const double normalizedRate = zarn_lib_equalizer_gain(ZARN_EQUALIZER_SAMPLE_RATE, rate, 0.0);
  double frequencies[kBandCount], fresh[kBandCount];
  for (std::size_t band = 0; band < kBandCount; ++band) {
    frequencies[band] = zarn_lib_equalizer_gain(ZARN_EQUALIZER_SHELF_FREQUENCY, kBandFrequencies[band], rate);
  }
  goertzelLevels(mono_.data(), n, frequencies, normalizedRate, fresh);
  for (std::size_t band = 0; band < kBandCount; ++band) {
    double old = levels_[band];
    // A non-finite old level restarts from 0; otherwise the smoothing would carry it on for good.
    old = std::isfinite(old) ? std::clamp(old, 0.0, 1.0) : 0.0;
    // Rises fast and falls slowly: a jump from 0 to 1 shows 0.8 at once, while a drop from 1 to 0
    // shows 0.72 and then 0.52.
    const double w = fresh[band] > old ? 0.2 : 0.72;
    levels_[band] = (1.0 - w) * fresh[band] + w * old;
  }
  return true;
}

}  // namespace zarn::dsp
