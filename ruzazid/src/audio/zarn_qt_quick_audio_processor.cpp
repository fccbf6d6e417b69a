/*
 * Front of one audio route: it builds the worker and its thread, wires decoded buffers into the
 * handoff, and keeps the latest meter, beat and buffer figures for its readers. Most settings go
 * into the handoff, whose wake callback posts a drain to the worker's thread; the output device id
 * travels as a queued call instead. Worker reports arrive later than they were sent, so errors,
 * drained notices and figures are checked against the handoff's current generation or meter
 * revision before they are stored or passed on. Trace events pass unchecked.
 */
#include "audio/zarn_qt_quick_audio_processor.h"

#include <QThread>

#include <algorithm>
#include <cmath>

#include "audio/zarn_qt_quick_audio_worker.h"
#include "beat_tracker.h"

namespace {

// The warning in the destructor names the same 2 s, so change both together.
constexpr unsigned long kShutdownWaitMilliseconds = 2000;

// One 0.0 per band, so readers find kBandCount entries before the first report and after a clear.
QVariantList zeroLevels() { return QVariantList(static_cast<qsizetype>(zarn::dsp::kBandCount), 0.0); }

}  // namespace

ZarnQtQuickAudioProcessor::ZarnQtQuickAudioProcessor(QObject* parent)
    : ZarnQtQuickAudioProcessor(zarn::audio::defaultAudioOutputBackend(), parent) {}

ZarnQtQuickAudioProcessor::ZarnQtQuickAudioProcessor(std::shared_ptr<zarn::audio::AudioOutputBackend> backend,
                                                     QObject* parent)
    : QObject(parent),
      bufferOutput_(new ZarnAudioBufferOutput(this)),
      thread_(new QThread(this)),
      handoff_(std::make_shared<zarn::audio::AudioHandoff>()),
      worker_(new ZarnQtQuickAudioWorker(handoff_, std::move(backend))),
      meterLevels_(zeroLevels()) {
  thread_->setObjectName(QStringLiteral("Zarn audio output"));
  worker_->moveToThread(thread_);
  // The worker has no parent, since moveToThread refuses an object that has one, so this
  // connection is what frees it. Qt still runs deferred deletions for a thread that has just
  // emitted finished.
  connect(thread_, &QThread::finished, worker_, &QObject::deleteLater);
  // started is emitted on the new thread before its event loop runs, so the floating-point mode,
  // which belongs to the thread that sets it, is in place before the first drain.
  connect(thread_, &QThread::started, worker_, &ZarnQtQuickAudioWorker::enableFlushToZero, Qt::DirectConnection);

  ZarnQtQuickAudioWorker* worker = worker_;
  // Posts an event instead of draining on the spot, because the caller may be on the GUI or the
  // decoding thread while drain must run on the worker's.
  handoff_->setWake([worker] { QMetaObject::invokeMethod(worker, &ZarnQtQuickAudioWorker::drain, Qt::QueuedConnection); });

  std::shared_ptr<zarn::audio::AudioHandoff> handoff = handoff_;
  // Direct makes the push run on the emitting thread rather than wait in the worker's event queue.
  // worker_ is the context object, which is why the destructor can cut this path with
  // disconnect(worker_).
  connect(
      bufferOutput_, &ZarnAudioBufferOutput::audioBufferReceived, worker_,
      [handoff](const QAudioBuffer& buffer) { handoff->push(buffer); }, Qt::DirectConnection);
  // Neither callback captures this: they hold the handoff and the clock themselves.
  bufferOutput_->setRouteFigures([handoff] { return static_cast<qint64>(handoff->queuedDurationUs()); },
                                 [clock = worker_->playedSourceClock()] { return clock->load(std::memory_order_relaxed); });

  // The report crosses threads through the event queue; a reset made meanwhile turns it into an
  // old stream's error, which is dropped.
  connect(worker_, &ZarnQtQuickAudioWorker::routeError, this, [this](const QString& message, qulonglong generation) {
    if (handoff_->isCurrentGeneration(generation)) emit routeError(message);
  });
  connect(worker_, &ZarnQtQuickAudioWorker::drained, this, [this](qulonglong generation) {
    if (handoff_->isCurrentGeneration(generation)) emit drained();
  });
  connect(worker_, &ZarnQtQuickAudioWorker::bufferSnapshotChanged, this, [this](const QVariantMap& snapshot) {
    if (!handoff_->isCurrentGeneration(snapshot.value(QStringLiteral("generation")).toULongLong())) return;
    bufferSnapshot_ = snapshot;
    emit bufferSnapshotChanged();
  });
  connect(worker_, &ZarnQtQuickAudioWorker::meterSnapshotChanged, this,
          [this](const QVariantList& levels, double peak, qulonglong generation, qulonglong meterRevision) {
            // Without the playing() test, a report queued just before a pause would refill the
            // levels that setTransportState has cleared.
            if (!handoff_->isCurrentMeterRevision(generation, meterRevision) || !playing()) return;
            meterLevels_ = levels;
            peak_ = peak;
            emit meterLevelsChanged();
          });
  connect(worker_, &ZarnQtQuickAudioWorker::beatSnapshotChanged, this,
          [this](double bpm, double confidence, double age, double delay, qulonglong count, qlonglong observedAt,
                 qulonglong generation, qulonglong meterRevision) {
            if (!beatTrackingEnabled_ || !handoff_->isCurrentMeterRevision(generation, meterRevision) || !playing()) {
              return;
            }
            // Age, delay and observation time are stored silently, since beatEnvelope reads them
            // on demand; a new tempo, confidence or count is what listeners hear of.
            const bool changed = bpm != beat_.bpm || confidence != beat_.confidence || count != beat_.count;
            beat_ = {bpm, confidence, age, delay, count, observedAt};
            if (changed) emit beatChanged();
          });
  connect(worker_, &ZarnQtQuickAudioWorker::traceEvent, this, &ZarnQtQuickAudioProcessor::traceEvent);
  // Started last, so that started and the first drain find the connections made.
  thread_->start(QThread::InheritPriority);
}

