/*
 * Checks the equaliser from outside: known signals go through configure and process, and the
 * output is compared with plain arithmetic, with sox or with other instances of the same class.
 * Filter state carries over between process calls, so gain readings skip the start of the signal,
 * and a configure on a running instance begins a ramp rather than a jump. A boost lowers the input
 * scale, which the gain readings have to allow for. The length given to process counts samples
 * over all channels, not frames.
 */
#include "processing_equalizer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "signals.h"

namespace zarn::dsp {
namespace {

using testing::noise;
using testing::sine;

// The other bands stay at 0 dB because the array is value-initialised, so a reading reflects this
// band alone.
BandGains gainsWith(std::size_t band, double db) {
  BandGains gains{};
  gains[band] = db;
  return gains;
}

// Steady-state gain of the equaliser at a frequency, measured on a sine.
double measuredGainDb(ProcessingEqualizer& eq, double frequency, std::uint32_t rate) {
  // One second of mono at amplitude 0.01. Even a 12 dB boost only brings it to about 0.04, so the
  // clamp at full scale cannot bend the reading.
  const auto in = sine(frequency, 0.01, rate, rate);
  std::vector<float> out(in.size());
  eq.process(in.data(), out.data(), in.size());
  // The first half second is left out of both sides so that the filter's start-up does not weigh
  // on the RMS ratio. At 48 kHz this drops 24000 of 48000 samples.
  const std::size_t skip = rate / 2;
  return 20.0 * std::log10(testing::rms(out.data() + skip, out.size() - skip) /
                           testing::rms(in.data() + skip, in.size() - skip));
}

TEST(ProcessingEqualizer, FlatPassesSamplesClampedAndWithoutNonFinite) {
  ProcessingEqualizer eq;
  eq.configure(48000, 1, BandGains{});
  EXPECT_FALSE(eq.active());
  const float in[] = {0.5f, -2.0f, NAN, INFINITY, 1.5f, -0.25f};
  float out[6];
  eq.process(in, out, 6);
  // Finite values beyond full scale are clamped to it, but NaN and infinity become 0, not 1. Exact
  // comparison is fine here since a flat equaliser does no filtering.
  const float expected[] = {0.5f, -1.0f, 0.0f, 0.0f, 1.0f, -0.25f};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], expected[i]) << i;
}

TEST(ProcessingEqualizer, GainsWithinAHundredthOfADecibelAreFlatAndBoostsAreCapped) {
  ProcessingEqualizer eq;
  eq.configure(48000, 1, gainsWith(5, 0.005));
  EXPECT_FALSE(eq.active());
  eq.configure(48000, 1, gainsWith(8, 20.0));
  EXPECT_TRUE(eq.active());
  // The requested 20 dB counts as 12, so the input is scaled by 10^(-12/20), about 0.251.
  EXPECT_NEAR(eq.inputScaleTarget(), std::pow(10.0, -12.0 / 20.0), 1e-12);
}

TEST(ProcessingEqualizer, BandCentreGainMatchesTheSetting) {
  struct Row {
    std::size_t band;
    double db;
  };
  // One moderate boost, one cut and one boost right at the cap.
  for (const Row row : {Row{8, 6.0}, Row{3, -9.0}, Row{12, 12.0}}) {
    ProcessingEqualizer eq;
    eq.configure(48000, 1, gainsWith(row.band, row.db));
    // Boosts are taken back at the input; the caller's make-up restores them.
    const double headroom = 20.0 * std::log10(eq.inputScaleTarget());
    // With 12 dB set, the input scale gives a headroom of -12 dB and the sine comes out at about 0
    // dB, so 0 - (-12) = 12. For the cut the headroom is 0 and the reading is used as it is.
    EXPECT_NEAR(measuredGainDb(eq, kBandFrequencies[row.band], 48000) - headroom, row.db, 0.05) << row.band;
  }
}

TEST(ProcessingEqualizer, ChangingOneBandRampsItOverTenMilliseconds) {
  ProcessingEqualizer eq;
  // The flat setting comes first so that the next configure is a change on a live instance, which
  // is what ramps.
  eq.configure(48000, 1, BandGains{});
  eq.configure(48000, 1, gainsWith(7, -12.0));
  // Attenuation only: no input scale. Within the first 10 ms the band is
  // on its way; after it the response is settled.
  const auto in = sine(800, 0.5, 48000, 4800);
  std::vector<float> out(in.size());
  // 240 samples are 5 ms, half of the ramp.
  eq.process(in.data(), out.data(), 240);
  // Samples 120 to 239 hold two whole periods of 800 Hz (60 samples each), so the RMS does not
  // depend on phase.
  const double early = testing::rms(out.data() + 120, 120) / testing::rms(in.data() + 120, 120);
  eq.process(in.data() + 240, out.data() + 240, in.size() - 240);
  const double late = testing::rms(out.data() + 2400, 2400) / testing::rms(in.data() + 2400, 2400);
  // Settled gain is about 0.25, so the early gain must still be above roughly 0.38. A jump
  // straight to the new setting would fail here.
  EXPECT_GT(early, late * 1.5);
  EXPECT_NEAR(20 * std::log10(late), -12.0, 0.2);
}

