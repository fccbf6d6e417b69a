/*
 * Turns decoded buffers into sound on the route's output thread. drain takes the latest controls
 * and at most one buffer from the handoff; processBuffer converts it to float, runs it through the
 * chain and appends the result to pending_, and pump moves pending_ into the port as the device
 * frees space. The sink opens with the first buffer and reopens when format or device changes.
 * Reports carry generation_, so a listener can tell an old stream's from the current one's. The
 * frame counter and the played clock are atomics because other threads read them.
 */
#include "audio/zarn_qt_quick_audio_worker.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "flush_to_zero.h"
#include "zarn/pcm.h"

using zarn::audio::AudioOutputDevice;
using zarn::audio::PortError;
using zarn::audio::PortState;

namespace {

// Device buffer asked for: 60 ms, which is 23,040 bytes for 48 kHz stereo float (384,000 bytes a
// second).
constexpr qint64 kSinkBufferMicroseconds = 60000;
// Ceiling for pending_, 2 s or 768,000 bytes at that format; appendOutput throws above it.
constexpr qint64 kBacklogMicroseconds = 2000000;
// Bytes already played stay at the front of pending_ until they reach this size or half the array,
// so that small writes do not each shift the rest.
constexpr qint64 kCompactBytes = 65536;
// Above 500 ms of pending output the worker takes no more buffers, which leaves 1.5 s of room
// below the backlog ceiling for the blocks under way.
constexpr qint64 kTakeLimitMicroseconds = 500000;

// After stopSink the format is invalid and the result is 0, so limits computed from it are 0 too.
qint64 bytesForMicroseconds(const QAudioFormat& format, qint64 microseconds) {
  return format.isValid() ? format.bytesForDuration(microseconds) : 0;
}

QVariantList levelList(const zarn::dsp::BandLevels& levels) {
  QVariantList list;
  list.reserve(static_cast<qsizetype>(levels.size()));
  for (double level : levels) list.append(level);
  return list;
}

// Taken from the clock that the processor's beatEnvelope reads, so the two times can be
// subtracted.
qint64 monotonicMilliseconds() { return zarn::audio::monotonicNanoseconds() / 1000000; }

}  // namespace

ZarnQtQuickAudioWorker::ZarnQtQuickAudioWorker(std::shared_ptr<zarn::audio::AudioHandoff> handoff,
                                               std::shared_ptr<zarn::audio::AudioOutputBackend> backend)
    : handoff_(std::move(handoff)), backend_(std::move(backend)), pumpTimer_(new QTimer(this)) {
  // Silences the port's volume alone; processing, meters and frame counts go on as usual.
  smokeOutputMuted_ = qEnvironmentVariable("ZARN_SMOKE_AUDIO_MUTED") == QLatin1String("1");
  pumpTimer_->setInterval(backend_->pumpIntervalMilliseconds());
  pumpTimer_->setTimerType(Qt::PreciseTimer);
  connect(pumpTimer_, &QTimer::timeout, this, &ZarnQtQuickAudioWorker::pump);
  meterTimer_.start();
  snapshotTimer_.start();
}

ZarnQtQuickAudioWorker::~ZarnQtQuickAudioWorker() {
  disconnect();
  stopSink();
}

void ZarnQtQuickAudioWorker::enableFlushToZero() { zarn::dsp::enableFlushToZero(); }

void ZarnQtQuickAudioWorker::fail(const QString& message) {
  // Teardown comes first, so listeners see zero meters and a closed sink before the message. reset
  // leaves generation_ alone, so the error still names its own stream.
  reset();
  emit routeError(message, generation_);
}

