// One processed audio route (the karaoke player or a music deck): the GUI
// thread's facade. Decoded buffers arrive through audioBufferOutput() on
// the decoding thread and go straight into the route's handoff; the worker
// on the route's own output thread ("Zarn audio output") processes and
// plays them. Reports from the worker pass here only while they belong to
// the current stream (generation) and, for meters and beat, the current
// transport state (meter revision).
//
// What the transport calls: reset() on a new source or a seek,
// setTransportState() with "playing", "paused" or "stopped", finishStream()
// at the end of the media, then waits for drained().
#pragma once

#include <QObject>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

#include "audio/audio_handoff.h"
#include "audio/audio_output_port.h"
#include "audio/zarn_audio_buffer_output.h"
#include "audio_effect_settings.h"

class QThread;
class ZarnQtQuickAudioWorker;

class ZarnQtQuickAudioProcessor : public QObject {
  Q_OBJECT
  Q_PROPERTY(double peakAmplitude READ peakAmplitude NOTIFY meterLevelsChanged)
  Q_PROPERTY(qulonglong renderedFrames READ renderedFrames NOTIFY meterLevelsChanged)
  Q_PROPERTY(QVariantMap bufferSnapshot READ bufferSnapshot NOTIFY bufferSnapshotChanged)
  Q_PROPERTY(double beatBpm READ beatBpm NOTIFY beatChanged)
  Q_PROPERTY(double beatConfidence READ beatConfidence NOTIFY beatChanged)
  Q_PROPERTY(qulonglong beatCount READ beatCount NOTIFY beatChanged)

 public:
  // Plays through the process's default output backend (Qt's devices
  // unless a test installed another).
  explicit ZarnQtQuickAudioProcessor(QObject* parent = nullptr);
  ZarnQtQuickAudioProcessor(std::shared_ptr<zarn::audio::AudioOutputBackend> backend, QObject* parent);
  ~ZarnQtQuickAudioProcessor() override;

  double peakAmplitude() const { return peak_; }
  qulonglong renderedFrames() const;
  QVariantMap bufferSnapshot() const { return bufferSnapshot_; }
  double beatBpm() const { return beat_.bpm; }
  double beatConfidence() const { return beat_.confidence; }
  qulonglong beatCount() const { return beat_.count; }

  Q_INVOKABLE double beatEnvelope() const;
  Q_INVOKABLE void setVolume(double volume);
  Q_INVOKABLE void setOutputDeviceId(const QString& deviceId);
  Q_INVOKABLE void setSpectralMeterEnabled(bool enabled);
  Q_INVOKABLE void reset();
  Q_INVOKABLE void setTransportState(const QString& state);
  Q_INVOKABLE void finishStream();

  // For the operator state.
  ZarnAudioBufferOutput* audioBufferOutput() const { return bufferOutput_; }
  QVariantList meterLevels() const { return meterLevels_; }
  void setEqualizerGains(const QVariantList& gains);
  void setTempoAndKey(double tempo, int key);
  void setEffects(const zarn::dsp::AudioEffectSettings& settings);
  void setBeatTrackingEnabled(bool enabled);
  bool beatTrackingEnabled() const { return beatTrackingEnabled_; }
  bool spectralMeterEnabled() const { return spectralMeterEnabled_; }
  QString transportState() const { return transportState_; }
  // Source time at the loudspeaker in ms, -1 when nothing plays.
  double playedSourceMilliseconds() const;
  const zarn::audio::AudioHandoff& handoff() const { return *handoff_; }

 signals:
  void meterLevelsChanged();
  void bufferSnapshotChanged();
  void beatChanged();
  void routeError(QString message);
  void drained();
  // A session trace event of the route ("hardware.audio.missing", ...).
  void traceEvent(QString name, QVariantMap details);

 private:
  struct BeatFigures {
    double bpm = 0, confidence = 0, ageMs = 0, outputDelayMs = 0;
    qulonglong count = 0;
    qlonglong observedAtMs = 0;
  };
  void clearBeat();
  void clearMetersAndBeat();
  bool playing() const { return !zarn::audio::isPausedOrStoppedTransport(transportState_); }

  ZarnAudioBufferOutput* bufferOutput_;
  QThread* thread_;
  std::shared_ptr<zarn::audio::AudioHandoff> handoff_;
  ZarnQtQuickAudioWorker* worker_;
  QVariantList meterLevels_;
  QVariantMap bufferSnapshot_;
  double peak_ = 0.0;
  bool spectralMeterEnabled_ = true;
  QString transportState_;
  bool beatTrackingEnabled_ = false;
  BeatFigures beat_;
};