ZarnQtQuickAudioProcessor::~ZarnQtQuickAudioProcessor() {
  bufferOutput_->disconnect(worker_);
  bufferOutput_->setRouteFigures({}, {});
  handoff_->close();
  // The worker closes its sink on its own thread, then ends the thread. A
  // stuck device must not hang the program's exit: give it 2 s.
  ZarnQtQuickAudioWorker* worker = worker_;
  // Queued behind drains already posted. quit ends the event loop, and finished then deletes the
  // worker.
  QMetaObject::invokeMethod(
      worker_,
      [worker] {
        worker->reset();
        QThread::currentThread()->quit();
      },
      Qt::QueuedConnection);
  if (!thread_->wait(kShutdownWaitMilliseconds)) {
    // Left to finish on its own; it deletes the worker and itself then.
    thread_->setParent(nullptr);
    connect(thread_, &QThread::finished, thread_, &QObject::deleteLater);
    qWarning("Zarn audio output did not stop within 2 s");
  }
}

qulonglong ZarnQtQuickAudioProcessor::renderedFrames() const { return worker_->renderedFrames(); }

// A negative time is the marker for silence and becomes exactly -1.0; dividing it would give
// -0.001. 2,500,000 us gives 2500.0.
double ZarnQtQuickAudioProcessor::playedSourceMilliseconds() const {
  const qint64 us = worker_->playedSourceMicroseconds();
  return us < 0 ? -1.0 : static_cast<double>(us) / 1000.0;
}