// Applies one take in a fixed order: reset, controls, then one of overflow, buffer or finish. The
// old sink must be gone before the new stream's first buffer, and the controls must be set before
// that buffer is processed. rearm at the end tells the handoff whether buffers are to be held
// back.
void ZarnQtQuickAudioWorker::drain() {
  zarn::audio::AudioHandoffTake take = handoff_->take(holdingBuffers());
  if (take.resetRequested || take.generation != generation_) {
    // A reset within the same generation keeps the count, so finishStream can still tell that the
    // stream has delivered audio.
    if (take.generation != generation_) generationBuffers_ = 0;
    // Set before reset, so that the cleared meters and the empty snapshot go out under the new
    // stream's number and are accepted.
    generation_ = take.generation;
    reset();
    maxControlQueueDelayMs_ = 0;
    maxIngressAgeMs_ = 0;
  }
  ingressBuffers_ = take.queuedBuffers;
  ingressBytes_ = take.queuedBytes;
  ingressDurationUs_ = take.queuedDurationUs;
  ingressAgeMs_ = take.ingressAgeMs;
  coalescedControls_ = take.coalescedControls;
  maxIngressAgeMs_ = std::max(maxIngressAgeMs_, ingressAgeMs_);

  bool forceSnapshot = false;
  // A reset also applies the controls, so a new stream starts with the current ones even if none
  // changed.
  if (take.controlChanged || take.resetRequested) {
    const zarn::audio::AudioControlSnapshot& control = take.control;
    appliedControlSequence_ = take.controlSequence;
    // Must precede the reports below: the processor drops meters and beats that carry an old
    // revision.
    meterRevision_ = take.meterRevision;
    if (spectralMeterEnabled_ && !control.spectralMeterEnabled) {
      meters_.clearLevels();
      emit meterSnapshotChanged(levelList(meters_.levels()), meters_.peak(), generation_, meterRevision_);
    }
    forceSnapshot = spectralMeterEnabled_ != control.spectralMeterEnabled;
    spectralMeterEnabled_ = control.spectralMeterEnabled;
    // A switch either way restarts the tracker, so it does not join audio from both sides of a
    // gap.
    if (beatTrackingEnabled_ != control.beatTrackingEnabled) beatTracker_.reset();
    beatTrackingEnabled_ = control.beatTrackingEnabled;
    tempo_ = control.tempo;
    key_ = control.key;
    effects_ = control.effects;
    zarn::dsp::BandGains chainGains{};
    // gains_ keeps a copy because ensureSink must give the chain its gains again after a format
    // change.
    for (std::size_t i = 0; i < zarn::dsp::kBandCount; ++i) chainGains[i] = gains_[i] = control.gains[i];
    chain_.applyControl(tempo_, key_, chainGains);
    chain_.applyEffects(effects_);
    // NaN would pass through clamp, as comparisons with it are false, so a volume that is not
    // finite becomes silence. 1.7 becomes 1.0 and -0.2 becomes 0.0.
    sinkVolume_ = std::isfinite(control.volume) ? std::clamp(control.volume, 0.0, 1.0) : 0.0;
    applyPortVolume();
    // A stop applied here closes the sink and sets stopped_, so the buffer or finish taken along
    // with it is refused below.
    setTransportState(control.transportState);
    controlQueueDelayMs_ = take.controlQueueDelayMs;
    maxControlQueueDelayMs_ = std::max(maxControlQueueDelayMs_, controlQueueDelayMs_);
    controlPostedAtNs_ = take.controlPostedAtNs;
    // Starts the measurement that processBuffer ends at the next block with output.
    awaitingControlOutput_ = true;
  }

  // The handoff may have moved to another stream while the controls were being applied.
  if (currentGeneration()) {
    if (take.overflow) {
      emit routeError(QStringLiteral("Decoded audio queue exceeded its bounded capacity; playback stopped"),
                      generation_);
    } else if (take.buffer.isValid()) {
      processBuffer(take.buffer);
    } else if (take.finish) {
      finishStream();
    }
  }
  publishBufferSnapshot(forceSnapshot);
  handoff_->rearm(holdingBuffers());
}

// Back pressure for the handoff: true while paused, or while an open sink has more than 500 ms
// pending. At 48 kHz stereo, 192,000 pending bytes still admit a buffer and 192,008 do not. When
// stopped it is false, so that buffers are taken and dropped instead of piling up in the queue.
bool ZarnQtQuickAudioWorker::holdingBuffers() const {
  if (stopped_) return false;
  return paused_ || (port_ != nullptr && pendingBytes() > bytesForMicroseconds(sinkFormat_, kTakeLimitMicroseconds));
}

void ZarnQtQuickAudioWorker::applyPortVolume() {
  if (port_ != nullptr) port_->setVolume(smokeOutputMuted_ ? 0.0 : sinkVolume_);
}

