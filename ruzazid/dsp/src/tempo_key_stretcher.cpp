/*
 * Input is split into one plane per channel, and output is built from it grain by grain. For each
 * grain the search compares the samples saved after the previous grain with candidate starts
 * around the read position. The winner is read at a step of the pitch ratio, its head is faded in
 * over that saved tail, and its own continuation becomes the next tail. Frame numbers run from the
 * last reset, so a plane index is a frame number minus base_. A format must be set before any
 * output appears. The const readers write shared scratch lists, so one instance serves one thread
 * at a time.
 */
#include "tempo_key_stretcher.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace zarn::dsp {
namespace {

constexpr int kTaps = 64;
constexpr int kPhases = 64;

inline float clampUnit(float x) { return x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x); }

}  // namespace

// 64 products summed in eight fixed lanes: the order never changes, and the
// lanes fit vector registers (AVX2 where the processor has it).
__attribute__((target_clones("avx2", "default"), noinline)) double dot64(const float* x, const float* taps) {
  // Lane j sums taps j, j + 8, j + 16 and so on in float; only the final fold widens to double.
  // Changing the lane count or the fold order changes the rounding, and the single and paired
  // paths would no longer agree.
  float lanes[8] = {};
  for (int k = 0; k < kTaps; k += 8) {
    for (int j = 0; j < 8; ++j) lanes[j] += x[k + j] * taps[k + j];
  }
  return ((double(lanes[0]) + lanes[4]) + (double(lanes[1]) + lanes[5])) +
         ((double(lanes[2]) + lanes[6]) + (double(lanes[3]) + lanes[7]));
}

// The lanes of `dot64` folded to its double sum, in its order.
#define ZARN_FOLD_LANES(lanes)                                               \
  (((double((lanes)[0]) + (lanes)[4]) + (double((lanes)[1]) + (lanes)[5])) + \
   ((double((lanes)[2]) + (lanes)[6]) + (double((lanes)[3]) + (lanes)[7])))

// Eight float lanes; only ever a local of the functions below, never passed
// or returned, so no call depends on the vector ABI.
using FloatLanes = float __attribute__((vector_size(32)));

// Two channels read at the same frames with the same taps, for a run of
// frames each with its own start and taps: for each the sum `dot64` gives,
// lane by lane in the same order, sharing the tap loads.
__attribute__((target_clones("avx2", "default"), noinline)) void dot64PairRun(const float* left, const float* right,
                                                                             const std::size_t* starts,
                                                                             const float* const* taps,
                                                                             std::size_t count, double* sums) {
  for (std::size_t n = 0; n < count; ++n) {
    FloatLanes l = {}, r = {};
    // Nothing is bounds-checked here: the caller guarantees 64 readable samples from each start in
    // both planes.
    const float* x = left + starts[n];
    const float* y = right + starts[n];
    const float* row = taps[n];
    for (int k = 0; k < kTaps; k += 8) {
      FloatLanes t, a, b;
      // Copying instead of casting the pointer allows any alignment, which is needed because a
      // window may start at any frame.
      std::memcpy(&t, row + k, sizeof t);
      std::memcpy(&a, x + k, sizeof a);
      std::memcpy(&b, y + k, sizeof b);
      l += a * t;
      r += b * t;
    }
    sums[n * 2] = ZARN_FOLD_LANES(l);
    sums[n * 2 + 1] = ZARN_FOLD_LANES(r);
  }
}

// The offset search of a stereo stream for a batch of candidates that read
// whole windows inside the planes: candidate j reads point p at plane index
// starts[j] + wholes[p] with the taps of that point. For each candidate the
// correlation sums come out exactly as one point after the other with
// `dot64PairRun`; the candidates run side by side.
constexpr int kSearchBatch = 4;

