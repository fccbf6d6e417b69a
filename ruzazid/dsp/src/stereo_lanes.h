// Both channels of a stereo frame in one register pair: every lane meets
// exactly the scalar arithmetic, so vector and scalar paths agree bit for bit.
#pragma once

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zarn::dsp {

using Double2 = double __attribute__((vector_size(16)));

// Never given a NaN: where one could arise the caller tests first.
inline Double2 clampUnit2(Double2 x) {
  const Double2 low = {-1.0, -1.0}, high = {1.0, 1.0};
#if defined(__SSE2__)
  return _mm_min_pd(_mm_max_pd(x, low), high);
#else
  return x < low ? low : (x > high ? high : x);
#endif
}

inline Double2 loadPair(const double* x) {
  Double2 v;
  std::memcpy(&v, x, sizeof v);
  return v;
}

inline void storePair(double* x, Double2 v) { std::memcpy(x, &v, sizeof v); }

}  // namespace zarn::dsp