// Processes one decoded buffer from conversion to output. Exceptions thrown on the way, including
// the backlog one from appendOutput, end in fail, which closes the sink.
void ZarnQtQuickAudioWorker::processBuffer(const QAudioBuffer& buffer) {
  if (finishing_ || stopped_ || !currentGeneration() || !buffer.isValid() || buffer.frameCount() < 1) return;
  try {
    // ensureSink has already reported the reason when it returns false.
    if (!ensureSink(buffer.format())) return;
    hadBuffers_ = true;
    ++generationBuffers_;
    const QAudioFormat format = buffer.format();
    const qint64 samples = static_cast<qint64>(buffer.frameCount()) * format.channelCount();
    const float* data = nullptr;
    switch (format.sampleFormat()) {
      case QAudioFormat::Float:
        // Float samples are read in place; integer ones go through conversion_, which is reused
        // between buffers.
        data = buffer.constData<float>();
        break;
      case QAudioFormat::UInt8:
      case QAudioFormat::Int16:
      case QAudioFormat::Int32: {
        conversion_.resize(static_cast<std::size_t>(samples));
        // The converter gets the byte count, the bytes per sample and the expected sample count; a
        // result other than 1 means that they do not fit together.
        if (zarn_lib_pcm_convert_float(buffer.constData<char>(), static_cast<std::uint64_t>(buffer.byteCount()),
                                       static_cast<std::uint32_t>(format.bytesPerSample()), conversion_.data(),
                                       static_cast<std::uint64_t>(samples)) != 1) {
          throw std::runtime_error("Invalid integer audio buffer geometry");
        }
        data = conversion_.data();
        break;
      }
      default:
        throw std::runtime_error("Unsupported audio sample format");
    }
    // Feeds the device before the chain's work, so that it has samples to play meanwhile.
    pump();
    // Read before processBlock, because this is the output frame where the buffer's sound will
    // begin; afterwards it would mark the end.
    const double outputStart = chain_.expectedOutputFrames();
    chain_.processBlock(data, static_cast<std::size_t>(samples), processed_);
    // A reset during processing makes this block part of an old stream, so it is dropped.
    if (!currentGeneration()) return;
    // A negative start time means that it is unknown. The buffer then leaves no mark, and the
    // played clock runs on from the one before.
    if (buffer.startTime() >= 0) {
      sourceMarks_.push_back({outputStart, buffer.startTime(), chain_.tempo()});
      // Bounds the list if marks come in faster than playback retires them.
      if (sourceMarks_.size() > 512) sourceMarks_.pop_front();
    }
    // The chain may still be filling and return nothing, so the delay runs to the first block that
    // has output.
    if (awaitingControlOutput_ && !processed_.empty()) {
      controlToNextProcessedBlockMs_ =
          static_cast<double>(zarn::audio::monotonicNanoseconds() - controlPostedAtNs_) / 1e6;
      awaitingControlOutput_ = false;
    }
    appendOutput(processed_);
    pump();
    publishBufferSnapshot(false);
  } catch (const std::exception& error) {
    fail(QString::fromUtf8(error.what()));
  }
}