__attribute__((target_clones("avx2", "default"), noinline)) void correlateCandidates(
    const float* left, const float* right, const std::size_t* starts, const std::size_t* wholes,
    const float* const* taps, const double* refs, std::size_t points, double* energies, double* products) {
  // starts, energies and products each hold kSearchBatch entries, and refs holds a left and right
  // value per point. The taps are loaded once per step and shared by the four candidates.
  double cc[kSearchBatch] = {}, cr[kSearchBatch] = {};
  for (std::size_t p = 0; p < points; ++p) {
    FloatLanes l[kSearchBatch] = {}, r[kSearchBatch] = {};
    const float* row = taps[p];
    for (int k = 0; k < kTaps; k += 8) {
      FloatLanes t;
      std::memcpy(&t, row + k, sizeof t);
      for (int j = 0; j < kSearchBatch; ++j) {
        const std::size_t at = starts[j] + wholes[p] + static_cast<std::size_t>(k);
        FloatLanes a, b;
        std::memcpy(&a, left + at, sizeof a);
        std::memcpy(&b, right + at, sizeof b);
        l[j] += a * t;
        r[j] += b * t;
      }
    }
    const double refLeft = refs[p * 2], refRight = refs[p * 2 + 1];
    for (int j = 0; j < kSearchBatch; ++j) {
      const double a = ZARN_FOLD_LANES(l[j]), b = ZARN_FOLD_LANES(r[j]);
      // Left is added before right, point by point, as in the one-candidate loop of
      // findBestOffset. Another order could round differently and let the choice of path alter the
      // winner.
      cc[j] += a * a;
      cr[j] += a * refLeft;
      cc[j] += b * b;
      cr[j] += b * refRight;
    }
  }
  for (int j = 0; j < kSearchBatch; ++j) energies[j] = cc[j], products[j] = cr[j];
}

// One plane exists from the start, because end() reads planes_[0] even before a format is set.
TempoKeyStretcher::TempoKeyStretcher() : planes_(1) {}

void TempoKeyStretcher::sincPairAt(std::int64_t i, const float* taps, double* sums) const {
  // Every plane holds the same frames.
  const std::int64_t last = base_ + static_cast<std::int64_t>(planes_[0].size());
  // The window covers frames i - 31 to i + 32, and last is exclusive, hence i + 33. With base_ 0
  // and 100 frames held, i may run from 31 to 67.
  if (i - 31 >= base_ && i + 33 <= last) {
    const std::size_t at = static_cast<std::size_t>(i - 31 - base_);
    dot64PairRun(planes_[0].data(), planes_[1].data(), &at, &taps, 1, sums);
    return;
  }
  sums[0] = sincAt(i, taps, 0);
  sums[1] = sincAt(i, taps, 1);
}

void TempoKeyStretcher::samplePairAt(double position, double* samples) const {
  // The table is built only for ratios above 1, so lower ratios must take the interpolating path
  // in sampleAt.
  if (pitchRatio_ <= 1.0) {
    samples[0] = sampleAt(position, 0);
    samples[1] = sampleAt(position, 1);
    return;
  }
  // Truncation equals floor only from zero upwards; a negative position needs the real floor to
  // keep the fraction from going negative. A fraction of 0.5 then selects phase row 32.
  const double whole = position >= 0.0 ? static_cast<double>(static_cast<std::int64_t>(position)) : std::floor(position);
  const double fraction = position - whole;
  sincPairAt(static_cast<std::int64_t>(whole), table_.data() + static_cast<int>(fraction * kPhases) * kTaps, samples);
}

void TempoKeyStretcher::samplePairRun(std::int64_t start, std::int64_t from, std::int64_t count, double* pairs) const {
  bool batched = pitchRatio_ > 1.0;
  if (batched) {
    runStarts_.resize(static_cast<std::size_t>(count));
    runTaps_.resize(static_cast<std::size_t>(count));
    const std::int64_t last = end();
    // One window reaching outside the held frames ends the batch, and the whole run is then read
    // frame by frame below.
    for (std::int64_t n = 0; n < count && batched; ++n) {
      // As samplePairAt reads the position.
      const double at = static_cast<double>(from + n) * pitchRatio_ + static_cast<double>(start);
      const double whole = at >= 0.0 ? static_cast<double>(static_cast<std::int64_t>(at)) : std::floor(at);
      const double fraction = at - whole;
      const auto i = static_cast<std::int64_t>(whole);
      batched = i - 31 >= base_ && i + 33 <= last;
      // For a window before base_ this cast wraps to a huge index, but batched is already false
      // then and the entry is not read.
      runStarts_[static_cast<std::size_t>(n)] = static_cast<std::size_t>(i - 31 - base_);
      runTaps_[static_cast<std::size_t>(n)] = table_.data() + static_cast<int>(fraction * kPhases) * kTaps;
    }
  }
  if (batched) {
    dot64PairRun(planes_[0].data(), planes_[1].data(), runStarts_.data(), runTaps_.data(),
                 static_cast<std::size_t>(count), pairs);
    return;
  }
  for (std::int64_t n = 0; n < count; ++n) {
    samplePairAt(static_cast<double>(from + n) * pitchRatio_ + static_cast<double>(start), pairs + n * 2);
  }
}

