/*
 * Turns interleaved float PCM into processed output: equalizer, then time and pitch stretcher,
 * then echo, reverb and chorus, then make-up gain and a peak limiter. A format must be configured
 * before blocks are accepted, while tempo, key, gains and effects may be set earlier and are kept.
 * Filter states, delay lines and gliding mixes carry over between blocks, so a stream may be cut
 * into blocks of differing sizes. Two output clocks, one for frames expected from the stretcher
 * and one for frames already limited, line up gain changes with the audio they belong to. Flushing
 * drains the stretcher and lets the effects ring out.
 */
#include "audio_processing_chain.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "stereo_lanes.h"
#include "zarn/record_admission.h"

namespace zarn::dsp {
namespace {

// Comb lengths in frames at 44100 Hz, rescaled when a format is configured. They all differ, so
// the echoes of the eight combs do not fall on the same frames.
constexpr std::size_t kCombTuning[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr std::size_t kAllpassTuning[4] = {556, 441, 341, 225};
// A mix at or below this counts as off. The gliding mixes approach their targets exponentially, so
// a test against exactly zero could keep an effect running long after it has become inaudible.
constexpr double kActiveMix = 0.0001;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// A NaN fails both comparisons and comes back unchanged, which is why finiteUnit tests for
// finiteness before it clamps.
inline double clampUnit(double x) { return x < -1.0 ? -1.0 : (x > 1.0 ? 1.0 : x); }
inline double finiteUnit(double x) { return std::isfinite(x) ? clampUnit(x) : 0.0; }

// Passes the signal unchanged up to 0.8, then bends it smoothly (same slope
// at the knee, never falling) towards full scale, so an overshoot after
// mixing is rounded off instead of flipped back down.
inline double softClip(double y) {
  const double magnitude = std::fabs(y);
  if (magnitude <= 0.8) return y;
  // Dividing by 0.2 inside tanh and multiplying by 0.2 outside gives slope 1 at the knee and a
  // limit of 1.0. An input of 1.0 gives 0.8 + 0.2 * tanh(1), about 0.952.
  const double bent = 0.8 + 0.2 * std::tanh((magnitude - 0.8) / 0.2);
  return y < 0 ? -bent : bent;
}

// Describes a block of 4-byte samples and leaves the verdict to the admission library. The byte
// count is derived from the same three numbers, so it cannot disagree with them; a frame count of
// 1 tests the format alone.
bool formatAdmitted(std::uint64_t rate, std::uint64_t channels, std::uint64_t frames) {
  PcmGeometry geometry{};
  geometry.sampleRate = rate;
  geometry.channels = channels;
  geometry.bytesPerSample = 4;
  geometry.frameCount = frames;
  geometry.byteCount = frames * channels * 4;
  geometry.mode = 0;
  return zarn_lib_pcm_geometry_admit(&geometry).reason == ZARN_REASON_ACCEPTED;
}

// Where a fractional delay reads a line: the two frames and the weight of the second.
struct Tap {
  std::size_t first, second;
  double fraction;
};

// With 10 frames, position 2 and delay 4.5, p is -2.5, wraps to 7.5 and gives frames 7 and 8 with
// weight 0.5. The delay may be at most lineFrames - 1. At a delay of exactly 1 the second frame is
// the slot about to be overwritten, but its weight is then 0.
inline Tap tapAt(std::size_t lineFrames, std::size_t position, double delay) {
  // position < lineFrames and delay >= 1, so p lies in [0, lineFrames).
  double p = static_cast<double>(position) - delay;
  if (p < 0.0) p += static_cast<double>(lineFrames);
  std::size_t i0 = static_cast<std::size_t>(p);  // p >= 0: truncation is the floor
  const double whole = static_cast<double>(i0);
  // Adding lineFrames to a tiny negative p can round up to lineFrames itself, so the index needs
  // one more wrap. The unwrapped value was saved in whole beforehand; otherwise the fraction would
  // come out as lineFrames instead of 0.
  if (i0 >= lineFrames) i0 -= lineFrames;
  const std::size_t i1 = i0 + 1 == lineFrames ? 0 : i0 + 1;
  return Tap{i0, i1, p - whole};
}

}  // namespace

AudioProcessingChain::AudioProcessingChain() = default;

// Converts milliseconds at the current sampleRate_, so the rate has to be stored before this is
// called. Any verdict but acceptance becomes an exception, and a caller that has already changed
// members must be ready for it.
std::uint64_t AudioProcessingChain::frames(double milliseconds, std::uint64_t minimum, std::uint64_t maximum) const {
  std::uint64_t count = 0;
  const AdmissionResult result =
      zarn_lib_audio_frame_count(static_cast<double>(sampleRate_), milliseconds, minimum, maximum, &count);
  if (result.reason != ZARN_REASON_ACCEPTED) throw AudioChainError("Invalid audio frame sizing");
  return count;
}

// Sizes each buffer for a new rate and channel count and starts from silence. The same format
// again returns at once and leaves the running audio untouched. A refused format throws before any
// member changes.
void AudioProcessingChain::configureFormat(std::uint32_t sampleRate, std::uint32_t channels) {
  if (sampleRate == sampleRate_ && channels == channels_) return;
  if (!formatAdmitted(sampleRate, channels, 1)) throw AudioChainError("Unsupported PCM format");
  const std::uint32_t oldRate = sampleRate_, oldChannels = channels_;
  sampleRate_ = sampleRate;
  channels_ = channels;
  try {
    // The lines are longer than the longest delay asked of them: echo is clamped to 2000 ms, and
    // chorus reaches at most 45 + 12 = 57 ms. At 48000 Hz they hold 100800 and 4320 frames.
    echoFrames_ = frames(2100.0, 2, 3ull * sampleRate);
    chorusFrames_ = frames(90.0, 2, sampleRate);
  } catch (...) {
    // Without this the early return above would take a repeated call with the failed format for
    // one already configured.
    sampleRate_ = oldRate;
    channels_ = oldChannels;
    throw;
  }
  // Tempo, key and gains may have been set before any format was known, so the stored values are
  // handed on here.
  stretcher_.setFormat(sampleRate, channels);
  stretcher_.setTempo(tempo_);
  stretcher_.setPitchRatio(std::pow(2.0, key_ / 12.0));
  equalizer_.configure(sampleRate, channels, gains_);

  echoLine_.assign(echoFrames_ * channels, 0.0f);
  chorusLine_.assign(chorusFrames_ * channels, 0.0f);
  std::size_t total = 0;
  for (int i = 0; i < 8; ++i) {
    // Keeps each comb's delay time the same at every rate: at 48000 Hz, 1116 becomes 1116 * 48000
    // / 44100, rounded to 1215 frames. The lines lie end to end in one buffer, and starts and
    // lengths count frames, to be multiplied by the channel count when indexing samples.
    std::size_t length = static_cast<std::size_t>(std::llround(kCombTuning[i] * static_cast<double>(sampleRate) / 44100.0));
    if (length < 3) length = 2;
    combLength_[i] = length;
    combStart_[i] = total;
    total += length;
  }
  combBuffer_.assign(total * channels, 0.0f);
  total = 0;
  for (int i = 0; i < 4; ++i) {
    std::size_t length =
        static_cast<std::size_t>(std::llround(kAllpassTuning[i] * static_cast<double>(sampleRate) / 44100.0));
    if (length < 3) length = 2;
    allpassLength_[i] = length;
    allpassStart_[i] = total;
    total += length;
  }
  allpassBuffer_.assign(total * channels, 0.0f);
  combPosition_.assign(8 * channels, 0);
  allpassPosition_.assign(4 * channels, 0);
  combLowPass_.assign(8 * channels, 0.0);
  channelStates_.assign(channels, ChannelState{});
  makeUpChanges_.clear();
  // Read after the equalizer has been configured, since the gain depends on its scale. It applies
  // at once, without a ramp, because no earlier audio remains in this format.
  makeUpTarget_ = makeUp_ = kMakeUpGain / equalizer_.inputScaleTarget();
  makeUpRemaining_ = 0;
  reset();
}

// Takes effect from the next block on. A tempo that is not finite falls back to 1.0, others are
// held to 0.5 to 1.5, and the key to six semitones either way. Before a format exists the values
// are only stored, and configureFormat passes them on.
void AudioProcessingChain::applyControl(double tempo, int key, const BandGains& gains) {
  tempo_ = std::isfinite(tempo) ? std::clamp(tempo, 0.5, 1.5) : 1.0;
  stretcher_.setTempo(tempo_);
  key_ = std::clamp(key, -6, 6);
  // Twelve semitones double the frequency, so a key of 3 gives 2^0.25, about 1.189. The stretcher
  // is told only when the ratio really changes.
  const double ratio = std::pow(2.0, key_ / 12.0);
  if (ratio != stretcher_.pitchRatio()) stretcher_.setPitchRatio(ratio);
  for (std::size_t i = 0; i < kGainSlots; ++i) gains_[i] = clampedGainDb(gains[i]);
  if (sampleRate_ != 0) {
    equalizer_.configure(sampleRate_, channels_, gains_);
    scheduleMakeUp(equalizer_.inputScaleTarget());
  }
}

// Equalized audio still has to pass the stretcher, so a new gain applied immediately would hit
// older frames. It is queued with the output frame at which the new input is due, and limitOutput
// picks it up there. Comparing with the last queued gain, not the current one, avoids duplicates
// while changes are pending.
void AudioProcessingChain::scheduleMakeUp(double inputScale) {
  const double gain = kMakeUpGain / inputScale;
  const double latest = makeUpChanges_.empty() ? makeUpTarget_ : makeUpChanges_.back().gain;
  if (gain == latest) return;
  // At tempo 1 output frame k carries input frame k; in general input frame
  // i leaves the stretcher near output frame i / tempo.
  makeUpChanges_.push_back({static_cast<std::uint64_t>(std::llround(expectedOutputFrames_)), gain});
}

// Only the targets change here. The mixes glide towards them in renderEffects, while delays,
// damping and feedback apply from the next rendered block.
void AudioProcessingChain::applyEffects(const AudioEffectSettings& settings) { effects_ = clampedEffectSettings(settings); }

// Silences all memory of past audio but keeps format, controls and effect settings. The mixes jump
// to their targets, since there is no sound left that a glide would have to protect.
void AudioProcessingChain::reset() {
  limiterGain_ = 1.0;
  stretcher_.reset();
  equalizer_.reset();
  std::fill(echoLine_.begin(), echoLine_.end(), 0.0f);
  std::fill(chorusLine_.begin(), chorusLine_.end(), 0.0f);
  std::fill(combBuffer_.begin(), combBuffer_.end(), 0.0f);
  std::fill(allpassBuffer_.begin(), allpassBuffer_.end(), 0.0f);
  std::fill(combPosition_.begin(), combPosition_.end(), 0);
  std::fill(allpassPosition_.begin(), allpassPosition_.end(), 0);
  std::fill(combLowPass_.begin(), combLowPass_.end(), 0.0);
  std::fill(channelStates_.begin(), channelStates_.end(), ChannelState{});
  echoWrite_ = chorusWrite_ = 0;
  echoMix_ = effects_.echoMix;
  reverbMix_ = effects_.reverbMix;
  chorusMix_ = effects_.chorusMix;
  sweepPhase_ = 0.0;
  expectedOutputFrames_ = 0.0;
  producedOutputFrames_ = 0;
  // The frames a queued change was waiting for are gone and both clocks restart at zero, so the
  // newest gain is adopted at once. This has to happen before the queue is cleared.
  if (!makeUpChanges_.empty()) makeUpTarget_ = makeUpChanges_.back().gain;
  makeUpChanges_.clear();
  makeUp_ = makeUpTarget_;
  makeUpRemaining_ = 0;
  limitedFrames_ = 0;
}

// An estimate of what the stretcher still holds: 1000.6 frames expected and 900 produced give 100.
// The stretcher may run ahead of the estimate, and the difference then counts as 0 instead of
// wrapping round as an unsigned number.
std::uint64_t AudioProcessingChain::bufferedFrames() const {
  const double owed = expectedOutputFrames_ - static_cast<double>(producedOutputFrames_);
  return owed > 0.0 ? static_cast<std::uint64_t>(owed) : 0;
}

// Replaces the contents of result, which may stay empty or differ in length from the input because
// the stretcher holds frames back. A partial frame or a missing format throws before any audio
// state changes.
void AudioProcessingChain::processBlock(const float* samples, std::size_t count, std::vector<float>& result) {
  result.clear();
  if (channels_ == 0 || count % channels_ != 0) throw AudioChainError("Incomplete PCM frame");
  const std::uint64_t blockFrames = count / channels_;
  // The plain size test comes first so that the products formed in formatAdmitted stay small. A
  // block of zero frames skips admission and returns with an empty result.
  if (blockFrames > 0xFFFFFFFFull || (blockFrames > 0 && !formatAdmitted(sampleRate_, channels_, blockFrames))) {
    throw AudioChainError("PCM block exceeds processor frame limit");
  }
  if (blockFrames == 0) return;
  equalized_.resize(count);
  equalizer_.process(samples, equalized_.data(), count);
  // Counted at the tempo in force for this block, so later tempo changes do not alter what earlier
  // input contributed: 480 frames at tempo 0.5 add 960.
  expectedOutputFrames_ += static_cast<double>(blockFrames) / tempo_;
  stretcher_.process(equalized_.data(), count, false, stretched_);
  producedOutputFrames_ += stretched_.size() / channels_;
  renderEffects(stretched_.data(), stretched_.size(), result);
}

// Ends a stream: drains the stretcher, then feeds silence through the effects so that echo or
// reverb can fade. It does not reset the chain; the delay lines and clocks keep their state.
void AudioProcessingChain::flush(std::vector<float>& result) {
  result.clear();
  if (channels_ == 0) return;
  stretcher_.process(nullptr, 0, true, stretched_);
  producedOutputFrames_ += stretched_.size() / channels_;
  renderEffects(stretched_.data(), stretched_.size(), result);
  const bool reverb = effects_.reverbMix > kActiveMix;
  if (!reverb && effects_.echoMix <= kActiveMix) return;
  // Reverb gets a fixed 1400 ms. Echo alone gets one and a half delays, so 320 ms gives 480 ms,
  // enough for the latest sound to come back once.
  const double length = reverb ? 1400.0 : 1.5 * effects_.echoDelayMilliseconds;
  const std::uint64_t ringFrames = frames(length, 1, 2ull * sampleRate_);
  tailInput_.assign(ringFrames * channels_, 0.0f);
  std::vector<float> ring;
  renderEffects(tailInput_.data(), tailInput_.size(), ring);
  std::size_t keep = ring.size() / channels_;
  // Drops trailing frames in which every channel is below 0.0005, about -66 dB. Ringing in its own
  // vector keeps this trimming away from the drained audio already in result.
  while (keep > 0) {
    const float* frame = ring.data() + (keep - 1) * channels_;
    if (std::any_of(frame, frame + channels_, [](float x) { return std::fabs(x) >= 0.0005f; })) break;
    --keep;
  }
  result.insert(result.end(), ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(keep * channels_));
}

// The eight combs of a stereo pair side by side, frame by frame: their
// recursions overlap in the processor, each line and each channel meets the
// arithmetic of one comb at a time, and every frame sums the combs in their
// order. Runs stop where any line wraps.
void AudioProcessingChain::renderStereoReverb(const EffectsPass& pass, const double* sends, double* reverbs,
                                              std::size_t frameCount, double (*combLowPasses)[8],
                                              std::size_t* combPositions, float* const* combLines) {
  const Double2 keep = {pass.reverbDamping, pass.reverbDamping};
  const Double2 take = Double2{1.0, 1.0} - keep;
  const Double2 feedback = {pass.combFeedback, pass.combFeedback};
  const Double2 eighth = {0.125, 0.125};
  Double2 lowPass[8];
  for (int i = 0; i < 8; ++i) lowPass[i] = Double2{combLowPasses[0][i], combLowPasses[1][i]};
  for (std::size_t frame = 0; frame < frameCount;) {
    std::size_t run = frameCount - frame;
    float* cells[8];
    for (int i = 0; i < 8; ++i) {
      // A comb of 1215 frames standing at 1200 limits the run to 15 frames. The shortest remainder
      // over all eight is used, since they advance together.
      run = std::min(run, combLength_[i] - combPositions[i]);
      cells[i] = combLines[i] + combPositions[i] * 2;
    }
    for (std::size_t k = 0; k < run; ++k) {
      const std::size_t at = (frame + k) * 2;
      const Double2 send = {sends[at], sends[at + 1]};
      Double2 sum = {0.0, 0.0};
      for (int i = 0; i < 8; ++i) {
        float* cell = cells[i] + k * 2;
        // The cell is read before it is overwritten, so each comb delays by its full length. What
        // goes back is the low-passed output times the feedback plus the new send, which makes
        // high frequencies die away sooner.
        const Double2 o = {cell[0], cell[1]};
        lowPass[i] = keep * lowPass[i] + take * o;
        const Double2 v = clampUnit2(lowPass[i] * feedback + send);
        cell[0] = static_cast<float>(v[0]);
        cell[1] = static_cast<float>(v[1]);
        sum += o;
      }
      sum *= eighth;
      reverbs[at] = sum[0];
      reverbs[at + 1] = sum[1];
    }
    frame += run;
    for (int i = 0; i < 8; ++i) {
      combPositions[i] += run;
      if (combPositions[i] >= combLength_[i]) combPositions[i] = 0;
    }
  }
  for (int i = 0; i < 8; ++i) combLowPasses[0][i] = lowPass[i][0], combLowPasses[1][i] = lowPass[i][1];
}

// The send filters of a stereo pair, both channels in one register pair,
// lane by lane the arithmetic of one channel.
void AudioProcessingChain::stereoSends(const EffectsPass& pass, const float* input, double* dry, double* sends,
                                       std::size_t frameCount, ChannelState* states) {
  const Double2 highPass = {pass.highPass, pass.highPass}, lowPass = {pass.lowPass, pass.lowPass};
  Double2 high = {states[0].sendHighPass, states[1].sendHighPass};
  Double2 last = {states[0].sendInput, states[1].sendInput};
  Double2 low = {states[0].sendLowPass, states[1].sendLowPass};
  for (std::size_t frame = 0; frame < frameCount; ++frame) {
    const Double2 x = {input[frame * 2], input[frame * 2 + 1]};
    // Infinity minus infinity and NaN minus NaN are both NaN, so only finite lanes compare equal
    // to zero. The others become silence before they can enter the filter states, where a NaN
    // would stay for good.
    const auto finite = (x - x) == Double2{0.0, 0.0};
    const Double2 u = finite ? clampUnit2(x) : Double2{0.0, 0.0};
    // A one-pole high-pass followed by a one-pole low-pass. The high-pass needs the previous
    // input, so last may be updated only after this line.
    high = highPass * (high + u - last);
    last = u;
    low += lowPass * (high - low);
    // Copying bytes asks no vector alignment of the scratch buffer.
    std::memcpy(dry + frame * 2, &u, sizeof u);
    std::memcpy(sends + frame * 2, &low, sizeof low);
  }
  for (int c = 0; c < 2; ++c) {
    states[c].sendHighPass = high[c], states[c].sendInput = last[c], states[c].sendLowPass = low[c];
  }
}

// Echo, reverb and chorus mixed into a stereo pair; a frame that reaches the
// soft clip's knee or is not finite takes the scalar path of each channel.
void AudioProcessingChain::mixStereoFrames(const EffectsPass& pass, const double* dry, const double* sends,
                                           const double* reverbs, float* out, std::size_t frameCount,
                                           ChannelState* states, std::size_t& echoWrite, std::size_t& chorusWrite) {
  float* const echoLine = echoLine_.data();
  float* const chorusLine = chorusLine_.data();
  const Double2 damping = {pass.echoDamping, pass.echoDamping};
  const Double2 undamped = Double2{1.0, 1.0} - damping;
  const Double2 echoFeedback = {pass.echoFeedback, pass.echoFeedback};
  const Double2 knee = {0.8, 0.8};
  Double2 echoLowPass = {states[0].echoLowPass, states[1].echoLowPass};
  for (std::size_t frame = 0; frame < frameCount; ++frame) {
    const Double2 u = {dry[frame * 2], dry[frame * 2 + 1]};
    Double2 wet = {0.0, 0.0};
    double weight = 0.0;
    if (pass.echo) {
      const double echoMix = pass.echoMixes[frame];
      const Tap tap = tapAt(echoFrames_, echoWrite, pass.echoDelay);
      const Double2 a = {echoLine[tap.first * 2], echoLine[tap.first * 2 + 1]};
      const Double2 b = {echoLine[tap.second * 2], echoLine[tap.second * 2 + 1]};
      const Double2 d = a + tap.fraction * (b - a);
      // The damped value only feeds the echo line; the listener hears the undamped d. Each repeat
      // therefore loses more treble than the one before it.
      echoLowPass = undamped * d + damping * echoLowPass;
      const Double2 send = {sends[frame * 2], sends[frame * 2 + 1]};
      const Double2 written = clampUnit2(echoFeedback * echoLowPass + send);
      echoLine[echoWrite * 2] = static_cast<float>(written[0]);
      echoLine[echoWrite * 2 + 1] = static_cast<float>(written[1]);
      wet += d * echoMix;
      weight += echoMix;
    }
    if (pass.reverb) {
      const double reverbMix = pass.reverbMixes[frame];
      const Double2 r = {reverbs[frame * 2], reverbs[frame * 2 + 1]};
      wet += r * reverbMix;
      weight += reverbMix;
    }
    if (pass.chorus) {
      const double chorusMix = pass.chorusMixes[frame];
      const double delay =
          std::clamp(pass.sweeps[frame] * pass.sweepDepth + pass.chorusBase, 1.0, pass.chorusMaxDelay);
      const Tap tap = tapAt(chorusFrames_, chorusWrite, delay);
      const Double2 a = {chorusLine[tap.first * 2], chorusLine[tap.first * 2 + 1]};
      const Double2 b = {chorusLine[tap.second * 2], chorusLine[tap.second * 2 + 1]};
      const Double2 e = a + tap.fraction * (b - a);
      // The chorus line stores the dry signal without feedback, and only after both taps have been
      // read.
      chorusLine[chorusWrite * 2] = static_cast<float>(u[0]);
      chorusLine[chorusWrite * 2 + 1] = static_cast<float>(u[1]);
      wet += e * chorusMix;
      weight += chorusMix;
    }
    // Wet signal makes the dry part step back to leave room. With all mixes at their maximum the
    // weight is 0.28 + 0.22 + 0.2 = 0.7, so dry is divided by 1.245.
    const Double2 result = u / (1.0 + 0.35 * weight) + wet;
    const Double2 magnitude = result < Double2{0.0, 0.0} ? -result : result;
    const auto plain = magnitude <= knee;  // false for NaN
    if (plain[0] && plain[1]) [[likely]] {
      out[frame * 2] = static_cast<float>(result[0]);
      out[frame * 2 + 1] = static_cast<float>(result[1]);
    } else {
      for (int c = 0; c < 2; ++c) {
        const double y = std::isfinite(result[c]) ? result[c] : 0.0;
        out[frame * 2 + c] = static_cast<float>(clampUnit(softClip(y)));
      }
    }
    // Both positions move even when their effect is off, in step with the advance renderEffects
    // makes in the members.
    if (++echoWrite >= echoFrames_) echoWrite = 0;
    if (++chorusWrite >= chorusFrames_) chorusWrite = 0;
  }
  states[0].echoLowPass = echoLowPass[0];
  states[1].echoLowPass = echoLowPass[1];
}

// Runs one block through sends, reverb and mix on local copies of the state, then writes them
// back. A FixedWidth of 2 selects the paired-lane helpers, and 0 takes the channel count at run
// time. The local arrays limit the width to 16 channels.
template <std::uint32_t FixedWidth>
void AudioProcessingChain::renderEffectFrames(const EffectsPass& pass, const float* input, float* out,
                                              std::size_t frameCount) {
  const std::uint32_t width = FixedWidth != 0 ? FixedWidth : channels_;
  constexpr std::uint32_t kMaxChannels = 16;
  ChannelState states[kMaxChannels];
  double combLowPasses[kMaxChannels][8];
  for (std::uint32_t c = 0; c < width; ++c) {
    states[c] = channelStates_[c];
    for (int i = 0; i < 8; ++i) combLowPasses[c][i] = combLowPass_[i * width + c];
  }
  // Every channel has passed the same frames, so the first channel's line
  // positions are everyone's.
  std::size_t echoWrite = echoWrite_, chorusWrite = chorusWrite_;
  std::size_t combPositions[8], allpassPositions[4];
  float* combLines[8];
  float* allpassLines[4];
  for (int i = 0; i < 8; ++i) {
    combPositions[i] = combPosition_[i * width];
    combLines[i] = combBuffer_.data() + combStart_[i] * width;
  }
  for (int j = 0; j < 4; ++j) {
    allpassPositions[j] = allpassPosition_[j * width];
    allpassLines[j] = allpassBuffer_.data() + allpassStart_[j] * width;
  }
  float* const echoLine = echoLine_.data();
  float* const chorusLine = chorusLine_.data();

  // The send of every frame first: its filters only look back.
  const std::size_t samples = frameCount * width;
  // One allocation holds three consecutive areas of equal size: dry input, effect sends and reverb
  // output. The pointers are taken after the resize because it may move the storage.
  sendScratch_.resize(samples * 3);
  double* dry = sendScratch_.data();
  double* sends = dry + samples;
  double* reverbs = sends + samples;
  if constexpr (FixedWidth == 2) stereoSends(pass, input, dry, sends, frameCount, states);
  for (std::size_t frame = 0; FixedWidth != 2 && frame < frameCount; ++frame) {
    for (std::uint32_t c = 0; c < width; ++c) {
      ChannelState& state = states[c];
      const double u = finiteUnit(input[frame * width + c]);
      // Same filters as in stereoSends, one channel at a time; sendInput must still hold the
      // previous sample here.
      state.sendHighPass = pass.highPass * (state.sendHighPass + u - state.sendInput);
      state.sendInput = u;
      state.sendLowPass += pass.lowPass * (state.sendHighPass - state.sendLowPass);
      dry[frame * width + c] = u;
      sends[frame * width + c] = state.sendLowPass;
    }
  }

  // The reverb one line at a time over the whole block: each comb and
  // all-pass line is touched by nothing else, and every frame still sums
  // the combs and passes the all-passes in their order. Runs stop where a
  // line wraps, so the inner loops carry no wrap test.
  if constexpr (FixedWidth == 2) {
    if (pass.reverb) renderStereoReverb(pass, sends, reverbs, frameCount, combLowPasses, combPositions, combLines);
  }
  if (FixedWidth != 2 && pass.reverb) {
    std::fill(reverbs, reverbs + samples, 0.0);
    const double keep = pass.reverbDamping, take = 1.0 - pass.reverbDamping;
    for (int i = 0; i < 8; ++i) {
      std::size_t position = combPositions[i];
      for (std::size_t frame = 0; frame < frameCount;) {
        const std::size_t run = std::min(frameCount - frame, combLength_[i] - position);
        float* cell = combLines[i] + position * width;
        for (std::size_t k = 0; k < run; ++k, cell += width) {
          const std::size_t at = (frame + k) * width;
          for (std::uint32_t c = 0; c < width; ++c) {
            const double o = cell[c];
            combLowPasses[c][i] = keep * combLowPasses[c][i] + take * o;
            cell[c] = static_cast<float>(clampUnit(combLowPasses[c][i] * pass.combFeedback + sends[at + c]));
            reverbs[at + c] += o;
          }
        }
        frame += run;
        position += run;
        if (position >= combLength_[i]) position = 0;
      }
      combPositions[i] = position;
    }
    // Averages the eight combs, as the stereo path does before its values reach the all-passes.
    for (std::size_t k = 0; k < samples; ++k) reverbs[k] *= 0.125;
  }
  if (pass.reverb) {
    for (int j = 0; j < 4; ++j) {
      std::size_t position = allpassPositions[j];
      for (std::size_t frame = 0; frame < frameCount;) {
        const std::size_t run = std::min(frameCount - frame, allpassLength_[j] - position);
        float* cell = allpassLines[j] + position * width;
        double* a = reverbs + frame * width;
        // Works in place, so each all-pass receives the output of the one before it. The channels
        // need no loop of their own, as cells and reverbs are interleaved alike. With a = 0.4 and
        // b = 0.2 the cell becomes 0.5 and the output -0.2.
        for (std::size_t k = 0; k < run * width; ++k) {
          const double b = cell[k];
          cell[k] = static_cast<float>(clampUnit(b * 0.5 + a[k]));
          a[k] = b - a[k];
        }
        frame += run;
        position += run;
        if (position >= allpassLength_[j]) position = 0;
      }
      allpassPositions[j] = position;
    }
  }

  if constexpr (FixedWidth == 2) {
    mixStereoFrames(pass, dry, sends, reverbs, out, frameCount, states, echoWrite, chorusWrite);
  }
  for (std::size_t frame = 0; FixedWidth != 2 && frame < frameCount; ++frame) {
    float* y = out + frame * width;
    const double echoMix = pass.echoMixes[frame], reverbMix = pass.reverbMixes[frame];
    const double chorusMix = pass.chorusMixes[frame];
    // Taps are worked out once per frame because all channels share line positions and delays.
    Tap echoTap{}, chorusTap{};
    if (pass.echo) echoTap = tapAt(echoFrames_, echoWrite, pass.echoDelay);
    if (pass.chorus) {
      const double delay =
          std::clamp(pass.sweeps[frame] * pass.sweepDepth + pass.chorusBase, 1.0, pass.chorusMaxDelay);
      chorusTap = tapAt(chorusFrames_, chorusWrite, delay);
    }
    for (std::uint32_t c = 0; c < width; ++c) {
      ChannelState& state = states[c];
      const double u = dry[frame * width + c];
      const double send = sends[frame * width + c];
      double wet = 0.0, weight = 0.0;
      if (pass.echo) {
        const double a = echoLine[echoTap.first * width + c];
        const double b = echoLine[echoTap.second * width + c];
        const double d = a + echoTap.fraction * (b - a);
        state.echoLowPass = (1.0 - pass.echoDamping) * d + pass.echoDamping * state.echoLowPass;
        echoLine[echoWrite * width + c] = static_cast<float>(clampUnit(pass.echoFeedback * state.echoLowPass + send));
        wet += d * echoMix;
        weight += echoMix;
      }
      if (pass.reverb) {
        wet += reverbs[frame * width + c] * reverbMix;
        weight += reverbMix;
      }
      if (pass.chorus) {
        const double a = chorusLine[chorusTap.first * width + c];
        const double b = chorusLine[chorusTap.second * width + c];
        const double e = a + chorusTap.fraction * (b - a);
        chorusLine[chorusWrite * width + c] = static_cast<float>(u);
        wet += e * chorusMix;
        weight += chorusMix;
      }
      double result = u / (1.0 + 0.35 * weight) + wet;
      if (!std::isfinite(result)) result = 0.0;
      y[c] = static_cast<float>(clampUnit(softClip(result)));
    }
    if (++echoWrite >= echoFrames_) echoWrite = 0;
    if (++chorusWrite >= chorusFrames_) chorusWrite = 0;
  }
  // Positions are stored again for every channel although they are equal, which keeps the member
  // layout of one entry per line and channel.
  for (std::uint32_t c = 0; c < width; ++c) {
    channelStates_[c] = states[c];
    for (int i = 0; i < 8; ++i) {
      combPosition_[i * width + c] = combPositions[i];
      combLowPass_[i * width + c] = combLowPasses[c][i];
    }
    for (int j = 0; j < 4; ++j) allpassPosition_[j * width + c] = allpassPositions[j];
  }
}

// Appends the processed samples to result and limits only those, so audio already there is not
// given its gain twice.
void AudioProcessingChain::renderEffects(const float* input, std::size_t count, std::vector<float>& result) {
  const std::size_t from = result.size();
  if (count == 0) return;
  // The gliding mix is tested besides the target, so an effect switched off keeps running until
  // its fade has finished.
  const bool echo = (effects_.echoMix > kActiveMix || echoMix_ > kActiveMix) && !echoLine_.empty();
  const bool reverb = (effects_.reverbMix > kActiveMix || reverbMix_ > kActiveMix) && !combBuffer_.empty();
  const bool chorus = (effects_.chorusMix > kActiveMix || chorusMix_ > kActiveMix) && !chorusLine_.empty();
  result.resize(from + count);
  float* out = result.data() + from;
  if (!echo && !reverb && !chorus) {
    std::copy(input, input + count, out);
    // With all effects idle the signal still needs its make-up gain and limiter, and the output
    // clock must keep counting.
    limitOutput(result, from);
    return;
  }
  // Capping at one less than the line length meets the limit tapAt sets. The echo delay is a whole
  // number of frames, so its taps need no interpolation; the sweep gives the chorus fractional
  // delays.
  const double echoDelay = static_cast<double>(frames(effects_.echoDelayMilliseconds, 1, echoFrames_ - 1));
  const double chorusBase = static_cast<double>(frames(effects_.chorusDelayMilliseconds, 1, chorusFrames_ - 1));
  const double rate = sampleRate_;
  const double sweepDepth = rate * effects_.chorusDepthMilliseconds / 1000.0;
  const double sweepStep = kTwoPi * effects_.chorusRateHz / rate;
  // The room size is clamped to 0.75, so feedback runs from 0.72 to 0.9075 and stays below 1,
  // which lets the reverb decay.
  const double combFeedback = 0.72 + 0.25 * effects_.reverbRoomSize;
  // A glide with a 20 ms time constant: at 48000 Hz about 63 percent of a mix change is covered
  // after 960 frames.
  const double smoothing = 1.0 - std::exp(-1.0 / std::max(rate * 0.02, 1.0));
  const double highPass = std::exp(-kTwoPi * 140.0 / rate);
  const double lowPass = 1.0 - std::exp(-kTwoPi * 6500.0 / rate);
  const double echoDamping = effects_.echoDamping, echoFeedback = effects_.echoFeedback;
  const double reverbDamping = effects_.reverbDamping;
  const double chorusMaxDelay = static_cast<double>(chorusFrames_ - 1);
  const std::uint32_t width = channels_;
  const std::size_t frameCount = count / width;

  // What every channel of a frame shares: the sweep and the gliding mixes.
  frameScratch_.resize(frameCount * 4);
  double* sweeps = frameScratch_.data();
  double* echoMixes = sweeps + frameCount;
  double* reverbMixes = echoMixes + frameCount;
  double* chorusMixes = reverbMixes + frameCount;
  for (std::size_t frame = 0; frame < frameCount; ++frame) {
    // The sweep runs from 0 to 1, so the default chorus delay moves between 18 and 26 ms, or 864
    // and 1248 frames at 48000 Hz.
    sweeps[frame] = 0.5 + 0.5 * std::sin(sweepPhase_);
    sweepPhase_ += sweepStep;
    if (sweepPhase_ > kTwoPi) sweepPhase_ -= kTwoPi;
    echoMixes[frame] = echoMix_ += (effects_.echoMix - echoMix_) * smoothing;
    reverbMixes[frame] = reverbMix_ += (effects_.reverbMix - reverbMix_) * smoothing;
    chorusMixes[frame] = chorusMix_ += (effects_.chorusMix - chorusMix_) * smoothing;
  }

  // Channels never meet in the effects, but they share every line position
  // and delay: one pass over the frames runs all channels side by side, so
  // their independent chains overlap in the processor (two of them for the
  // usual stereo, spelled out so the compiler keeps both in registers).
  EffectsPass pass{};
  pass.echo = echo, pass.reverb = reverb, pass.chorus = chorus;
  pass.echoDelay = echoDelay, pass.chorusBase = chorusBase, pass.sweepDepth = sweepDepth;
  pass.combFeedback = combFeedback, pass.highPass = highPass, pass.lowPass = lowPass;
  pass.echoDamping = echoDamping, pass.echoFeedback = echoFeedback, pass.reverbDamping = reverbDamping;
  pass.chorusMaxDelay = chorusMaxDelay;
  pass.sweeps = sweeps, pass.echoMixes = echoMixes, pass.reverbMixes = reverbMixes, pass.chorusMixes = chorusMixes;
  if (width == 2) {
    renderEffectFrames<2>(pass, input, out, frameCount);
  } else {
    renderEffectFrames<0>(pass, input, out, frameCount);
  }
  echoWrite_ = (echoWrite_ + frameCount) % echoFrames_;
  chorusWrite_ = (chorusWrite_ + frameCount) % chorusFrames_;
  limitOutput(result, from);
}

// Applies make-up gain and limits peaks, one gain for all channels of a frame so the stereo image
// holds. The gain drops at once when a peak needs it and recovers with a time constant of 100 ms.
void AudioProcessingChain::limitOutput(std::vector<float>& samples, std::size_t from) {
  const std::uint32_t width = channels_;
  if (width == 0) return;
  const double release = std::exp(-1.0 / (static_cast<double>(sampleRate_) * 0.1));
  const std::uint32_t ramp = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(sampleRate_ * 0.01));
  float* x = samples.data() + from;
  const std::size_t frameCount = (samples.size() - from) / width;
  for (std::size_t frame = 0; frame < frameCount; ++frame, x += width, ++limitedFrames_) {
    // Several changes may be due at the same frame; the last one wins. Each ramp starts from the
    // gain reached so far, so a change during a ramp causes no jump.
    while (!makeUpChanges_.empty() && makeUpChanges_.front().atFrame <= limitedFrames_) {
      makeUpTarget_ = makeUpChanges_.front().gain;
      makeUpChanges_.pop_front();
      makeUpStep_ = (makeUpTarget_ - makeUp_) / ramp;
      makeUpRemaining_ = ramp;
    }
    if (makeUpRemaining_ > 0) {
      // At 48000 Hz a ramp takes 480 frames. The last one sets the target itself, so rounding
      // errors from the added steps do not remain.
      if (--makeUpRemaining_ == 0) {
        makeUp_ = makeUpTarget_;
      } else {
        makeUp_ += makeUpStep_;
      }
    }
    double peak = 0.0;
    for (std::uint32_t c = 0; c < width; ++c) {
      // Must precede the peak: an infinite sample would push the gain to 0, and infinity times 0
      // is NaN.
      if (!std::isfinite(x[c])) x[c] = 0.0f;
      peak = std::max(peak, std::fabs(static_cast<double>(x[c])) * makeUp_);
    }
    const double target = peak > kLimiterCeiling ? kLimiterCeiling / peak : 1.0;
    // The recovery step is capped by what this frame allows. A peak at twice the ceiling gives a
    // target of 0.5, and the gain is at most 0.5 on that very frame, without look-ahead.
    limiterGain_ = std::min(limiterGain_ + (1.0 - limiterGain_) * (1.0 - release), target);
    const double gain = makeUp_ * limiterGain_;
    for (std::uint32_t c = 0; c < width; ++c) x[c] = static_cast<float>(x[c] * gain);
  }
}

}  // namespace zarn::dsp