// Runs for each buffer, so a changed default device is noticed in mid-stream: with no device
// chosen, wantedId follows the current default, and a difference closes the sink and opens
// another. Returns true with a port that matches the buffer's rate and channels; output is float
// whatever the input was.
bool ZarnQtQuickAudioWorker::ensureSink(const QAudioFormat& format) {
  QAudioFormat wanted = format;
  wanted.setSampleFormat(QAudioFormat::Float);
  std::optional<AudioOutputDevice> device;
  QByteArray wantedId;
  if (outputDeviceId_.isEmpty()) {
    device = backend_->defaultOutput();
    if (device) wantedId = device->id;
  } else {
    wantedId = outputDeviceId_.toUtf8();
    for (const AudioOutputDevice& candidate : backend_->outputs()) {
      if (candidate.id == wantedId) {
        device = candidate;
        break;
      }
    }
  }
  // A chosen device that has left the list still matches by its id, so its open port is kept here
  // and a fault is left to pump's error check.
  if (port_ != nullptr && sinkFormat_.sampleRate() == wanted.sampleRate() &&
      sinkFormat_.channelCount() == wanted.channelCount() && sinkFormat_.sampleFormat() == wanted.sampleFormat() &&
      openDeviceId_ == wantedId) {
    return true;
  }
  // Closes the old sink even if no new one can open, and discards its pending output, which was
  // made for the old format or device.
  stopSink();
  publishBeatSnapshot();
  publishBufferSnapshot(true);
  publishZeroMeters();
  if (!device) {
    const bool chosen = !outputDeviceId_.isEmpty();
    emit traceEvent(QStringLiteral("hardware.audio.missing"),
                    {{QStringLiteral("route"),
                      chosen ? QStringLiteral("selectedAudioOutput") : QStringLiteral("defaultAudioOutput")}});
    emit routeError(chosen ? QStringLiteral("Selected audio output device is unavailable")
                           : QStringLiteral("No audio output device is available"),
                    generation_);
    return false;
  }
  if (!backend_->supports(*device, wanted)) {
    emit traceEvent(QStringLiteral("hardware.audio.unsupported"),
                    {{QStringLiteral("device"), device->description},
                     {QStringLiteral("sampleRate"), wanted.sampleRate()},
                     {QStringLiteral("channels"), wanted.channelCount()},
                     {QStringLiteral("sampleFormat"), static_cast<int>(wanted.sampleFormat())}});
    emit routeError(QStringLiteral("The audio device does not support this sample rate/channel layout"), generation_);
    return false;
  }
  // The chain learns the new format first and then gets tempo, key, gains and effects from the
  // members, since this buffer may come without a control change.
  chain_.configureFormat(static_cast<std::uint32_t>(wanted.sampleRate()),
                         static_cast<std::uint32_t>(wanted.channelCount()));
  zarn::dsp::BandGains chainGains{};
  std::copy(gains_.begin(), gains_.begin() + zarn::dsp::kBandCount, chainGains.begin());
  chain_.applyControl(tempo_, key_, chainGains);
  chain_.applyEffects(effects_);
  // Set before the port exists; if opening fails, fail clears both through stopSink.
  sinkFormat_ = wanted;
  openDeviceId_ = device->id;
  port_ = backend_->createPort(*device, wanted, bytesForMicroseconds(wanted, kSinkBufferMicroseconds), this);
  if (port_ != nullptr) {
    connect(port_, &zarn::audio::AudioOutputPort::stateChanged, this, &ZarnQtQuickAudioWorker::onSinkStateChanged);
    applyPortVolume();
  }
  if (port_ == nullptr || !port_->start()) {
    fail(QStringLiteral("Could not open processed audio output"));
    return false;
  }
  // A pause that arrived with no port open could not suspend anything, so it takes effect here.
  if (paused_) port_->suspend();
  pumpTimer_->start();
  publishBufferSnapshot(true);
  return true;
}

void ZarnQtQuickAudioWorker::appendOutput(const std::vector<float>& block) {
  if (block.empty()) return;
  // When everything has been read, clearing spares a move; otherwise the read part is cut off once
  // it is large enough.
  if (readOffset_ > 0 && readOffset_ >= pending_.size()) {
    pending_.clear();
    readOffset_ = 0;
  } else if (readOffset_ >= kCompactBytes || readOffset_ * 2 >= pending_.size()) {
    pending_.remove(0, readOffset_);
    readOffset_ = 0;
  }
  const qint64 incoming = static_cast<qint64>(block.size() * sizeof(float));
  // Tested before the append, so a block goes in whole or not at all. With 700,000 bytes pending
  // at 48 kHz stereo float, 80,000 more would make 780,000, above the limit of 768,000. The
  // callers catch the exception and call fail.
  if (pendingBytes() + incoming > bytesForMicroseconds(sinkFormat_, kBacklogMicroseconds)) {
    const bool sink = port_ != nullptr;
    emit traceEvent(QStringLiteral("audio.backlog"),
                    {{QStringLiteral("paused"), paused_},
                     {QStringLiteral("finishing"), finishing_},
                     {QStringLiteral("pendingBytes"), pendingBytes()},
                     {QStringLiteral("incomingBytes"), incoming},
                     {QStringLiteral("sinkState"), sink ? static_cast<int>(port_->state()) : -1},
                     {QStringLiteral("pumpActive"), pumpTimer_->isActive()},
                     {QStringLiteral("freeBytes"), sink ? port_->bytesFree() : qint64(-1)},
                     {QStringLiteral("rate"), sinkFormat_.sampleRate()},
                     {QStringLiteral("elapsedUs"), qint64(-1)},
                     {QStringLiteral("processedUs"), qint64(-1)}});
    throw std::runtime_error("Audio output fell behind; playback stopped to avoid losing samples");
  }
  pending_.append(reinterpret_cast<const char*>(block.data()), incoming);
  // The tracker hears the chain's output, so it follows the tempo being played rather than the
  // source's. As the block is already in pending_, the reported output delay includes it.
  if (beatTrackingEnabled_ && meteringActive_) {
    beatTracker_.feed(block.data(), block.size(), static_cast<std::uint32_t>(sinkFormat_.sampleRate()),
                      static_cast<std::uint32_t>(sinkFormat_.channelCount()));
  }
  updateMeters(block);
  publishBufferSnapshot(false);
}

