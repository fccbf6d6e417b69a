// The signal path of one processed audio route: equaliser, tempo and key
// stretcher, echo / reverb / chorus on a band-limited send, then the output
// limiter with its make-up gain. Interleaved 32-bit floats in and out.
// Used by one thread; failures throw AudioChainError with the route's text.
#pragma once

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <vector>

#include "audio_effect_settings.h"
#include "band_table.h"
#include "processing_equalizer.h"
#include "tempo_key_stretcher.h"

namespace zarn::dsp {

class AudioChainError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The fixed +5 dB of make-up the route plays at.
inline constexpr double kMakeUpGain = 1.7782794100389228;
inline constexpr double kLimiterCeiling = 0.98;

class AudioProcessingChain {
 public:
  AudioProcessingChain();

  void configureFormat(std::uint32_t sampleRate, std::uint32_t channels);
  void applyControl(double tempo, int key, const BandGains& gains);
  void applyEffects(const AudioEffectSettings& settings);
  // The processed samples for one block; their count follows the tempo.
  void processBlock(const float* samples, std::size_t count, std::vector<float>& result);
  // What the stretcher still holds, then the ring-out of echo and reverb.
  void flush(std::vector<float>& result);
  // Clears all audio state; keeps the format and the settings.
  void reset();

  std::uint64_t bufferedFrames() const;
  // Output frames owed for all input so far (sum of frames / tempo).
  double expectedOutputFrames() const { return expectedOutputFrames_; }
  std::uint64_t initialLatencyFrames() const { return stretcher_.initialLatencyFrames(); }
  std::uint32_t sampleRate() const { return sampleRate_; }
  std::uint32_t channels() const { return channels_; }
  double tempo() const { return tempo_; }
  int key() const { return key_; }
  const AudioEffectSettings& effects() const { return effects_; }

 private:
  struct ChannelState {
    double echoLowPass = 0;
    double sendInput = 0, sendHighPass = 0, sendLowPass = 0;
  };
  struct MakeUpChange {
    std::uint64_t atFrame;
    double gain;
  };

  std::uint64_t frames(double milliseconds, std::uint64_t minimum, std::uint64_t maximum) const;
  void renderEffects(const float* input, std::size_t count, std::vector<float>& result);
  void limitOutput(std::vector<float>& samples, std::size_t from);
  void scheduleMakeUp(double inputScale);
  // What one effects pass over a block holds constant.
  struct EffectsPass {
    bool echo, reverb, chorus;
    double echoDelay, chorusBase, sweepDepth, combFeedback, highPass, lowPass;
    double echoDamping, echoFeedback, reverbDamping, chorusMaxDelay;
    const double *sweeps, *echoMixes, *reverbMixes, *chorusMixes;
  };
  void renderStereoReverb(const EffectsPass& pass, const double* sends, double* reverbs, std::size_t frameCount,
                          double (*combLowPasses)[8], std::size_t* combPositions, float* const* combLines);
  void stereoSends(const EffectsPass& pass, const float* input, double* dry, double* sends, std::size_t frameCount,
                   ChannelState* states);
  void mixStereoFrames(const EffectsPass& pass, const double* dry, const double* sends, const double* reverbs,
                       float* out, std::size_t frameCount, ChannelState* states, std::size_t& echoWrite,
                       std::size_t& chorusWrite);
  // FixedWidth 0: the configured channel count.
  template <std::uint32_t FixedWidth>
  void renderEffectFrames(const EffectsPass& pass, const float* input, float* out, std::size_t frameCount);

  std::uint32_t sampleRate_ = 0;
  std::uint32_t channels_ = 0;
  double limiterGain_ = 1.0;
  TempoKeyStretcher stretcher_;
  ProcessingEqualizer equalizer_;
  BandGains gains_{};
  double tempo_ = 1.0;
  int key_ = 0;
  AudioEffectSettings effects_;
  double echoMix_ = 0, reverbMix_ = 0, chorusMix_ = 0;

  std::vector<float> echoLine_;
  std::size_t echoFrames_ = 0, echoWrite_ = 0;
  std::vector<float> chorusLine_;
  std::size_t chorusFrames_ = 0, chorusWrite_ = 0;
  double sweepPhase_ = 0;
  std::vector<float> combBuffer_;
  std::size_t combLength_[8] = {}, combStart_[8] = {};
  std::vector<float> allpassBuffer_;
  std::size_t allpassLength_[4] = {}, allpassStart_[4] = {};
  std::vector<std::size_t> combPosition_, allpassPosition_;  // per line and channel
  std::vector<double> combLowPass_;
  std::vector<ChannelState> channelStates_;

  double expectedOutputFrames_ = 0;
  std::uint64_t producedOutputFrames_ = 0;

  // The make-up follows the equaliser's input scale, timed to the output
  // frame where the rescaled input comes out of the stretcher.
  double makeUp_ = kMakeUpGain, makeUpTarget_ = kMakeUpGain, makeUpStep_ = 0;
  std::uint32_t makeUpRemaining_ = 0;
  std::deque<MakeUpChange> makeUpChanges_;
  std::uint64_t limitedFrames_ = 0;

  std::vector<float> equalized_, stretched_, tailInput_;
  std::vector<double> frameScratch_, sendScratch_;
};

}  // namespace zarn::dsp