void TempoKeyStretcher::setFormat(std::uint32_t sampleRate, std::uint32_t channels) {
  // Zero channels count as one, which keeps the division in process valid. Held input is dropped
  // with the old planes, while positions, tail_ and segments_ are left for reset to clear.
  sampleRate_ = sampleRate;
  channels_ = std::max<std::uint32_t>(channels, 1);
  planes_.assign(channels_, {});
  // Grains last 24 ms, overlaps 12 ms and the search reaches 8 ms, rounded down: 48000 Hz gives
  // 1152, 576 and 384 frames, and 44100 Hz gives 1058, 529 and 352.
  windowFrames_ = sampleRate * 24 / 1000;
  overlapFrames_ = sampleRate * 24 / 2000;
  searchFrames_ = sampleRate * 8 / 1000;
}

void TempoKeyStretcher::setPitchRatio(double ratio) {
  if (ratio == pitchRatio_) return;
  pitchRatio_ = ratio;
  if (ratio > 1.0) buildTable();
}

void TempoKeyStretcher::buildTable() {
  table_.assign(kPhases * kTaps, 0.0f);
  // Reading with a step above 1 would fold high frequencies back into the audible range, so the
  // cutoff falls as the ratio rises: a ratio of 2 gives 0.47 of the input's Nyquist frequency.
  const double cutoff = 0.94 / pitchRatio_;
  for (int r = 0; r < kPhases; ++r) {
    double taps[kTaps];
    double sum = 0.0;
    for (int b = -31; b <= 32; ++b) {
      // Row r serves a read position r/64 past whole frame i, so t is the distance from that
      // position to frame i + b. At t = 0 the quotient would be 0/0, and its limit, the cutoff, is
      // used instead.
      const double t = b - r / 64.0;
      const double sinc = t == 0.0 ? cutoff : std::sin(std::numbers::pi * t * cutoff) / (std::numbers::pi * t);
      const double window =
          0.42 + 0.5 * std::cos(std::numbers::pi * t / 32.0) + 0.08 * std::cos(2.0 * std::numbers::pi * t / 32.0);
      taps[b + 31] = sinc * window;
      sum += taps[b + 31];
    }
    // Dividing by the row's own sum gives every phase unity gain for a constant signal; otherwise
    // the level would ripple as the fraction moves from row to row.
    for (int k = 0; k < kTaps; ++k) table_[r * kTaps + k] = static_cast<float>(taps[k] / sum);
  }
}

std::uint64_t TempoKeyStretcher::initialLatencyFrames() const {
  if (sampleRate_ == 0) return 0;
  // These are the same terms as the lookahead in process and must change with it. At 48000 Hz and
  // ratio 1: 1728 + 2 + 384 = 2114 frames.
  const double span = std::ceil((windowFrames_ + overlapFrames_) * pitchRatio_);
  return static_cast<std::uint64_t>(span) + (pitchRatio_ > 1.0 ? 34 : 2) + searchFrames_;
}

void TempoKeyStretcher::reset() {
  // The planes are emptied but not removed, so their number still matches channels_. Format,
  // tempo, pitch ratio and table survive.
  for (std::vector<float>& plane : planes_) plane.clear();
  tail_.clear();
  segments_.clear();
  base_ = 0;
  produced_ = 0;
  readPosition_ = 0.0;
  expected_ = 0.0;
}

double TempoKeyStretcher::sincAt(std::int64_t i, const float* taps, std::uint32_t channel) const {
  const std::vector<float>& plane = planes_[channel];
  const std::int64_t last = base_ + static_cast<std::int64_t>(plane.size());
  if (i - 31 >= base_ && i + 33 <= last) return dot64(plane.data() + (i - 31 - base_), taps);
  // Near either end only the held frames are summed, so absent ones count as silence. The index k
  // - i + 31 keeps each frame on its own tap, and a window wholly outside gives 0.
  const std::int64_t first = std::max(i - 31, base_);
  const std::int64_t stop = std::min(i + 33, last);
  double sum = 0.0;
  for (std::int64_t k = first; k < stop; ++k) sum += static_cast<double>(plane[k - base_]) * taps[k - i + 31];
  return sum;
}