// Gathers the peak from each block while playing, but reports at most once in 50 ms.
void ZarnQtQuickAudioWorker::updateMeters(const std::vector<float>& block) {
  if (!meteringActive_) return;
  meters_.accumulate(block.data(), block.size());
  if (meterTimer_.elapsed() < 50) return;
  publishBeatSnapshot();
  meters_.foldPeak();
  if (spectralMeterEnabled_ &&
      !meters_.updateSpectrum(block.data(), block.size(), static_cast<std::uint32_t>(sinkFormat_.sampleRate()),
                              static_cast<std::uint32_t>(std::max(0, sinkFormat_.channelCount())))) {
    // Leaves the timer running, so the next block tries again at once instead of waiting another
    // 50 ms.
    return;
  }
  meterTimer_.restart();
  emit meterSnapshotChanged(levelList(meters_.levels()), meters_.peak(), generation_, meterRevision_);
}

// Moves pending output to the device, updates the played clock and detects the end of the stream.
// The timer calls it, and so do processBuffer and finishStream, to avoid waiting for a tick. While
// paused it returns at once, so drained waits for the resume as well.
void ZarnQtQuickAudioWorker::pump() {
  if (port_ == nullptr || paused_ || stopped_ || !currentGeneration()) return;
  // A sink that merely ran dry reports an underrun on some systems, also
  // after the last drain; only a real device fault ends the stream.
  const PortError error = port_->error();
  if (error == PortError::Open || error == PortError::IO || error == PortError::Fatal) {
    fail(QStringLiteral("Audio output device disconnected or failed"));
    return;
  }
  const qint64 waiting = pendingBytes();
  if (waiting > 0) {
    // A full device gives 0 and nothing is written; the next tick tries again.
    const qint64 n = std::min(port_->bytesFree(), waiting);
    if (n > 0) {
      const qint64 written = port_->write(pending_.constData() + readOffset_, n);
      if (written < 0) {
        fail(QStringLiteral("Failed to write processed audio"));
        return;
      }
      // The port may take less than offered, so the offset moves by what was written and the rest
      // stays pending.
      readOffset_ += written;
      if (readOffset_ >= pending_.size()) {
        pending_.clear();
        // With 100,000 bytes stored and 50,000 read, the second test holds and the array shrinks
        // to the unread half.
        readOffset_ = 0;
      } else if (readOffset_ > kCompactBytes - 1 || readOffset_ * 2 >= pending_.size()) {
        pending_.remove(0, readOffset_);
        readOffset_ = 0;
      }
      const qint64 frameBytes = 4 * std::max(1, sinkFormat_.channelCount());
      // This counter runs on through resets, while streamWrittenFrames_ starts again with each
      // sink and gives the played clock its base.
      renderedFrames_.fetch_add(static_cast<quint64>(written / frameBytes), std::memory_order_relaxed);
      streamWrittenFrames_ += static_cast<quint64>(written / frameBytes);
      publishBufferSnapshot(false);
    }
  }
  updatePlayedSourceTime();
  // Output has just been written, so there may be room for buffers that the handoff was holding
  // back.
  if (!holdingBuffers()) handoff_->wakeForQueuedBuffers();
  // An empty pending_ is not enough, as the device may still be playing its own buffer; Idle shows
  // that this has run dry too.
  if (finishing_ && pendingBytes() == 0 && port_->state() == PortState::Idle) {
    const quint64 generation = generation_;
    reset();
    emit drained(generation);
  }
}