// Extrapolates from the last report without asking the worker. Both sides read the same monotonic
// clock, so a report stamped 10,000 ms and read at 10,040 ms passes on 40 ms. observedAtMs is 0
// until a report arrives after a clear.
double ZarnQtQuickAudioProcessor::beatEnvelope() const {
  if (!beatTrackingEnabled_ || beat_.observedAtMs == 0 || !playing()) return 0.0;
  const qint64 now = zarn::audio::monotonicNanoseconds() / 1000000;
  return zarn::dsp::beatEnvelopeAt(beat_.bpm, beat_.confidence, beat_.ageMs, beat_.outputDelayMs,
                                   static_cast<double>(now - beat_.observedAtMs));
}

void ZarnQtQuickAudioProcessor::setVolume(double volume) { handoff_->setVolume(volume); }

void ZarnQtQuickAudioProcessor::setOutputDeviceId(const QString& deviceId) {
  const QString copy = deviceId;
  QMetaObject::invokeMethod(worker_, [worker = worker_, copy] { worker->setOutputDeviceId(copy); },
                            Qt::QueuedConnection);
}

// A short list is filled up with 0.0 and surplus entries are ignored, so the handoff gets a full
// set of bands.
void ZarnQtQuickAudioProcessor::setEqualizerGains(const QVariantList& gains) {
  zarn::dsp::BandGains bandGains{};
  for (qsizetype i = 0; i < static_cast<qsizetype>(bandGains.size()); ++i) {
    bandGains[static_cast<std::size_t>(i)] = i < gains.size() ? gains.at(i).toDouble() : 0.0;
  }
  handoff_->setEqualizerGains(bandGains);
}

void ZarnQtQuickAudioProcessor::setTempoAndKey(double tempo, int key) { handoff_->setTempoAndKey(tempo, key); }

void ZarnQtQuickAudioProcessor::setEffects(const zarn::dsp::AudioEffectSettings& settings) {
  handoff_->setEffects(settings);
}

void ZarnQtQuickAudioProcessor::setSpectralMeterEnabled(bool enabled) {
  if (enabled == spectralMeterEnabled_) return;
  spectralMeterEnabled_ = enabled;
  handoff_->setSpectralMeterEnabled(enabled);
  // Clears the bands but leaves peak_, which the worker goes on measuring with the spectrum off.
  if (!enabled) {
    const bool any = std::any_of(meterLevels_.cbegin(), meterLevels_.cend(), [](const QVariant& v) { return v.toDouble() != 0.0; });
    meterLevels_ = zeroLevels();
    if (any) emit meterLevelsChanged();
  }
}

void ZarnQtQuickAudioProcessor::setBeatTrackingEnabled(bool enabled) {
  if (enabled == beatTrackingEnabled_) return;
  beatTrackingEnabled_ = enabled;
  handoff_->setBeatTrackingEnabled(enabled);
  clearBeat();
}

void ZarnQtQuickAudioProcessor::clearBeat() {
  // Judged before the figures are wiped, so clearing an already empty beat stays silent.
  const bool announce = beat_.bpm != 0 || beat_.confidence != 0 || beat_.count != 0;
  beat_ = BeatFigures{};
  if (announce) emit beatChanged();
}

void ZarnQtQuickAudioProcessor::clearMetersAndBeat() {
  clearBeat();
  const bool any = peak_ != 0.0 || std::any_of(meterLevels_.cbegin(), meterLevels_.cend(),
                                                [](const QVariant& v) { return v.toDouble() != 0.0; });
  peak_ = 0.0;
  meterLevels_ = zeroLevels();
  if (any) emit meterLevelsChanged();
}

void ZarnQtQuickAudioProcessor::setTransportState(const QString& state) {
  if (state == transportState_) return;
  // Stored before the test below, because playing() reads it.
  transportState_ = state;
  handoff_->setTransportState(state);
  if (!playing()) clearMetersAndBeat();
}

void ZarnQtQuickAudioProcessor::reset() {
  // The handoff goes first, so that old reports still queued fail their generation check and
  // cannot refill the cleared figures.
  handoff_->reset();
  clearMetersAndBeat();
}

void ZarnQtQuickAudioProcessor::finishStream() { handoff_->finishStream(); }