double TempoKeyStretcher::sampleAt(double position, std::uint32_t channel) const {
  // Positions are almost always at or after the start: truncation there.
  const double whole = position >= 0.0 ? static_cast<double>(static_cast<std::int64_t>(position)) : std::floor(position);
  const auto i = static_cast<std::int64_t>(whole);
  const double fraction = position - whole;
  if (pitchRatio_ <= 1.0) {
    const std::vector<float>& plane = planes_[channel];
    const std::int64_t last = base_ + static_cast<std::int64_t>(plane.size());
    // Outside the held input the result is silence, and the last frame interpolates towards 0.
    // Between 0.2 and 0.6 a fraction of 0.25 gives 0.3.
    if (i < base_ || i >= last) return 0.0;
    const double a = plane[i - base_];
    const double b = i + 1 < last ? plane[i + 1 - base_] : 0.0;
    return a + fraction * (b - a);
  }
  return sincAt(i, table_.data() + static_cast<int>(fraction * kPhases) * kTaps, channel);
}

std::int64_t TempoKeyStretcher::findBestOffset(std::int64_t nominal, std::int64_t) const {
  // Without a tail, as after a reset, there is nothing to match, so the grain starts at the
  // nominal position.
  if (tail_.empty()) return nominal;
  // The search is coarse in both offsets and compared points. At 48000 Hz the step is 9 and the
  // radius 9 x 42 = 378. Keeping the radius a multiple of the step makes offset 0 one of the
  // candidates.
  const std::int64_t step = std::max<std::int64_t>(1, windowFrames_ / 128);
  const std::int64_t radius = step * (searchFrames_ / step);
  // An offset of the full search range costs 0.015 of correlation, so a distant start wins only
  // when it matches clearly better.
  const double penalty = 0.015 / std::max<std::uint32_t>(searchFrames_, 1);
  // The fraction of v x ratio + m does not depend on the whole m: every
  // candidate reads frame m + whole(v) with the same phase row.
  using Point = SearchPoint;
  std::vector<Point>& points = searchPoints_;
  points.clear();
  for (std::int64_t v = 0; v < overlapFrames_; v += step) {
    const double at = static_cast<double>(v) * pitchRatio_;
    const double whole = std::floor(at);
    const double fraction = at - whole;
    // A null taps pointer tells the scoring loop to interpolate linearly.
    const float* taps = pitchRatio_ > 1.0 ? table_.data() + static_cast<int>(fraction * kPhases) * kTaps : nullptr;
    points.push_back({static_cast<std::int64_t>(whole), fraction, taps});
  }
  const bool stereo = channels_ == 2;
  // The reference energy is the same for every candidate.
  double rr = 0.0;
  for (std::size_t v = 0; v < points.size() * static_cast<std::size_t>(step); v += static_cast<std::size_t>(step)) {
    for (std::uint32_t c = 0; c < channels_; ++c) {
      const double ref = tail_[v * channels_ + c];
      rr += ref * ref;
    }
  }
  const auto scoreOf = [&](double cc, double cr, std::int64_t g) {
    // This is the normalised correlation, independent of loudness, less the distance cost. The
    // tiny constant avoids 0/0 in silence, where only the distance cost remains and the nominal
    // start wins.
    return cr / std::sqrt(cc * rr + 1e-20) - static_cast<double>(std::llabs(g)) * penalty;
  };

  // A stereo stream read through the sinc taps: candidates whose every
  // window lies inside the planes go to the batched correlation.
  const bool batched = stereo && pitchRatio_ > 1.0 && !points.empty();
  if (batched) {
    searchWholes_.clear();
    searchTaps_.clear();
    searchRefs_.clear();
    std::size_t v = 0;
    for (const Point& point : points) {
      searchWholes_.push_back(static_cast<std::size_t>(point.whole));
      searchTaps_.push_back(point.taps);
      searchRefs_.push_back(tail_[v * 2]);
      searchRefs_.push_back(tail_[v * 2 + 1]);
      v += static_cast<std::size_t>(step);
    }
  }
  const std::int64_t last = end();
  const auto inside = [&](std::int64_t m) {
    // The whole parts never decrease from point to point, so checking the first and last covers
    // those between. points must not be empty, which batched ensures.
    return m + points.front().whole - 31 >= base_ && m + points.back().whole + 33 <= last;
  };

  // Correlation stays near -1 or above and the penalty is at most 0.015, so the first finite score
  // replaces this. If every candidate is skipped, nominal stands.
  double bestScore = -2.0;
  std::int64_t best = nominal;
  for (std::int64_t g = -radius; g <= radius; g += step) {
    const std::int64_t m = nominal + g;
    // Frames before base_ have been released.
    if (m < base_) continue;
    // All four candidates must lie within the radius and inside the planes; testing the outer two
    // is enough. Otherwise this candidate is scored alone and the next one tries again.
    if (batched && g + (kSearchBatch - 1) * step <= radius && inside(m) && inside(m + (kSearchBatch - 1) * step)) {
      std::size_t starts[kSearchBatch];
      for (int j = 0; j < kSearchBatch; ++j) starts[j] = static_cast<std::size_t>(m + j * step - 31 - base_);
      double cc[kSearchBatch], cr[kSearchBatch];
      correlateCandidates(planes_[0].data(), planes_[1].data(), starts, searchWholes_.data(), searchTaps_.data(),
                          searchRefs_.data(), points.size(), cc, cr);
      for (int j = 0; j < kSearchBatch; ++j) {
        const double score = scoreOf(cc[j], cr[j], g + j * step);
        if (score > bestScore) {
          bestScore = score;
          best = m + j * step;
        }
      }
      // The loop header adds the fourth step.
      g += (kSearchBatch - 1) * step;
      continue;
    }
    double cc = 0.0, cr = 0.0;
    std::size_t v = 0;
    for (const Point& point : points) {
      if (stereo && point.taps != nullptr) {
        double pair[2];
        sincPairAt(m + point.whole, point.taps, pair);
        for (std::uint32_t c = 0; c < 2; ++c) {
          const double ref = tail_[v * 2 + c];
          cc += pair[c] * pair[c];
          cr += pair[c] * ref;
        }
        v += static_cast<std::size_t>(step);
        continue;
      }
      for (std::uint32_t c = 0; c < channels_; ++c) {
        const double cand = point.taps != nullptr ? sincAt(m + point.whole, point.taps, c)
                                                  : sampleAt(static_cast<double>(m + point.whole) + point.fraction, c);
        const double ref = tail_[v * channels_ + c];
        cc += cand * cand;
        cr += cand * ref;
      }
      v += static_cast<std::size_t>(step);
    }
    const double score = scoreOf(cc, cr, g);
    if (score > bestScore) {
      bestScore = score;
      best = m;
    }
  }
  return best;
}