// Works out which source time is leaving the device. With 96,000 frames written and 15,360 bytes
// (1,920 stereo frames) still queued, frame 94,080 is leaving. A mark at frame 90,000 with source
// time 2,000,000 us and tempo 1.25 lies 4,080 frames back, which is 106,250 us of source at 48
// kHz, so the clock reads 2,106,250 us.
void ZarnQtQuickAudioWorker::updatePlayedSourceTime() {
  if (port_ == nullptr || sourceMarks_.empty()) return;
  const qint64 frameBytes = 4 * std::max(1, sinkFormat_.channelCount());
  const qint64 queued = std::max<qint64>(0, port_->bufferSize() - port_->bytesFree()) / frameBytes;
  const double leaving = static_cast<double>(streamWrittenFrames_) - static_cast<double>(queued);
  while (sourceMarks_.size() > 1 && sourceMarks_[1].outputFrame <= leaving) sourceMarks_.pop_front();
  const SourceMark& mark = sourceMarks_.front();
  // The first marked buffer has not reached the loudspeaker yet, so the clock keeps its value, -1
  // on a fresh sink.
  if (leaving < mark.outputFrame) return;
  const double offsetUs = (leaving - mark.outputFrame) * mark.tempo * 1e6 / sinkFormat_.sampleRate();
  playedSourceUs_->store(mark.sourceUs + static_cast<qint64>(offsetUs), std::memory_order_relaxed);
}

void ZarnQtQuickAudioWorker::finishStream() {
  if (finishing_ || stopped_ || !currentGeneration()) return;
  // Counts buffers of the whole generation, not of the current sink, so a device change near the
  // end is not mistaken for a source without audio.
  if (generationBuffers_ == 0) {
    emit routeError(QStringLiteral("No decoded audio received. Zarn requires the Qt FFmpeg media backend."),
                    generation_);
    return;
  }
  try {
    // Fetches the tail that the chain still holds back. Without a port it is dropped: the format
    // is invalid then, the backlog limit is 0, and appendOutput would throw.
    chain_.flush(processed_);
    if (port_ != nullptr) appendOutput(processed_);
    // Set once the tail is pending and before the pump, which may then report drained. From here
    // on processBuffer refuses further buffers.
    finishing_ = true;
    if (port_ == nullptr) {
      // The sink was closed after the last buffer (a device change): nothing
      // is left to play.
      const quint64 generation = generation_;
      reset();
      emit drained(generation);
      return;
    }
    pump();
  } catch (const std::exception& error) {
    fail(QString::fromUtf8(error.what()));
  }
}

// Closes the port and clears what belongs to one sink, without sending reports; reset and
// ensureSink do that afterwards. Controls, transport state and generation_ survive, so the next
// buffer can open a sink with the same settings.
void ZarnQtQuickAudioWorker::stopSink() {
  if (pumpTimer_ != nullptr) pumpTimer_->stop();
  if (port_ != nullptr) {
    // Disconnected before stop, so that the port's last state change is not counted or published
    // as an event of a live sink.
    port_->disconnect(this);
    port_->stop();
    port_->deleteLater();
    port_ = nullptr;
  }
  sinkFormat_ = QAudioFormat();
  openDeviceId_.clear();
  pending_.clear();
  readOffset_ = 0;
  chain_.reset();
  finishing_ = false;
  hadBuffers_ = false;
  beatTracker_.reset();
  idleTransitions_ = 0;
  meters_.clear();
  sourceMarks_.clear();
  streamWrittenFrames_ = 0;
  // -1 tells readers of the clock that nothing is playing.
  playedSourceUs_->store(-1, std::memory_order_relaxed);
}

