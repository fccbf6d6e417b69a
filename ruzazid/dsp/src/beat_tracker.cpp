/*
 * Cuts interleaved samples into windows of about 10 ms, measures how loud each one is with weight
 * on the bass, and takes a sudden rise as a beat. feed filters and sums the samples and hands each
 * full window to analyseWindow, which keeps the lock, the interval history, the tempo and the
 * confidence. A window can span several calls, so blocks must arrive in playing order.
 * beatEnvelopeAt holds no state and turns a snapshot of those results into a pulse.
 */
#include "beat_tracker.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zarn::dsp {

double BeatTracker::sinceBeatMs() const {
  if (sampleRate_ == 0) return -1.0;
  return static_cast<double>(totalFrames_ - lastBeatFrame_) * 1000.0 / sampleRate_;
}

void BeatTracker::feed(const float* samples, std::size_t count, std::uint32_t rate, std::uint32_t channels) {
  // The channel test must come before the modulo and the division, which would otherwise divide by
  // zero. A refused block also drops the format and the beat count.
  if (rate < 8000 || rate > 384000 || channels < 1 || channels > 16 || count % channels != 0 ||
      count / channels > 2ull * rate) {
    reset();
    return;
  }
  if (rate != sampleRate_ || channels != channels_) {
    reset();
    sampleRate_ = rate;
    channels_ = channels;
    windowFrames_ = std::max<std::uint32_t>(1, rate / 100);
    // One-pole low-pass factors: at 48000 Hz the first is 1 - exp(-0.02356), about 0.0233.
    coefficient180_ = 1.0 - std::exp(-2.0 * std::numbers::pi * 180.0 / rate);
    coefficient35_ = 1.0 - std::exp(-2.0 * std::numbers::pi * 35.0 / rate);
  }
  const std::size_t frames = count / channels;
  for (std::size_t f = 0; f < frames; ++f) {
    for (std::uint32_t c = 0; c < channels; ++c) {
      double x = samples[f * channels + c];
      x = std::isfinite(x) ? std::clamp(x, -1.0, 1.0) : 0.0;
      low180_[c] += (x - low180_[c]) * coefficient180_;
      low35_[c] += (x - low35_[c]) * coefficient35_;
      const double band = low180_[c] - low35_[c];
      bandSumSquares_ += band * band;
      fullSumSquares_ += x * x;
    }
    ++framesInWindow_;
    ++totalFrames_;
    if (framesInWindow_ >= windowFrames_) analyseWindow();
  }
}

void BeatTracker::analyseWindow() {
  const double m = static_cast<double>(channels_) * framesInWindow_;
  const double level = std::max(0.35 * std::sqrt(fullSumSquares_ / m), std::sqrt(bandSumSquares_ / m));
  bandSumSquares_ = fullSumSquares_ = 0.0;
  framesInWindow_ = 0;
  const double sinceBeat = sinceBeatMs();

  if (level < 0.002) {
    silenceMs_ += windowFrames_ * 1000.0 / sampleRate_;
  } else {
    silenceMs_ = 0.0;
  }
  // With an interval of 500 ms the lock is lost after more than 800 ms of silence or 1800 ms
  // without a beat.
  if (silenceMs_ > std::max(1.6 * intervalMs_, 650.0) || (locked_ && sinceBeat > std::max(3.0 * intervalMs_, 1800.0))) {
    locked_ = false;
    intervalCount_ = 0;
    confidence_ = 0.0;
    intervalMs_ = 0.0;
  }
  // Tested before the envelope and the previous level take in this window, so a hit is not
  // measured against itself.
  const bool onset = level > 0.008 && level > envelope_ * 1.5 && level > previousLevel_ * 1.15 &&
                     (!locked_ || sinceBeat >= 260.0);
  envelope_ += (level - envelope_) * 0.015;
  previousLevel_ = level;
  if (!onset) return;

  if (!locked_) {
    lastBeatFrame_ = totalFrames_;
    locked_ = true;
    ++beatCount_;
    return;
  }
  double interval = sinceBeat;
  // With a tempo interval of 500 ms, a gap of 1000 ms counts as two beats and is stored as 500.
  if (intervalMs_ > 0 && interval > 1.65 * intervalMs_) {
    const double missed = std::clamp(std::round(interval / intervalMs_), 1.0, 3.0);
    interval /= missed;
  }
  if (interval >= 300.0 && interval <= 1200.0) {
    if (intervalCount_ == 8) {
      std::copy(intervals_ + 1, intervals_ + 8, intervals_);
      --intervalCount_;
    }
    intervals_[intervalCount_++] = interval;
    if (intervalCount_ >= 3) {
      double sorted[8];
      // At most eight: an insertion sort.
      for (std::uint32_t i = 0; i < intervalCount_; ++i) {
        std::uint32_t j = i;
        for (; j > 0 && sorted[j - 1] > intervals_[i]; --j) sorted[j] = sorted[j - 1];
        sorted[j] = intervals_[i];
      }
      // Intervals 500, 510, 490 and 700 give the median 510; 700 lies outside its 12 %, so the
      // confidence is 0.75 and the interval 500.
      const double median = sorted[intervalCount_ / 2];
      double sum = 0.0;
      std::uint32_t inliers = 0;
      for (std::uint32_t i = 0; i < intervalCount_; ++i) {
        if (std::fabs(intervals_[i] - median) <= 0.12 * median) {
          sum += intervals_[i];
          ++inliers;
        }
      }
      confidence_ = std::min(intervalCount_ * 0.25, 1.0) * inliers / intervalCount_;
      intervalMs_ = inliers >= 3 ? sum / inliers : 0.0;
    }
  } else if (interval > 1200.0) {
    intervalCount_ = 0;
    confidence_ = 0.0;
    intervalMs_ = 0.0;
  }
  lastBeatFrame_ = totalFrames_;
  locked_ = true;
  ++beatCount_;
}

double beatEnvelopeAt(double bpm, double confidence, double ageMs, double outputDelayMs, double elapsedMs) {
  elapsedMs = std::max(elapsedMs, 0.0);
  if (elapsedMs > 500.0) return 0.0;
  if (!std::isfinite(bpm) || bpm < 50.0 || bpm > 200.0) return 0.0;
  if (!std::isfinite(confidence) || confidence < 0.65) return 0.0;
  double phase = elapsedMs + ageMs - outputDelayMs;
  if (!std::isfinite(phase)) return 0.0;
  const double period = 60000.0 / bpm;
  if (phase > std::max(3.0 * period, 1800.0) || phase < -2500.0) return 0.0;
  // At 120 bpm a phase of -100 ms, a beat not yet heard, becomes 400 ms after the beat before it.
  phase = std::fmod(phase, period);
  if (phase < 0) phase += period;
  return std::exp(-phase / (0.17 * period));
}

}  // namespace zarn::dsp