// Outside reference: sox's peaking equaliser with the same Q, on noise.
TEST(ProcessingEqualizer, AgreesWithSoxPeakingEqualiser) {
  if (testing::run("sox --version") != 0) GTEST_SKIP() << "sox is not installed";
  testing::TemporaryFolder folder;
  const auto in = noise(0.2, 48000, 3);
  testing::writeWav(folder.path() / "in.wav", in, 48000, 1);
  struct Row {
    std::size_t band;
    double db;
  };
  // Only cuts are compared. A boost would scale the input here, and sox's output would then differ
  // by that headroom.
  for (const Row row : {Row{9, -6.0}, Row{2, -10.0}, Row{13, -3.5}}) {
    const auto outPath = folder.path() / "out.wav";
    char command[512];
    // The -D option turns dithering off and the output is 32-bit float, so sox adds no noise or
    // rounding that would eat into the tolerance.
    std::snprintf(command, sizeof command, "sox -D '%s' -e floating-point -b 32 '%s' equalizer %g 1.2q %g",
                  (folder.path() / "in.wav").c_str(), outPath.c_str(), kBandFrequencies[row.band], row.db);
    ASSERT_EQ(testing::run(command), 0);
    const auto reference = testing::readWav(outPath);
    // Must stop the test on a mismatch: the loop below indexes reference by the input's length,
    // and readWav returns an empty vector when it finds no data chunk.
    ASSERT_EQ(reference.size(), in.size());
    ProcessingEqualizer eq;
    eq.configure(48000, 1, gainsWith(row.band, row.db));
    std::vector<float> out(in.size());
    eq.process(in.data(), out.data(), in.size());
    double worst = 0;
    // Compares from sample 0, so the start-up of the filter has to agree as well, not just its
    // settled response.
    for (std::size_t i = 0; i < in.size(); ++i) worst = std::max(worst, std::fabs(double(out[i]) - reference[i]));
    EXPECT_LT(worst, 1e-4) << "band " << row.band;
  }
}

TEST(ProcessingEqualizer, ABoostHasHeadroomInsteadOfClippingInsideTheBand) {
  ProcessingEqualizer eq;
  eq.configure(48000, 1, gainsWith(3, 12.0));
  const auto in = sine(125, 0.5, 48000, 48000);
  std::vector<float> out(in.size());
  eq.process(in.data(), out.data(), in.size());
  // 0.5 x 4 would be 2.0 without headroom: no sample may sit on full scale.
  double peak = 0;
  // Looks only at the second half, after the filter has settled.
  for (std::size_t i = 24000; i < out.size(); ++i) peak = std::max(peak, double(std::fabs(out[i])));
  EXPECT_LT(peak, 0.999);
  // The input scale of about 0.251 and the boost of about 3.98 cancel, which brings the sine back
  // to its own amplitude of 0.5.
  EXPECT_NEAR(peak, 0.5, 0.02);
}

// Channels processed together (the stereo pair and wider groups, bands two
// at a time) compute for each channel exactly what it computes alone, also
// across a gain change that ramps.
TEST(ProcessingEqualizer, ChannelsTogetherMatchEachChannelAlone) {
  BandGains all{}, four{};
  // Even bands get +12 dB and odd ones -12 dB, so no band is flat. The second set leaves gaps
  // between its active bands.
  for (std::size_t band = 0; band < kBandCount; ++band) all[band] = band % 2 ? -12.0 : 12.0;
  four[1] = 6.0, four[4] = -3.0, four[9] = 9.0, four[13] = -12.0;
  for (const std::uint32_t channels : {2u, 3u}) {
    for (const BandGains* gains : {&all, &four}) {
      const std::size_t frames = 4800;
      std::vector<std::vector<float>> sources;
      std::vector<float> interleaved(frames * channels);
      for (std::uint32_t c = 0; c < channels; ++c) {
        // A different seed per channel makes the channels differ, so samples that leak or swap
        // between them show up.
        sources.push_back(noise(0.5, frames, 11 + c));
        for (std::size_t f = 0; f < frames; ++f) interleaved[f * channels + c] = sources[c][f];
      }
      ProcessingEqualizer together;
      together.configure(48000, channels, *gains);
      std::vector<float> joined(interleaved.size());
      std::vector<ProcessingEqualizer> alone(channels);
      std::vector<std::vector<float>> separate(channels, std::vector<float>(frames));
      for (ProcessingEqualizer& eq : alone) eq.configure(48000, 1, *gains);
      // Blocks of 960 frames; the gains move halfway, so a ramp runs.
      for (std::size_t at = 0; at < frames; at += 960) {
        // Both sides change before the third block, at the same frame, so their ramps cover the
        // same samples. Band 4 moves from 12 to 4 dB in one set and from -3 to 4 dB in the other.
        if (at == 1920) {
          BandGains moved = *gains;
          moved[4] = 4.0;
          together.configure(48000, channels, moved);
          for (ProcessingEqualizer& eq : alone) eq.configure(48000, 1, moved);
        }
        together.process(interleaved.data() + at * channels, joined.data() + at * channels, 960 * channels);
        for (std::uint32_t c = 0; c < channels; ++c) {
          alone[c].process(sources[c].data() + at, separate[c].data() + at, 960);
        }
      }
      for (std::uint32_t c = 0; c < channels; ++c) {
        for (std::size_t f = 0; f < frames; ++f) {
          // Exact equality, with no tolerance: even a different order of floating-point operations
          // in the grouped path can fail this.
          ASSERT_EQ(joined[f * channels + c], separate[c][f]) << "channels " << channels << ", channel " << c
                                                               << ", frame " << f;
        }
      }
    }
  }
}

}  // namespace
}  // namespace zarn::dsp