// Sends what meters_ holds, so its callers must have cleared it first, as stopSink does.
void ZarnQtQuickAudioWorker::publishZeroMeters() {
  emit meterSnapshotChanged(levelList(meters_.levels()), meters_.peak(), generation_, meterRevision_);
}

void ZarnQtQuickAudioWorker::reset() {
  stopSink();
  publishBeatSnapshot();
  publishBufferSnapshot(true);
  publishZeroMeters();
}

// Stops metering before it touches the port, so a pause or stop reports cleared beat and meters. A
// stop closes the sink, while a pause keeps the port and its pending output for the resume.
void ZarnQtQuickAudioWorker::setTransportState(const QString& state) {
  const bool stopped = zarn::audio::isStoppedTransport(state);
  if (zarn::audio::isPausedOrStoppedTransport(state)) {
    meteringActive_ = false;
    beatTracker_.reset();
    publishBeatSnapshot();
    if (meters_.anyNonZero()) {
      meters_.clear();
      publishZeroMeters();
    }
  } else {
    meteringActive_ = true;
  }
  stopped_ = stopped;
  if (stopped) {
    // The port goes with the stop, so there is nothing left to resume; a later start opens a fresh
    // one.
    paused_ = false;
    reset();
    return;
  }
  const bool paused = state == QLatin1String("paused");
  // Repeated states must not suspend or resume the port again. Without a port the flag is just
  // kept, for ensureSink to apply.
  if (paused != paused_) {
    paused_ = paused;
    if (port_ != nullptr) {
      if (paused) {
        port_->suspend();
      } else {
        port_->resume();
      }
    }
  }
}

// A blank id trims to empty, which selects the default device. An unchanged id returns early, so
// playback is not interrupted; a new one closes the sink, and the next buffer opens the other
// device.
void ZarnQtQuickAudioWorker::setOutputDeviceId(const QString& deviceId) {
  const QString trimmed = deviceId.trimmed();
  if (trimmed == outputDeviceId_) return;
  outputDeviceId_ = trimmed;
  reset();
}

void ZarnQtQuickAudioWorker::setVolume(double volume) {
  sinkVolume_ = std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 0.0;
  applyPortVolume();
}

void ZarnQtQuickAudioWorker::onSinkStateChanged(PortState state) {
  // Counts the times the device ran dry in mid-stream. Going idle at the end of the stream, or
  // before the first buffer, is expected and not counted.
  if (state == PortState::Idle && !finishing_ && hadBuffers_) ++idleTransitions_;
  publishBufferSnapshot(true);
}

double ZarnQtQuickAudioWorker::bytesToMilliseconds(qint64 bytes) const {
  if (!sinkFormat_.isValid() || sinkFormat_.bytesPerFrame() <= 0) return 0.0;
  // The format gives microseconds; 192,000 bytes of 48 kHz stereo float come to 500.0 ms.
  return static_cast<double>(sinkFormat_.durationForBytes(bytes)) / 1000.0;
}

void ZarnQtQuickAudioWorker::publishBeatSnapshot() {
  if (!beatTrackingEnabled_) return;
  double outputDelay = 0.0;
  if (port_ != nullptr && sinkFormat_.isValid()) {
    // Sound still to be heard is what waits here plus what the device has queued: 38,400 and
    // 15,360 bytes at 48 kHz stereo float make 140 ms.
    outputDelay = bytesToMilliseconds(pendingBytes() + std::max<qint64>(0, port_->bufferSize() - port_->bytesFree()));
  }
  // -1 marks an age that is unknown because the tracker has no lock.
  const double age = beatTracker_.locked() && beatTracker_.sampleRate() > 0 ? beatTracker_.sinceBeatMs() : -1.0;
  emit beatSnapshotChanged(beatTracker_.bpm(), beatTracker_.confidence(), age, outputDelay, beatTracker_.beatCount(),
                           monotonicMilliseconds(), generation_, meterRevision_);
}

