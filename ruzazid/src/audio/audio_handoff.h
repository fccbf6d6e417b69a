// What the three threads of a processed audio route share: the GUI thread
// sets the controls, the thread that decodes pushes buffers, the route's
// output thread takes both. One mutex guards everything; it is held only to
// copy the control snapshot, move a buffer handle and update counters.
#pragma once

#include <QAudioBuffer>
#include <QMutex>
#include <QString>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>

#include "audio_effect_settings.h"
#include "band_table.h"

namespace zarn::audio {

struct AudioControlSnapshot {
  zarn::dsp::BandGains gains{};
  zarn::dsp::AudioEffectSettings effects;
  double volume = 1.0;
  double tempo = 1.0;
  std::int32_t key = 0;
  bool spectralMeterEnabled = true;
  bool beatTrackingEnabled = false;
  QString transportState;

  // Doubles numerically (a NaN equals nothing), the rest exactly.
  bool operator==(const AudioControlSnapshot& other) const;
};

// "stopped" and "idle" end the stream; "paused" holds it; anything else plays.
bool isStoppedTransport(const QString& state);
bool isPausedOrStoppedTransport(const QString& state);

struct AudioHandoffTake {
  std::uint64_t generation = 0;
  AudioControlSnapshot control;
  bool controlChanged = false;
  bool resetRequested = false;
  bool overflow = false;
  bool finish = false;
  std::uint64_t controlSequence = 0;
  std::uint64_t meterRevision = 0;
  std::uint64_t coalescedControls = 0;
  std::int64_t controlPostedAtNs = 0;
  double controlQueueDelayMs = 0;
  QAudioBuffer buffer;
  double ingressAgeMs = 0;
  std::uint64_t queuedBuffers = 0;
  std::uint64_t queuedBytes = 0;
  std::uint64_t queuedDurationUs = 0;
};

class AudioHandoff {
 public:
  using Wake = std::function<void()>;

  AudioHandoff();

  void setWake(Wake wake);
  // Buffer thread. Refused buffers close intake and raise the generation.
  void push(const QAudioBuffer& buffer);
  // Output thread. While `holdBuffers` the queue is left as it is, so a
  // paused route keeps its source queued and the decoder waits for room.
  AudioHandoffTake take(bool holdBuffers);
  // End of every drain: posts the next one while work remains.
  void rearm(bool holdBuffers);
  // Posts a drain for queued buffers when none is outstanding: the worker
  // held them while its output was full and has room again.
  void wakeForQueuedBuffers();
  bool isCurrentGeneration(std::uint64_t generation) const;
  bool isCurrentMeterRevision(std::uint64_t generation, std::uint64_t meterRevision) const;

  // Control changes (GUI thread); each is a no-op when nothing changes.
  void setEqualizerGains(const zarn::dsp::BandGains& gains);
  void setTempoAndKey(double tempo, int key);
  void setEffects(const zarn::dsp::AudioEffectSettings& effects);
  void setVolume(double volume);
  void setSpectralMeterEnabled(bool enabled);
  void setBeatTrackingEnabled(bool enabled);
  void setTransportState(const QString& state);
  void reset();
  void finishStream();
  // Destruction: every later operation does nothing.
  void close();

  // Source audio waiting for the worker, for the decoder's pacing.
  std::uint64_t queuedDurationUs() const;

  // Figures for tests and diagnostics.
  std::uint64_t generation() const;
  std::uint64_t controlSequence() const;
  std::uint64_t meterRevision() const;
  std::uint64_t coalescedControls() const;
  std::size_t queuedBuffers() const;
  bool accepting() const;
  bool finishRequested() const;
  AudioControlSnapshot control() const;

 private:
  struct Queued {
    QAudioBuffer buffer;
    std::int64_t arrivedAtNs;
  };
  template <typename Change>
  void changeControl(Change change);
  void postControlChangeLocked(bool meterSwitchChanged);
  void clearQueueLocked();
  void wakeWorkerLocked();

  mutable QMutex mutex_;
  Wake wake_;
  std::deque<Queued> queue_;
  AudioControlSnapshot control_;
  std::int64_t controlPostedAtNs_;
  std::uint64_t generation_ = 1;
  std::uint64_t controlSequence_ = 0;
  std::uint64_t meterRevision_ = 0;
  std::uint64_t coalescedControls_ = 0;
  std::uint64_t queuedBytes_ = 0;
  std::uint64_t queuedDurationUs_ = 0;
  bool wakePending_ = false;
  bool controlPending_ = false;
  bool resetRequested_ = false;
  bool finishRequested_ = false;
  bool overflow_ = false;
  bool closed_ = false;
  bool accepting_ = true;
};

// Monotonic nanoseconds.
std::int64_t monotonicNanoseconds();

}  // namespace zarn::audio
