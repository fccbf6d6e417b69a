/*
 * Runs tones and noise through the stretcher and checks how many samples come out, and whether
 * they keep or shift their pitch. The format is set first, then tempo or pitch ratio, then audio
 * goes in block by block. Because the stretcher holds input back, lengths are exact only after a
 * final process call with the flush flag. That call's output is added to the rest before counting.
 */
#include "tempo_key_stretcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "route_meters.h"
#include "signals.h"

namespace zarn::dsp {
namespace {

// The block size counts samples, not frames, so stereo callers double it. Each process call leaves
// only its own output in the buffer, which is why it is appended after every call.
std::vector<float> runThrough(TempoKeyStretcher& stretcher, const std::vector<float>& in, std::size_t block,
                              bool flush = true) {
  std::vector<float> all, out;
  for (std::size_t at = 0; at < in.size(); at += block) {
    const std::size_t n = std::min(block, in.size() - at);
    stretcher.process(in.data() + at, n, false, out);
    all.insert(all.end(), out.begin(), out.end());
  }
  if (flush) {
    stretcher.process(nullptr, 0, true, out);
    all.insert(all.end(), out.begin(), out.end());
  }
  return all;
}

TEST(TempoKeyStretcher, WindowsAndLatencyAt48k) {
  TempoKeyStretcher stretcher;
  EXPECT_EQ(stretcher.initialLatencyFrames(), 0u);
  stretcher.setFormat(48000, 2);
  // At 48 kHz the window is 24 ms, the overlap is half of it and the search range is 8 ms.
  EXPECT_EQ(stretcher.windowFrames(), 1152u);
  EXPECT_EQ(stretcher.overlapFrames(), 576u);
  EXPECT_EQ(stretcher.searchFrames(), 384u);
  EXPECT_EQ(stretcher.initialLatencyFrames(), 2114u);
  stretcher.setPitchRatio(std::pow(2.0, 1.0 / 12.0));
  // Raising the key by one semitone costs 135 more frames of latency than the unshifted 2114.
  EXPECT_EQ(stretcher.initialLatencyFrames(), 2249u);
}

TEST(TempoKeyStretcher, UnitTempoAndKeyReproduceTheInputSampleForSample) {
  TempoKeyStretcher stretcher;
  stretcher.setFormat(48000, 2);
  const auto in = testing::noise(0.5, 48000 * 2);
  const auto out = runThrough(stretcher, in, 2048 * 2);
  ASSERT_EQ(out.size(), in.size());
  // Exact equality at unit settings: the latency must not show up as leading silence, and no
  // cross-fade may alter a sample.
  for (std::size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], in[i]) << "sample " << i;
}

TEST(TempoKeyStretcher, OutputLengthFollowsTheTempo) {
  struct Row {
    double tempo;
    std::size_t inFrames, outFrames;
  };
  // After the flush the length is input frames divided by tempo, exactly: 48000 / 1.5 = 32000.
  for (const Row row : {Row{1.5, 48000, 32000}, Row{0.5, 24000, 48000}, Row{1.25, 50000, 40000}}) {
    TempoKeyStretcher stretcher;
    stretcher.setFormat(48000, 1);
    stretcher.setTempo(row.tempo);
    const auto out = runThrough(stretcher, testing::sine(440, 0.5, 48000, row.inFrames), 960);
    EXPECT_EQ(out.size(), row.outFrames) << row.tempo;
  }
}

TEST(TempoKeyStretcher, ATempoChangeDoesNotRewriteOutputOwedForEarlierInput) {
  TempoKeyStretcher stretcher;
  stretcher.setFormat(48000, 1);
  const auto in = testing::sine(440, 0.5, 48000, 48000);
  std::vector<float> out;
  std::size_t produced = 0;
  stretcher.process(in.data(), 24000, false, out);
  produced += out.size();
  // Part of the first half is still held inside when the tempo changes, and it must be paid out at
  // the old rate.
  stretcher.setTempo(0.5);
  stretcher.process(in.data() + 24000, 24000, false, out);
  produced += out.size();
  stretcher.process(nullptr, 0, true, out);
  produced += out.size();
  // The first 24000 frames are owed at tempo 1 and the second at 0.5, which doubles them. Applying
  // 0.5 to everything would give 96000 instead of 72000.
  EXPECT_EQ(produced, 24000u + 48000u);
}

// The strongest frequency of a mono signal within 15% of a guess.
double dominantFrequency(const std::vector<float>& x, std::size_t from, std::uint32_t rate, double guess) {
  std::vector<double> mono(x.begin() + from, x.end());
  double best = 0, bestLevel = -1;
  // Tries candidates in steps of 0.25 Hz, well inside the 0.5% tolerance of the caller, which is
  // about 1.6 Hz for the lowest key.
  for (double f = guess * 0.85; f < guess * 1.15; f += 0.25) {
    const double level = goertzelLevel(mono.data(), mono.size(), f, rate);
    if (level > bestLevel) bestLevel = level, best = f;
  }
  return best;
}

TEST(TempoKeyStretcher, KeyShiftsPitchWithoutChangingDuration) {
  for (int key : {-6, -2, 2, 6}) {
    TempoKeyStretcher stretcher;
    stretcher.setFormat(48000, 1);
    stretcher.setPitchRatio(std::pow(2.0, key / 12.0));
    const auto out = runThrough(stretcher, testing::sine(440, 0.5, 48000, 96000), 1024);
    EXPECT_EQ(out.size(), 96000u);
    const double wanted = 440 * std::pow(2.0, key / 12.0);
    // The first 0.2 seconds are skipped. For two semitones the search range still includes 440 Hz,
    // so an unshifted tone would be found there and fail.
    EXPECT_NEAR(dominantFrequency(out, 9600, 48000, wanted), wanted, wanted * 0.005) << key;
  }
}

TEST(TempoKeyStretcher, FlushPaysTheLastFractionAndReadsSilencePastTheEnd) {
  TempoKeyStretcher stretcher;
  stretcher.setFormat(44100, 1);
  stretcher.setTempo(1.5);
  std::vector<float> out;
  const auto in = testing::sine(300, 0.5, 44100, 1001);
  stretcher.process(in.data(), in.size(), false, out);
  // 1001 frames are too few for any output, so the whole result has to come from the flush.
  EXPECT_TRUE(out.empty());
  stretcher.process(nullptr, 0, true, out);
  EXPECT_EQ(out.size(), 667u);  // 1001 / 1.5 = 667.33
  // This also fails on NaN, since comparisons with it are false.
  for (float x : out) ASSERT_LE(std::fabs(x), 1.0f);
}

// Outside reference: aubio's pitch tracker hears the shifted key.
TEST(TempoKeyStretcher, AubioHearsTwoSemitonesUp) {
  // The raw status is tested, so an exit code of 1 (256) after printing help still counts as
  // installed. A shell that cannot find the command reports 127, which is 32512.
  if (testing::run("aubiopitch --help") > 256) GTEST_SKIP() << "aubio is not installed";
  testing::TemporaryFolder folder;
  TempoKeyStretcher stretcher;
  stretcher.setFormat(44100, 1);
  stretcher.setPitchRatio(std::pow(2.0, 2.0 / 12.0));
  const auto out = runThrough(stretcher, testing::sine(330, 0.5, 44100, 88200), 1024);
  testing::writeWav(folder.path() / "up.wav", out, 44100, 1);
  const std::string listing = testing::capture("aubiopitch -u hertz -i '" + (folder.path() / "up.wav").string() + "'");
  std::vector<double> pitches;
  std::istringstream lines(listing);
  double time, pitch;
  while (lines >> time >> pitch) {
    // Keeps the middle of the two-second tone, away from its edges, and drops frames where no
    // pitch was found, reported as 0.
    if (time > 0.2 && time < 1.8 && pitch > 0) pitches.push_back(pitch);
  }
  ASSERT_GT(pitches.size(), 20u) << listing.substr(0, 200);
  // The median ignores a few octave errors that would pull a mean away. The assertion before it
  // guarantees that the range is not empty.
  std::nth_element(pitches.begin(), pitches.begin() + pitches.size() / 2, pitches.end());
  const double median = pitches[pitches.size() / 2];
  // Measured in semitones: 330 Hz raised by two is about 370.4 Hz.
  EXPECT_NEAR(12.0 * std::log2(median / 330.0), 2.0, 0.1);
}

}  // namespace
}  // namespace zarn::dsp
