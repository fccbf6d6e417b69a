/*
 * Covers the spectrum levels and peak hold of the route meters, the beat tracker and the beat
 * envelope, using synthetic tones and clicks with results that can be worked out by hand. The
 * meters take peaks in two steps, accumulate and then foldPeak, while the tracker builds its tempo
 * up over successive feed calls and drops it on silence or on a malformed block.
 */
#include "route_meters.h"

#include <gtest/gtest.h>

#include <cmath>

#include "beat_tracker.h"
#include "signals.h"

namespace zarn::dsp {
namespace {

// Feeds mono audio in chunks of 1024 samples, with a shorter last one, the way a stream would
// arrive.
void feedInBlocks(BeatTracker& tracker, const std::vector<float>& samples, std::uint32_t rate) {
  for (std::size_t at = 0; at < samples.size(); at += 1024) {
    tracker.feed(samples.data() + at, std::min<std::size_t>(1024, samples.size() - at), rate, 1);
  }
}

TEST(RouteMeters, FullScaleSineAtABandReadsAbout0916) {
  // 2000 Hz at 48 kHz: 50 ms holds exactly 100 periods.
  const auto block = testing::sine(2000, 1.0, 48000, 4800, 2);
  RouteMeters meters;
  for (int i = 0; i < 40; ++i) meters.updateSpectrum(block.data(), block.size(), 48000, 2);
  // The level scale runs from -72 dB at 0 to 0 dB at 1. A power of 0.25 is -6.02 dB, and (-6.02 +
  // 72) / 72 = 0.916.
  EXPECT_NEAR(meters.levels()[9], (10 * std::log10(0.25) + 72) / 72, 1e-3);
  EXPECT_NEAR(meters.levels()[9], 0.916, 1e-3);
  EXPECT_LT(meters.levels()[0], 0.5);
}

TEST(RouteMeters, PeakHoldsAndDecays) {
  RouteMeters meters;
  const float loud[] = {0.5f, -0.9f};
  const float quiet[] = {0.1f, 0.0f};
  meters.accumulate(loud, 2);
  meters.foldPeak();
  EXPECT_DOUBLE_EQ(meters.peak(), 0.9f);
  meters.accumulate(quiet, 2);
  meters.foldPeak();
  // The new block's peak of 0.1 is below the decayed old one, 0.9 x 0.7 = 0.63, so the decayed
  // value stays.
  EXPECT_NEAR(meters.peak(), 0.9 * 0.7, 1e-6);
  // One sample is less than a single stereo frame, so the update is refused.
  EXPECT_FALSE(meters.updateSpectrum(quiet, 1, 48000, 2));
}

TEST(BeatTracker, ClickTrackAt120LocksAndReachesFullConfidence) {
  BeatTracker tracker;
  const auto clicks = testing::clickTrack(500, 1.1, 48000);  // beats at 0, 500, 1000 ms
  tracker.feed(clicks.data(), clicks.size(), 48000, 1);
  EXPECT_TRUE(tracker.locked());
  EXPECT_EQ(tracker.beatCount(), 3u);
  // Three beats are enough for a lock but not yet for a tempo.
  EXPECT_DOUBLE_EQ(tracker.bpm(), 0.0);
  const auto more = testing::clickTrack(500, 3.0, 48000);
  BeatTracker steady;
  feedInBlocks(steady, more, 48000);  // six beats, five intervals
  EXPECT_NEAR(steady.bpm(), 120.0, 0.5);
  EXPECT_DOUBLE_EQ(steady.confidence(), 1.0);
}

TEST(BeatTracker, ClicksCloserThan260MsCountEveryOther) {
  BeatTracker tracker;
  feedInBlocks(tracker, testing::clickTrack(250, 4.0, 48000), 48000);
  // A click 250 ms after a counted beat is ignored and the next, at 500 ms, counts, which gives
  // 60000 / 500 = 120.
  EXPECT_NEAR(tracker.bpm(), 120.0, 0.5);
}

TEST(BeatTracker, TwoSecondsOfSilenceLoseTheLock) {
  BeatTracker tracker;
  feedInBlocks(tracker, testing::clickTrack(500, 3.0, 48000), 48000);
  ASSERT_GT(tracker.bpm(), 0.0);
  // 96000 zeros are two seconds at 48 kHz.
  feedInBlocks(tracker, std::vector<float>(96000, 0.0f), 48000);
  EXPECT_FALSE(tracker.locked());
  EXPECT_EQ(tracker.bpm(), 0.0);
  EXPECT_EQ(tracker.confidence(), 0.0);
}

TEST(BeatTracker, UnusableBlocksReset) {
  BeatTracker tracker;
  const auto clicks = testing::clickTrack(500, 1.5, 48000);
  tracker.feed(clicks.data(), clicks.size(), 48000, 1);
  ASSERT_GT(tracker.beatCount(), 0u);
  // Three samples cannot be split into stereo frames, and such a block discards the beats found so
  // far.
  tracker.feed(clicks.data(), 3, 48000, 2);
  EXPECT_EQ(tracker.beatCount(), 0u);
}

TEST(BeatEnvelope, PeaksOnTheBeatAndNeedsConfidence) {
  EXPECT_EQ(beatEnvelopeAt(120, 0.6, 0, 0, 0), 0.0);
  EXPECT_DOUBLE_EQ(beatEnvelopeAt(120, 0.9, 0, 0, 0), 1.0);
  EXPECT_NEAR(beatEnvelopeAt(120, 0.9, 0, 0, 100), std::exp(-100.0 / 85.0), 1e-9);
  // At 120 bpm a beat lasts 500 ms, so 501 ms after the last one the envelope has ended. The next
  // line shows that a tempo of 220 gets no envelope even at high confidence.
  EXPECT_EQ(beatEnvelopeAt(120, 0.9, 0, 0, 501), 0.0);
  EXPECT_EQ(beatEnvelopeAt(220, 0.9, 0, 0, 0), 0.0);
}

}  // namespace
}  // namespace zarn::dsp
