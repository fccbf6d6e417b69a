#include "audio_processing_chain.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "beat_tracker.h"
#include "flush_to_zero.h"
#include "route_meters.h"
#include "signals.h"

namespace zarn::dsp {
namespace {

std::vector<float> runChain(AudioProcessingChain& chain, const std::vector<float>& in, std::size_t block,
                            bool flush = true) {
  std::vector<float> all, out;
  for (std::size_t at = 0; at < in.size(); at += block) {
    chain.processBlock(in.data() + at, std::min(block, in.size() - at), out);
    all.insert(all.end(), out.begin(), out.end());
  }
  if (flush) {
    chain.flush(out);
    all.insert(all.end(), out.begin(), out.end());
  }
  return all;
}

TEST(AudioProcessingChain, FlatChainIsTheInputWithMakeUpAndPeaksHeldAt098) {
  AudioProcessingChain chain;
  chain.configureFormat(48000, 2);
  const auto quiet = testing::noise(0.3, 48000 * 2, 5);
  const auto out = runChain(chain, quiet, 1920);
  ASSERT_EQ(out.size(), quiet.size());
  for (std::size_t i = 0; i < quiet.size(); ++i) {
    ASSERT_NEAR(out[i], quiet[i] * kMakeUpGain, 1e-6) << i;
  }
  AudioProcessingChain loud;
  loud.configureFormat(48000, 2);
  const auto out2 = runChain(loud, testing::sine(200, 0.9, 48000, 48000, 2), 1920);
  double peak = 0;
  for (float x : out2) peak = std::max(peak, double(std::fabs(x)));
  EXPECT_LE(peak, 0.98 + 1e-6);
  EXPECT_GT(peak, 0.97);
}

TEST(AudioProcessingChain, RefusesBadFormatsAndIncompleteFrames) {
  AudioProcessingChain chain;
  std::vector<float> out;
  const float seven[7] = {};
  EXPECT_THROW(chain.processBlock(seven, 6, out), AudioChainError);  // not configured
  for (auto [rate, channels] : {std::pair{7999u, 2u}, std::pair{384001u, 2u}, std::pair{48000u, 0u},
                                std::pair{48000u, 17u}}) {
    try {
      chain.configureFormat(rate, channels);
      ADD_FAILURE() << rate << "/" << channels;
    } catch (const AudioChainError& e) {
      EXPECT_STREQ(e.what(), "Unsupported PCM format");
    }
  }
  chain.configureFormat(44100, 2);
  try {
    chain.processBlock(seven, 7, out);
    ADD_FAILURE();
  } catch (const AudioChainError& e) {
    EXPECT_STREQ(e.what(), "Incomplete PCM frame");
  }
}

TEST(AudioProcessingChain, OutputCountFollowsTempoAndBufferedFramesTrackTheDebt) {
  AudioProcessingChain chain;
  chain.configureFormat(48000, 1);
  EXPECT_EQ(chain.initialLatencyFrames(), 2114u);
  chain.applyControl(1.5, 0, BandGains{});
  std::vector<float> out;
  const auto in = testing::sine(440, 0.3, 48000, 4800);
  chain.processBlock(in.data(), in.size(), out);
  EXPECT_EQ(chain.bufferedFrames(), 3200u - out.size());
  const auto all = runChain(chain, testing::sine(440, 0.3, 48000, 43200), 4800);
  EXPECT_EQ(out.size() + all.size(), 32000u);
  EXPECT_EQ(chain.bufferedFrames(), 0u);
}

TEST(AudioProcessingChain, ReverbRingsOutAtTheEndAndChorusAloneAddsNothing) {
  AudioEffectSettings reverb;
  reverb.reverbMix = 0.2;
  AudioEffectSettings chorus;
  chorus.chorusMix = 0.2;
  const auto in = testing::noise(0.3, 9600, 9);
  for (auto [settings, expectTail] : {std::pair{reverb, true}, std::pair{chorus, false}}) {
    AudioProcessingChain chain;
    chain.configureFormat(48000, 1);
    chain.applyEffects(settings);
    const auto out = runChain(chain, in, 960);
    if (expectTail) {
      EXPECT_GT(out.size(), in.size());
      EXPECT_LE(out.size(), in.size() + 48000 * 1400 / 1000);
      EXPECT_GE(std::fabs(out.back()), 0.0005f);
    } else {
      EXPECT_EQ(out.size(), in.size());
    }
  }
}

TEST(AudioProcessingChain, SwitchingEchoOffGlidesTheMixDown) {
  AudioProcessingChain chain;
  chain.configureFormat(48000, 1);
  AudioEffectSettings echo;
  echo.echoMix = 0.28;
  echo.echoDelayMilliseconds = 40;
  chain.applyEffects(echo);
  std::vector<float> out;
  const auto in = testing::noise(0.2, 48000, 2);
  chain.processBlock(in.data(), in.size(), out);
  chain.applyEffects(AudioEffectSettings{});
  // A click would be an instant change; the mix falls with a 20 ms constant.
  const auto silence = std::vector<float>(48000, 0.0f);
  chain.processBlock(silence.data(), silence.size(), out);
  const double first = testing::rms(out.data(), 480), later = testing::rms(out.data() + 9600, 480);
  EXPECT_GT(first, 0.0);
  EXPECT_LT(later, first * 0.1);
}

// The effects' clip passes the signal to 0.8 and bends it monotonically
// above, so an overshoot after mixing is never thrown back down.
TEST(AudioProcessingChain, EffectsClipIsAMonotonicKnee) {
  AudioProcessingChain chain;
  chain.configureFormat(48000, 1);
  AudioEffectSettings chorus;
  chorus.chorusMix = 0.2;
  chain.applyEffects(chorus);
  // A slow ramp past full scale: output must never decrease while the input rises.
  std::vector<float> ramp(48000);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(std::min(1.0, i / 24000.0));
  std::vector<float> out;
  chain.processBlock(ramp.data(), ramp.size(), out);
  for (std::size_t i = 1; i < out.size(); ++i) ASSERT_GE(out[i] + 1e-6f, out[i - 1]) << i;
}

TEST(AudioProcessingChain, BoostedBandsDoNotClipBeforeTheLimiter) {
  AudioProcessingChain chain;
  chain.configureFormat(48000, 1);
  BandGains gains{};
  gains[3] = 12.0;
  chain.applyControl(1.0, 0, gains);
  // 0.4 x 4 would be 1.6 inside the band: clipped there, the third
  // harmonic would stand about 15 dB below the tone.
  const auto out = runChain(chain, testing::sine(125, 0.4, 48000, 96000), 960, false);
  std::vector<double> settled(out.end() - 24000, out.end());
  const double fundamental = goertzelLevel(settled.data(), settled.size(), 125, 48000);
  const double third = goertzelLevel(settled.data(), settled.size(), 375, 48000);
  EXPECT_GT((fundamental - third) * 72.0, 30.0);
  double peak = 0;
  for (double x : settled) peak = std::max(peak, std::fabs(x));
  EXPECT_NEAR(peak, 0.98, 0.005);
}

// After loud input the echo and reverb tails decay towards denormals; with
// them flushed, the silence that follows costs no more than the music.
TEST(AudioProcessingChain, SilenceAfterLoudInputIsNoSlower) {
  std::thread worker([] {
    enableFlushToZero();
    AudioProcessingChain chain;
    chain.configureFormat(48000, 2);
    AudioEffectSettings effects;
    effects.echoMix = 0.28;
    effects.reverbMix = 0.22;
    effects.chorusMix = 0.2;
    chain.applyEffects(effects);
    std::vector<float> out;
    const auto timeOf = [&](const std::vector<float>& block, int repeats) {
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < repeats; ++i) chain.processBlock(block.data(), block.size(), out);
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    const auto loud = testing::noise(0.9, 960 * 2, 4);
    const std::vector<float> silence(960 * 2, 0.0f);
    const double music = timeOf(loud, 150);
    timeOf(silence, 250);  // five seconds: the tails are far below denormal range
    const double quiet = timeOf(silence, 150);
    EXPECT_LT(quiet, music * 1.5) << music << " " << quiet;
  });
  worker.join();
}

// Outside reference: aubio finds the same 120 beats per minute in a click
// track played through the chain as the route's beat tracker does.
TEST(AudioProcessingChain, AubioAndTheBeatTrackerAgreeOn120) {
  if (testing::run("aubio --help") > 256) GTEST_SKIP() << "aubio is not installed";
  // A fading 60 Hz kick on every beat over a quiet drone: aubio's tempo
  // estimate needs a musical signal, the route's tracker the low band.
  std::vector<float> clicks(48000 * 12);
  for (std::size_t i = 0; i < clicks.size(); ++i) {
    const std::size_t inBeat = i % 24000;
    const double kick = inBeat < 3840 ? 0.8 * (1.0 - inBeat / 3840.0) * std::sin(2 * M_PI * 60 * inBeat / 48000.0) : 0;
    clicks[i] = static_cast<float>(kick + 0.1 * std::sin(2 * M_PI * 220 * i / 48000.0));
  }
  AudioProcessingChain chain;
  chain.configureFormat(48000, 1);
  BeatTracker tracker;
  std::vector<float> all, out;
  for (std::size_t at = 0; at < clicks.size(); at += 960) {
    chain.processBlock(clicks.data() + at, std::min<std::size_t>(960, clicks.size() - at), out);
    tracker.feed(out.data(), out.size(), 48000, 1);
    all.insert(all.end(), out.begin(), out.end());
  }
  EXPECT_NEAR(tracker.bpm(), 120.0, 0.5);
  testing::TemporaryFolder folder;
  testing::writeWav(folder.path() / "clicks.wav", all, 48000, 1);
  const std::string answer = testing::capture("aubio tempo -i '" + (folder.path() / "clicks.wav").string() + "'");
  const double bpm = std::atof(answer.c_str());
  EXPECT_NEAR(bpm, 120.0, 1.0) << answer;
}

}  // namespace
}  // namespace zarn::dsp
