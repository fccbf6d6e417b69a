// Finds onsets in the 35..180 Hz band of a route's output, ten windows a
// second, and derives a tempo, a confidence and a beat count from the
// intervals between them.
#pragma once

#include <cstdint>

namespace zarn::dsp {

class BeatTracker {
 public:
  // Interleaved processed samples; a block it cannot use resets it.
  void feed(const float* samples, std::size_t count, std::uint32_t rate, std::uint32_t channels);
  void reset() { *this = BeatTracker(); }

  // 60000 / interval, 0 without a tempo.
  double bpm() const { return intervalMs_ > 0 ? 60000.0 / intervalMs_ : 0.0; }
  double confidence() const { return confidence_; }
  double intervalMs() const { return intervalMs_; }
  std::uint64_t beatCount() const { return beatCount_; }
  bool locked() const { return locked_; }
  std::uint32_t sampleRate() const { return sampleRate_; }
  // Time since the last beat; -1 when no rate is known.
  double sinceBeatMs() const;

 private:
  void analyseWindow();

  double low180_[16] = {}, low35_[16] = {};
  double intervals_[8] = {};
  std::uint32_t sampleRate_ = 0, channels_ = 0;
  std::uint32_t windowFrames_ = 1, framesInWindow_ = 0, intervalCount_ = 0;
  std::uint64_t totalFrames_ = 0, lastBeatFrame_ = 0, beatCount_ = 0;
  double coefficient180_ = 0, coefficient35_ = 0;
  double bandSumSquares_ = 0, fullSumSquares_ = 0;
  double envelope_ = 0, previousLevel_ = 0, silenceMs_ = 0;
  double intervalMs_ = 0, confidence_ = 0;
  bool locked_ = false;
};

// The beat envelope 0..1 at `elapsedMs` after a beat snapshot was taken: 1
// on each beat at the loudspeaker, decaying before the next. 0 for a stale
// snapshot, a tempo outside 50..200 or a confidence below 0.65.
double beatEnvelopeAt(double bpm, double confidence, double ageMs, double outputDelayMs, double elapsedMs);

}  // namespace zarn::dsp
