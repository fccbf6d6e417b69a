/*
 * Carries control changes and decoded buffers to a worker through one mutex-guarded state. Setters
 * edit a single control snapshot and push() appends to a queue, and both ask for at most one wake
 * until the worker has answered it. The worker answers with take() to collect work and then
 * rearm(), which either wakes it again or clears the pending mark, so a drain that skips rearm()
 * would leave later work unannounced. Stops, resets and refused buffers raise the generation,
 * which lets the worker recognise results of dropped audio.
 */
#include "audio/audio_handoff.h"

#include <QMutexLocker>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "zarn/record_admission.h"
#include "zarn/settings.h"

namespace zarn::audio {

// The steady clock never runs backwards, so differences between two readings are true ages even
// when the system time is changed.
std::int64_t monotonicNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// changeControl() uses this to drop calls that change nothing, so a new field left out here would
// not reach the worker on its own.
bool AudioControlSnapshot::operator==(const AudioControlSnapshot& other) const {
  for (std::size_t i = 0; i < gains.size(); ++i) {
    if (!(gains[i] == other.gains[i])) return false;
  }
  return effects == other.effects && volume == other.volume && tempo == other.tempo && key == other.key &&
         spectralMeterEnabled == other.spectralMeterEnabled && beatTrackingEnabled == other.beatTrackingEnabled &&
         transportState == other.transportState;
}

// An empty state, which the snapshot starts with, counts as playing and so agrees with accepting_
// starting true.
bool isStoppedTransport(const QString& state) {
  return state == QLatin1String("stopped") || state == QLatin1String("idle");
}

bool isPausedOrStoppedTransport(const QString& state) {
  return state == QLatin1String("paused") || isStoppedTransport(state);
}

// Starting from now keeps take() from reporting the clock's whole age as the delay before the
// first control change.
AudioHandoff::AudioHandoff() : controlPostedAtNs_(monotonicNanoseconds()) {}

void AudioHandoff::setWake(Wake wake) {
  QMutexLocker lock(&mutex_);
  wake_ = std::move(wake);
}

// The callback runs with mutex_ held, so it may only post work: calling back into this object
// would deadlock. The mark is raised even without a callback, so setWake() belongs before the
// first change or buffer.
void AudioHandoff::wakeWorkerLocked() {
  if (wakePending_) return;
  wakePending_ = true;
  if (wake_) wake_();
}

void AudioHandoff::clearQueueLocked() {
  queue_.clear();
  queuedBytes_ = 0;
  queuedDurationUs_ = 0;
}

// Three changes before one take() raise controlSequence_ by 3 and coalescedControls_ by 2, because
// the worker sees only the last snapshot.
void AudioHandoff::postControlChangeLocked(bool meterSwitchChanged) {
  if (meterSwitchChanged) ++meterRevision_;
  if (controlPending_) ++coalescedControls_;
  controlPending_ = true;
  ++controlSequence_;
  controlPostedAtNs_ = monotonicNanoseconds();
  wakeWorkerLocked();
}

template <typename Change>
void AudioHandoff::changeControl(Change change) {
  QMutexLocker lock(&mutex_);
  if (closed_) return;
  const AudioControlSnapshot before = control_;
  change(control_);
  if (control_ == before) return;
  postControlChangeLocked(before.spectralMeterEnabled != control_.spectralMeterEnabled ||
                          before.beatTrackingEnabled != control_.beatTrackingEnabled);
}

void AudioHandoff::setEqualizerGains(const zarn::dsp::BandGains& gains) {
  changeControl([&](AudioControlSnapshot& c) {
    for (std::size_t i = 0; i < c.gains.size(); ++i) {
      c.gains[i] = zarn_lib_equalizer_gain(ZARN_EQUALIZER_GAIN_DB, gains[i], 0.0);
    }
  });
}

void AudioHandoff::setTempoAndKey(double tempo, int key) {
  changeControl([&](AudioControlSnapshot& c) {
    // Infinity and NaN are caught before the clamp, which needs ordered values; an infinite tempo
    // therefore gives 1.0, not 1.5.
    c.tempo = std::isfinite(tempo) ? std::clamp(tempo, 0.5, 1.5) : 1.0;
    c.key = std::clamp(key, -6, 6);
  });
}

void AudioHandoff::setEffects(const zarn::dsp::AudioEffectSettings& effects) {
  changeControl([&](AudioControlSnapshot& c) { c.effects = effects; });
}

void AudioHandoff::setVolume(double volume) {
  // A volume that is not finite falls to silence rather than to full level.
  changeControl([&](AudioControlSnapshot& c) { c.volume = std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 0.0; });
}

void AudioHandoff::setSpectralMeterEnabled(bool enabled) {
  changeControl([&](AudioControlSnapshot& c) { c.spectralMeterEnabled = enabled; });
}

void AudioHandoff::setBeatTrackingEnabled(bool enabled) {
  changeControl([&](AudioControlSnapshot& c) { c.beatTrackingEnabled = enabled; });
}

// Works outside changeControl() because a transition also touches the queue, the generation and
// intake. Going from playing to paused keeps the queued buffers; only a stopped state drops them.
void AudioHandoff::setTransportState(const QString& state) {
  QMutexLocker lock(&mutex_);
  // Repeating the current state does nothing, so it cannot reopen intake after push() refused a
  // buffer; that takes reset() or a different state that is not stopped.
  if (closed_ || control_.transportState == state) return;
  control_.transportState = state;
  ++meterRevision_;
  if (isStoppedTransport(state)) {
    ++generation_;
    clearQueueLocked();
    resetRequested_ = true;
    finishRequested_ = false;
    overflow_ = false;
    accepting_ = false;
  } else {
    accepting_ = true;
  }
  // Passes false because meterRevision_ was already raised above; true would count the transition
  // twice.
  postControlChangeLocked(false);
}

void AudioHandoff::reset() {
  QMutexLocker lock(&mutex_);
  if (closed_) return;
  ++generation_;
  clearQueueLocked();
  resetRequested_ = true;
  finishRequested_ = false;
  overflow_ = false;
  // A reset while stopped drops the queue but leaves intake closed until the transport leaves the
  // stopped state.
  accepting_ = !isStoppedTransport(control_.transportState);
  postControlChangeLocked(false);
}

// Queued buffers stay and are still played. Closed intake makes a second call do nothing, even
// after take() has consumed the request.
void AudioHandoff::finishStream() {
  QMutexLocker lock(&mutex_);
  if (closed_ || finishRequested_ || !accepting_) return;
  finishRequested_ = true;
  accepting_ = false;
  wakeWorkerLocked();
}

// Since callbacks run under the same mutex, none can be running or start once this returns.
void AudioHandoff::close() {
  QMutexLocker lock(&mutex_);
  closed_ = true;
  wake_ = nullptr;
  clearQueueLocked();
}

void AudioHandoff::push(const QAudioBuffer& buffer) {
  if (!buffer.isValid() || buffer.frameCount() < 1) return;
  QMutexLocker lock(&mutex_);
  if (closed_ || !accepting_) return;
  const QAudioFormat format = buffer.format();
  const qint64 bytes = buffer.byteCount();
  const qint64 duration = buffer.duration();
  PcmGeometry geometry{};
  // Negative values are raised to 0 before the cast, as -1 would turn into a huge unsigned number.
  geometry.sampleRate = static_cast<std::uint64_t>(std::max(0, format.sampleRate()));
  geometry.channels = static_cast<std::uint64_t>(std::max(0, format.channelCount()));
  geometry.bytesPerSample = static_cast<std::uint64_t>(format.bytesPerSample());
  geometry.frameCount = static_cast<std::uint64_t>(buffer.frameCount());
  geometry.byteCount = static_cast<std::uint64_t>(std::max<qint64>(0, bytes));
  geometry.queuedBytes = queuedBytes_;
  geometry.queuedDuration = queuedDurationUs_;
  geometry.queuedBuffers = queue_.size();
  geometry.bufferDuration = static_cast<std::uint64_t>(std::max<qint64>(0, duration));
  geometry.mode = 1;
  // The raw signs are tested here because the geometry above already shows negative values as 0.
  if (bytes >= 0 && duration >= 0 && zarn_lib_pcm_geometry_admit(&geometry).reason == ZARN_REASON_ACCEPTED) {
    queue_.push_back({buffer, monotonicNanoseconds()});
    queuedBytes_ += static_cast<std::uint64_t>(bytes);
    queuedDurationUs_ += static_cast<std::uint64_t>(duration);
    wakeWorkerLocked();
    return;
  }
  // One refused buffer discards the whole queue, since playing on would leave a gap in the stream.
  ++generation_;
  clearQueueLocked();
  resetRequested_ = true;
  overflow_ = true;
  accepting_ = false;
  if (controlPending_) ++coalescedControls_;
  controlPending_ = true;
  wakeWorkerLocked();
}

// Hands over at most one buffer per call, and the pending flags are cleared as they are copied, so
// the caller must act on each one it receives.
AudioHandoffTake AudioHandoff::take(bool holdBuffers) {
  QMutexLocker lock(&mutex_);
  AudioHandoffTake t;
  const std::int64_t now = monotonicNanoseconds();
  t.generation = generation_;
  t.control = control_;
  t.controlChanged = controlPending_;
  t.resetRequested = resetRequested_;
  t.overflow = overflow_;
  controlPending_ = resetRequested_ = overflow_ = false;
  if (!holdBuffers && !queue_.empty()) {
    Queued front = std::move(queue_.front());
    queue_.pop_front();
    // The minimum keeps the unsigned total from wrapping below zero.
    queuedBytes_ -= std::min<std::uint64_t>(queuedBytes_, static_cast<std::uint64_t>(front.buffer.byteCount()));
    queuedDurationUs_ -=
        std::min<std::uint64_t>(queuedDurationUs_, static_cast<std::uint64_t>(front.buffer.duration()));
    t.ingressAgeMs = static_cast<double>(now - front.arrivedAtNs) / 1e6;
    t.buffer = std::move(front.buffer);
  } else if (queue_.empty() && finishRequested_) {
    // The end is reported only after the last buffer: with two queued, the first two calls return
    // buffers and the third returns finish.
    t.finish = true;
    finishRequested_ = false;
  }
  t.controlSequence = controlSequence_;
  t.meterRevision = meterRevision_;
  t.coalescedControls = coalescedControls_;
  t.controlPostedAtNs = controlPostedAtNs_;
  t.controlQueueDelayMs = static_cast<double>(now - controlPostedAtNs_) / 1e6;
  t.queuedBuffers = queue_.size();
  t.queuedBytes = queuedBytes_;
  t.queuedDurationUs = queuedDurationUs_;
  return t;
}

void AudioHandoff::rearm(bool holdBuffers) {
  QMutexLocker lock(&mutex_);
  if (closed_) {
    wakePending_ = false;
    return;
  }
  // Held buffers do not count as work, otherwise a paused route would wake itself without pause.
  const bool queuedWork = !queue_.empty() && !holdBuffers;
  const bool finishWork = finishRequested_ && queue_.empty();
  if (resetRequested_ || controlPending_ || overflow_ || finishWork || queuedWork) {
    wakePending_ = true;
    // Called directly because wakePending_ is still set from the current drain and
    // wakeWorkerLocked() would return early.
    if (wake_) wake_();
  } else {
    wakePending_ = false;
  }
}

void AudioHandoff::wakeForQueuedBuffers() {
  QMutexLocker lock(&mutex_);
  if (!closed_ && !queue_.empty()) wakeWorkerLocked();
}

bool AudioHandoff::isCurrentGeneration(std::uint64_t generation) const {
  QMutexLocker lock(&mutex_);
  return !closed_ && generation == generation_;
}

// Stricter than the generation alone: pausing or switching a meter makes readings stale while the
// audio itself stays current.
bool AudioHandoff::isCurrentMeterRevision(std::uint64_t generation, std::uint64_t meterRevision) const {
  QMutexLocker lock(&mutex_);
  return !closed_ && generation == generation_ && meterRevision == meterRevision_;
}

// Each getter locks separately, so two calls may straddle a change; take() returns figures that
// belong together.
std::uint64_t AudioHandoff::queuedDurationUs() const {
  QMutexLocker lock(&mutex_);
  return queuedDurationUs_;
}
std::uint64_t AudioHandoff::generation() const {
  QMutexLocker lock(&mutex_);
  return generation_;
}
std::uint64_t AudioHandoff::controlSequence() const {
  QMutexLocker lock(&mutex_);
  return controlSequence_;
}
std::uint64_t AudioHandoff::meterRevision() const {
  QMutexLocker lock(&mutex_);
  return meterRevision_;
}
std::uint64_t AudioHandoff::coalescedControls() const {
  QMutexLocker lock(&mutex_);
  return coalescedControls_;
}
std::size_t AudioHandoff::queuedBuffers() const {
  QMutexLocker lock(&mutex_);
  return queue_.size();
}
bool AudioHandoff::accepting() const {
  QMutexLocker lock(&mutex_);
  return accepting_;
}
bool AudioHandoff::finishRequested() const {
  QMutexLocker lock(&mutex_);
  return finishRequested_;
}
AudioControlSnapshot AudioHandoff::control() const {
  QMutexLocker lock(&mutex_);
  return control_;
}

}  // namespace zarn::audio
