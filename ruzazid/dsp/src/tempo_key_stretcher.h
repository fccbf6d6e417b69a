// Overlap-add tempo and key change. Output lasts input / tempo; every grain
// is read with a step of the pitch ratio and placed where it best continues
// the previous one. Always runs, also at tempo 1 and key 0 (then it only
// delays the input).
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

namespace zarn::dsp {

class TempoKeyStretcher {
 public:
  TempoKeyStretcher();

  void setFormat(std::uint32_t sampleRate, std::uint32_t channels);
  void setTempo(double tempo) { tempo_ = tempo; }
  // Above 1 and new, the resampling table is rebuilt.
  void setPitchRatio(double ratio);
  // Output of this call in `output` (cleared first). Flushing delivers all
  // that is owed, reading silence past the end of the input.
  void process(const float* input, std::size_t samples, bool flush, std::vector<float>& output);
  void reset();

  double tempo() const { return tempo_; }
  double pitchRatio() const { return pitchRatio_; }
  std::uint64_t initialLatencyFrames() const;
  std::uint32_t windowFrames() const { return windowFrames_; }
  std::uint32_t overlapFrames() const { return overlapFrames_; }
  std::uint32_t searchFrames() const { return searchFrames_; }

 private:
  struct Segment {
    double end;
    double tempo;
  };
  double sampleAt(double position, std::uint32_t channel) const;
  // The windowed-sinc sample at whole frame i with the taps of one phase row.
  double sincAt(std::int64_t i, const float* taps, std::uint32_t channel) const;
  // Both channels of a stereo stream at once, each exactly as alone.
  void sincPairAt(std::int64_t i, const float* taps, double* sums) const;
  void samplePairAt(double position, double* samples) const;
  // samplePairAt of the positions (from + n) x ratio + start for n below count.
  void samplePairRun(std::int64_t start, std::int64_t from, std::int64_t count, double* pairs) const;
  std::int64_t findBestOffset(std::int64_t nominal, std::int64_t end) const;
  std::int64_t end() const { return base_ + static_cast<std::int64_t>(planes_[0].size()); }
  void buildTable();

  std::uint32_t sampleRate_ = 0;
  std::uint32_t channels_ = 1;
  std::uint32_t windowFrames_ = 0, overlapFrames_ = 0, searchFrames_ = 0;
  // Input not yet released, one plane per channel (the sinc taps then run
  // over contiguous samples).
  std::vector<std::vector<float>> planes_;
  std::int64_t base_ = 0;
  std::int64_t produced_ = 0;
  double readPosition_ = 0.0;
  double expected_ = 0.0;
  std::deque<Segment> segments_;
  std::vector<float> tail_;
  double tempo_ = 1.0;
  double pitchRatio_ = 1.0;
  std::vector<float> table_;  // 64 phase rows of 64 taps
  // The offset search's work lists, kept so a search allocates nothing.
  struct SearchPoint {
    std::int64_t whole;
    double fraction;
    const float* taps;
  };
  mutable std::vector<SearchPoint> searchPoints_;
  mutable std::vector<std::size_t> searchWholes_;
  mutable std::vector<const float*> searchTaps_;
  mutable std::vector<double> searchRefs_;
  mutable std::vector<std::size_t> runStarts_;
  mutable std::vector<const float*> runTaps_;
  std::vector<double> runPairs_;
};

}  // namespace zarn::dsp
