// The held peak and the 15-band spectral meter over a route's processed
// output. The caller owns the timing: it feeds every block, and once 50 ms
// have passed since its last publication it folds the peak and the
// spectrum and publishes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "band_table.h"

namespace zarn::dsp {

class RouteMeters {
 public:
  // Keeps the block's largest magnitude for the next publication.
  void accumulate(const float* samples, std::size_t count);
  // peak = max(peak x 0.7, block peak); the block peak starts again.
  void foldPeak();
  // Levels from the block's last 50 ms; false (nothing changed) when the
  // block holds no whole frame.
  bool updateSpectrum(const float* samples, std::size_t count, std::uint32_t rate, std::uint32_t channels);
  void clear();
  void clearLevels() { levels_.fill(0.0); }

  double peak() const { return peak_; }
  const BandLevels& levels() const { return levels_; }
  bool anyNonZero() const;

 private:
  double peak_ = 0.0;
  double blockPeak_ = 0.0;
  BandLevels levels_{};
  std::vector<double> mono_;
};

// A band's level 0..1 from a Goertzel pass at `frequency` over `mono`:
// -72 dB reads 0 and 0 dB reads 1.
double goertzelLevel(const double* mono, std::size_t count, double frequency, double rate);

}  // namespace zarn::dsp
