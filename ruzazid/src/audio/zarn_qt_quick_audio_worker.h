// The half of a processed audio route that lives on the route's output
// thread ("Zarn audio output"): takes buffers and controls from the route's
// handoff, runs the processing chain, keeps the processed audio pending and
// pumps it into an output port every few milliseconds. Reports meters,
// beat, a diagnostic snapshot, errors and the end of a drained stream,
// each tagged with the stream's generation. Everything but renderedFrames
// and the played source time is used on the output thread only.
#pragma once

#include <QAudioFormat>
#include <QElapsedTimer>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <deque>
#include <memory>
#include <vector>

#include "audio/audio_handoff.h"
#include "audio/audio_output_port.h"
#include "audio_processing_chain.h"
#include "beat_tracker.h"
#include "route_meters.h"

class QTimer;

class ZarnQtQuickAudioWorker : public QObject {
  Q_OBJECT
  Q_PROPERTY(double peakAmplitude READ peakAmplitude NOTIFY meterLevelsChanged)
  Q_PROPERTY(qulonglong renderedFrames READ renderedFrames NOTIFY meterLevelsChanged)
  Q_PROPERTY(QVariantMap bufferSnapshot READ bufferSnapshot NOTIFY bufferSnapshotChanged)

 public:
  ZarnQtQuickAudioWorker(std::shared_ptr<zarn::audio::AudioHandoff> handoff,
                         std::shared_ptr<zarn::audio::AudioOutputBackend> backend);
  ~ZarnQtQuickAudioWorker() override;

  double peakAmplitude() const { return meters_.peak(); }
  qulonglong renderedFrames() const { return renderedFrames_.load(std::memory_order_relaxed); }
  QVariantMap bufferSnapshot() const { return lastSnapshot_; }
  // Source time at the loudspeaker in microseconds, -1 when unknown. Any thread.
  qint64 playedSourceMicroseconds() const { return playedSourceUs_->load(std::memory_order_relaxed); }
  std::shared_ptr<const std::atomic<qint64>> playedSourceClock() const { return playedSourceUs_; }

  Q_INVOKABLE void setVolume(double volume);
  Q_INVOKABLE void setOutputDeviceId(const QString& deviceId);
  Q_INVOKABLE void reset();
  Q_INVOKABLE void setTransportState(const QString& state);
  Q_INVOKABLE void finishStream();
  // One per wake of the handoff.
  Q_INVOKABLE void drain();
  // Denormals flushed to zero on the calling (output) thread.
  Q_INVOKABLE void enableFlushToZero();

 signals:
  void meterLevelsChanged();
  void meterSnapshotChanged(QVariantList levels, double peakAmplitude, qulonglong generation,
                            qulonglong meterRevision);
  void beatSnapshotChanged(double bpm, double confidence, double ageMilliseconds, double outputDelayMilliseconds,
                           qulonglong beatCount, qlonglong observedAtMilliseconds, qulonglong generation,
                           qulonglong meterRevision);
  void bufferSnapshotChanged(QVariantMap snapshot);
  void routeError(QString message, qulonglong generation);
  void drained(qulonglong generation);
  void traceEvent(QString name, QVariantMap details);

 private:
  struct SourceMark {
    double outputFrame;  // chain output index where the block starts
    qint64 sourceUs;     // the block's start time
    double tempo;
  };

  void fail(const QString& message);
  void processBuffer(const QAudioBuffer& buffer);
  bool ensureSink(const QAudioFormat& format);
  void appendOutput(const std::vector<float>& block);
  void pump();
  void stopSink();
  void onSinkStateChanged(zarn::audio::PortState state);
  void publishBufferSnapshot(bool force);
  void publishBeatSnapshot();
  void publishZeroMeters();
  void updateMeters(const std::vector<float>& block);
  void updatePlayedSourceTime();
  qint64 pendingBytes() const { return static_cast<qint64>(pending_.size()) - readOffset_; }
  double bytesToMilliseconds(qint64 bytes) const;
  // Paused, or with half a second of output already waiting, the source
  // stays in the handoff: at a slow tempo it would overrun the backlog.
  bool holdingBuffers() const;
  bool currentGeneration() const { return handoff_->isCurrentGeneration(generation_); }
  void applyPortVolume();

  std::shared_ptr<zarn::audio::AudioHandoff> handoff_;
  std::shared_ptr<zarn::audio::AudioOutputBackend> backend_;
  quint64 generation_ = 1;
  quint64 appliedControlSequence_ = 0;
  quint64 meterRevision_ = 0;
  quint64 coalescedControls_ = 0;
  quint64 ingressBuffers_ = 0, ingressBytes_ = 0, ingressDurationUs_ = 0;
  double ingressAgeMs_ = 0, maxIngressAgeMs_ = 0;
  double controlQueueDelayMs_ = 0, maxControlQueueDelayMs_ = 0;
  double controlToNextProcessedBlockMs_ = 0;
  qint64 controlPostedAtNs_ = 0;
  bool awaitingControlOutput_ = false;
  bool spectralMeterEnabled_ = true;
  bool meteringActive_ = true;
  bool beatTrackingEnabled_ = false;
  zarn::dsp::BeatTracker beatTracker_;
  zarn::audio::AudioOutputPort* port_ = nullptr;
  QAudioFormat sinkFormat_;
  QString outputDeviceId_;
  QByteArray openDeviceId_;
  zarn::dsp::BandGains gains_{};
  zarn::dsp::RouteMeters meters_;
  QElapsedTimer meterTimer_, snapshotTimer_;
  QTimer* pumpTimer_ = nullptr;
  zarn::dsp::AudioProcessingChain chain_;
  std::vector<float> conversion_, processed_;
  QByteArray pending_;
  qint64 readOffset_ = 0;
  QVariantMap lastSnapshot_;
  bool finishing_ = false;
  bool paused_ = false;
  bool stopped_ = false;
  bool hadBuffers_ = false;
  // Buffers of this generation that reached the chain; a sink reopened
  // after the last buffer does not make the stream look empty.
  quint64 generationBuffers_ = 0;
  quint64 idleTransitions_ = 0;
  double sinkVolume_ = 1.0;
  double tempo_ = 1.0;
  int key_ = 0;
  zarn::dsp::AudioEffectSettings effects_;
  bool smokeOutputMuted_ = false;
  std::atomic<quint64> renderedFrames_{0};
  std::shared_ptr<std::atomic<qint64>> playedSourceUs_ = std::make_shared<std::atomic<qint64>>(-1);
  std::deque<SourceMark> sourceMarks_;
  quint64 streamWrittenFrames_ = 0;
};