void TempoKeyStretcher::process(const float* input, std::size_t samples, bool flush, std::vector<float>& output) {
  output.clear();
  const std::size_t frames = samples / channels_;
  for (std::uint32_t c = 0; c < channels_; ++c) {
    std::vector<float>& plane = planes_[c];
    const std::size_t at = plane.size();
    plane.resize(at + frames);
    for (std::size_t f = 0; f < frames; ++f) plane[at + f] = input[f * channels_ + c];
  }
  if (frames > 0) {
    // expected_ counts the output owed since reset, with its fraction: 4800 frames at tempo 1.5
    // owe 3200. Each segment ends at such an output position, and input at an unchanged tempo
    // extends the last one.
    expected_ += static_cast<double>(frames) / tempo_;
    if (!segments_.empty() && segments_.back().tempo == tempo_) {
      segments_.back().end = expected_;
    } else {
      segments_.push_back({expected_, tempo_});
    }
  }
  // While streaming, only whole owed frames count. The flush rounds to nearest, so a sum that
  // drifted to 31999.9999 still delivers 32000.
  const auto target = static_cast<std::int64_t>(flush ? std::llround(expected_) : std::floor(expected_));
  const std::int64_t N = windowFrames_, L = overlapFrames_, S = searchFrames_;
  const double lookahead = (pitchRatio_ > 1.0 ? 34.0 : 2.0) + std::ceil(static_cast<double>(N + L) * pitchRatio_) + S;
  const std::int64_t last = end();
  // With a zero window each grain would be empty and the loop below would never advance.
  if (N == 0) return;

  while (produced_ < target) {
    // Streaming emits whole grains only, and only once the furthest candidate, its tail and the
    // filter reach are all held. A flush skips both tests, so its last grain may be shorter.
    if (!flush && (target - produced_ < N || lookahead + readPosition_ > static_cast<double>(last))) break;
    const std::int64_t start = findBestOffset(std::llround(readPosition_), last);
    const std::int64_t count = std::min(target - produced_, N);
    const bool crossfade = !tail_.empty();
    const std::size_t first = output.size();
    output.resize(first + static_cast<std::size_t>(count) * channels_);
    float* out = output.data() + first;
    if (channels_ == 2) {
      runPairs_.resize(static_cast<std::size_t>(count) * 2);
      samplePairRun(start, 0, count, runPairs_.data());
    }
    for (std::int64_t h = 0; h < count; ++h) {
      // With an overlap of 576 the weight runs from 1/577 to 576/577, so old and new both
      // contribute throughout the fade. The first grain has no tail and is used at full weight.
      const double weight = (h < L && crossfade) ? static_cast<double>(h + 1) / static_cast<double>(L + 1) : 1.0;
      const double at = static_cast<double>(h) * pitchRatio_ + static_cast<double>(start);
      for (std::uint32_t c = 0; c < channels_; ++c) {
        double s = channels_ == 2 ? runPairs_[static_cast<std::size_t>(h) * 2 + c] : sampleAt(at, c);
        if (weight != 1.0) {
          const double t = tail_[static_cast<std::size_t>(h) * channels_ + c];
          s = t + weight * (s - t);
        }
        *out++ = clampUnit(static_cast<float>(s));
      }
    }
    tail_.resize(static_cast<std::size_t>(L) * channels_);
    if (channels_ == 2) {
      runPairs_.resize(static_cast<std::size_t>(L) * 2);
      // The tail is what this grain would have played next, read from the same start. The next
      // search matches against it and the next fade begins from it.
      samplePairRun(start, N, L, runPairs_.data());
      for (std::size_t k = 0; k < static_cast<std::size_t>(L) * 2; ++k) tail_[k] = static_cast<float>(runPairs_[k]);
    }
    for (std::int64_t k = 0; channels_ != 2 && k < L; ++k) {
      const double at = static_cast<double>(N + k) * pitchRatio_ + static_cast<double>(start);
      for (std::uint32_t c = 0; c < channels_; ++c) {
        tail_[static_cast<std::size_t>(k) * channels_ + c] = static_cast<float>(sampleAt(at, c));
      }
    }
    // Output pays for input at the tempo in force when that input arrived.
    double paid = static_cast<double>(produced_);
    produced_ += count;
    // Each part of the grain advances the input by its own tempo: 1000 frames owed at tempo 1 and
    // 152 at 1.5 move it 1000 + 228 = 1228. The advance ignores the offset the search chose, so
    // offsets do not add up into drift.
    while (!segments_.empty() && segments_.front().end <= static_cast<double>(produced_)) {
      readPosition_ += (segments_.front().end - paid) * segments_.front().tempo;
      paid = segments_.front().end;
      segments_.pop_front();
    }
    if (!segments_.empty()) readPosition_ += (static_cast<double>(produced_) - paid) * segments_.front().tempo;
  }

  // The next search may go back S frames and the taps 31 more, so that much history stays. With a
  // read position of 5000 and S 384, frames from 4584 on are kept. The clamp covers a position
  // still near the start or, after a flush, past the end.
  const std::int64_t keep =
      std::clamp<std::int64_t>(static_cast<std::int64_t>(readPosition_) - S - 32, base_, end());
  if (keep > base_) {
    // All planes lose the same frames, and base_ moves by that amount so that frame numbers stay
    // valid.
    for (std::vector<float>& plane : planes_) plane.erase(plane.begin(), plane.begin() + (keep - base_));
    base_ = keep;
  }
}

}  // namespace zarn::dsp