// Limits routine snapshots to one in 250 ms, as pump and processBuffer ask far more often. force
// passes the limit for changes that should show at once, such as a reset or a new sink state.
void ZarnQtQuickAudioWorker::publishBufferSnapshot(bool force) {
  if (!force && snapshotTimer_.elapsed() < 250) return;
  snapshotTimer_.restart();
  const bool sink = port_ != nullptr;
  const int rate = sink ? sinkFormat_.sampleRate() : 0;
  const int channels = sink ? sinkFormat_.channelCount() : 0;
  // Without a sink channels is 0; counting at least one keeps the frame divisions below from
  // dividing by zero.
  const qint64 frameBytes = 4 * std::max(1, channels);
  const qint64 bufferBytes = sink ? port_->bufferSize() : 0;
  const qint64 freeBytes = sink ? port_->bytesFree() : 0;
  const quint64 processorFrames = chain_.bufferedFrames();
  QVariantMap map;
  map.insert(QStringLiteral("smokeOutputMuted"), smokeOutputMuted_);
  map.insert(QStringLiteral("sinkVolume"), sink ? port_->volume() : 0.0);
  map.insert(QStringLiteral("pendingBytes"), pendingBytes());
  map.insert(QStringLiteral("renderedFrames"), renderedFrames());
  map.insert(QStringLiteral("idleTransitions"), idleTransitions_);
  map.insert(QStringLiteral("paused"), paused_);
  map.insert(QStringLiteral("finishing"), finishing_);
  map.insert(QStringLiteral("hadBuffers"), hadBuffers_);
  map.insert(QStringLiteral("generation"), generation_);
  map.insert(QStringLiteral("ingressBuffers"), ingressBuffers_);
  map.insert(QStringLiteral("ingressBytes"), ingressBytes_);
  map.insert(QStringLiteral("ingressDurationMs"), static_cast<double>(ingressDurationUs_) / 1000.0);
  map.insert(QStringLiteral("ingressAgeMs"), ingressAgeMs_);
  map.insert(QStringLiteral("maxIngressAgeMs"), maxIngressAgeMs_);
  map.insert(QStringLiteral("controlQueueDelayMs"), controlQueueDelayMs_);
  map.insert(QStringLiteral("maxControlQueueDelayMs"), maxControlQueueDelayMs_);
  map.insert(QStringLiteral("controlToNextProcessedBlockMs"), controlToNextProcessedBlockMs_);
  map.insert(QStringLiteral("awaitingControlOutput"), awaitingControlOutput_);
  map.insert(QStringLiteral("appliedControlSequence"), appliedControlSequence_);
  map.insert(QStringLiteral("coalescedControls"), coalescedControls_);
  map.insert(QStringLiteral("processorBufferedFrames"), processorFrames);
  map.insert(QStringLiteral("processorInitialLatencyFrames"), static_cast<quint64>(chain_.initialLatencyFrames()));
  map.insert(QStringLiteral("spectralMeterEnabled"), spectralMeterEnabled_);
  // -1 stands for no sink, here and in sinkError, so that it cannot be taken for one of the port's
  // own values.
  map.insert(QStringLiteral("sinkState"), sink ? static_cast<int>(port_->state()) : -1);
  map.insert(QStringLiteral("sinkError"), sink ? static_cast<int>(port_->error()) : -1);
  map.insert(QStringLiteral("bufferBytes"), bufferBytes);
  map.insert(QStringLiteral("bytesFree"), freeBytes);
  map.insert(QStringLiteral("bufferFrames"), bufferBytes / frameBytes);
  map.insert(QStringLiteral("framesFree"), freeBytes / frameBytes);
  map.insert(QStringLiteral("sampleRate"), rate);
  map.insert(QStringLiteral("channels"), channels);
  map.insert(QStringLiteral("pendingDurationMs"), sink ? bytesToMilliseconds(pendingBytes()) : 0.0);
  map.insert(QStringLiteral("deviceQueuedDurationMs"), sink ? bytesToMilliseconds(bufferBytes - freeBytes) : 0.0);
  map.insert(QStringLiteral("processorBufferedDurationMs"),
             rate > 0 ? static_cast<double>(processorFrames) * 1000.0 / rate : 0.0);
  // Even a forced snapshot is dropped when nothing in it has changed. The generation is part of
  // the map, so a new stream gets through with otherwise equal figures.
  if (map == lastSnapshot_) return;
  lastSnapshot_ = map;
  emit bufferSnapshotChanged(map);
}
