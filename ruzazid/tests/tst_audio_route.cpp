// The processed audio route end to end through the offline output port:
// what plays, one drained per stream, pause and resume, format changes,
// the handoff's bounds, device faults and reports of stale streams.
#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>
#include <random>

#include "audio/offline_audio_output_backend.h"
#include "audio/zarn_qt_quick_audio_processor.h"
#include "audio_processing_chain.h"

namespace {

using zarn::audio::AudioOutputDevice;
using zarn::audio::OfflineAudioOutputBackend;
using zarn::audio::PortError;

// Intervals of 1 ms keep the waits in these tests short. The pointer is shared because the route
// uses the backend while the test sets faults on it and reads back what was played.
std::shared_ptr<OfflineAudioOutputBackend> fastBackend() {
  OfflineAudioOutputBackend::Options options;
  options.clockIntervalMilliseconds = 1;
  options.pumpIntervalMilliseconds = 1;
  return std::make_shared<OfflineAudioOutputBackend>(options);
}

// The default of 48000 Hz stereo float makes a frame 8 bytes and a block of 960 frames 20 ms, the
// numbers most tests count with.
QAudioFormat floatFormat(int rate = 48000, int channels = 2) {
  QAudioFormat format;
  format.setSampleRate(rate);
  format.setChannelCount(channels);
  format.setSampleFormat(QAudioFormat::Float);
  return format;
}

// Noise blocks of `frames` frames, with their source start times.
std::vector<QAudioBuffer> noiseBuffers(int count, int frames, const QAudioFormat& format, unsigned seed = 1) {
  // A fixed seed gives the same noise in each run, so a failure can be repeated. Another seed
  // gives different material of the same level.
  std::mt19937 generator(seed);
  // 0.3 leaves room for the route's gain: 5 dB is a factor of about 1.78, so the loudest sample
  // comes out near 0.53 and stays below full scale.
  std::uniform_real_distribution<float> uniform(-0.3f, 0.3f);
  std::vector<QAudioBuffer> buffers;
  qint64 start = 0;
  for (int i = 0; i < count; ++i) {
    // A float takes 4 bytes, so 960 stereo frames make 7680 bytes.
    QByteArray bytes(frames * format.channelCount() * 4, '\0');
    auto* samples = reinterpret_cast<float*>(bytes.data());
    for (int s = 0; s < frames * format.channelCount(); ++s) samples[s] = uniform(generator);
    buffers.emplace_back(bytes, format, start);
    // Start times are in microseconds and follow on without gaps: 960 frames at 48000 Hz add
    // 20000, as do 882 frames at 44100 Hz.
    start += format.durationForFrames(frames);
  }
  return buffers;
}

// Joins the samples as raw bytes, in order, for comparison with what the backend recorded or for
// writing to a WAV file.
QByteArray concatenated(const std::vector<QAudioBuffer>& buffers) {
  QByteArray all;
  for (const QAudioBuffer& b : buffers) all.append(b.constData<char>(), b.byteCount());
  return all;
}

// Feeds the buffers from the calling thread, as a decoder does, keeping the
// route's queue short.
void feed(ZarnQtQuickAudioProcessor& route, const std::vector<QAudioBuffer>& buffers) {
  for (const QAudioBuffer& buffer : buffers) {
    // The wait runs the event loop, which lets the route take buffers meanwhile. The check comes
    // before each delivery, so with 20 ms blocks the queue stays below 220 ms. On a timeout the
    // macro returns from this function only, and the calling test goes on with the failure
    // recorded.
    QTRY_VERIFY_WITH_TIMEOUT(route.audioBufferOutput()->queuedSourceMicroseconds() < 200000, 5000);
    route.audioBufferOutput()->deliver(buffer);
  }
}

// Each test builds its own backend and route, so no queue, device or fault carries over. The usual
// order is playing, feed, finishStream, then a wait for drained. Signals are awaited with the QTRY
// macros because they come through the event loop.
class AudioRouteTest : public QObject {
  Q_OBJECT

 private slots:
  void playsTheStreamAndDrainsOnce() {
    auto backend = fastBackend();
    ZarnQtQuickAudioProcessor route(backend, nullptr);
    QSignalSpy drained(&route, &ZarnQtQuickAudioProcessor::drained);
    QSignalSpy errors(&route, &ZarnQtQuickAudioProcessor::routeError);
    route.setTransportState(QStringLiteral("playing"));
    // 50 blocks of 960 frames are 48000 frames, one second of sound.
    const auto buffers = noiseBuffers(50, 960, floatFormat());
    feed(route, buffers);
    route.finishStream();
    route.finishStream();  // a second call changes nothing
    QTRY_COMPARE_WITH_TIMEOUT(drained.count(), 1, 10000);
    // drained has already come once. The extra wait gives a second one, from the repeated
    // finishStream, time to show up.
    QTest::qWait(50);
    QCOMPARE(drained.count(), 1);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.value(0).value(0).toString()));
    // Flat route: the input at +5 dB, every frame, in order.
    const QByteArray played = backend->played();
    const QByteArray input = concatenated(buffers);
    // Equal sizes rule out lost frames and added padding, and only then does a comparison sample
    // by sample make sense.
    QCOMPARE(played.size(), input.size());
    const auto* out = reinterpret_cast<const float*>(played.constData());
    const auto* in = reinterpret_cast<const float*>(input.constData());
    for (qsizetype i = 0; i < input.size() / 4; ++i) {
      // The gain is applied in floating point, so a difference up to 1e-5 is accepted. The failure
      // message is the index of the first sample that is off.
      if (std::fabs(out[i] - in[i] * zarn::dsp::kMakeUpGain) > 1e-5) QFAIL(qPrintable(QString::number(i)));
    }
    QCOMPARE(route.renderedFrames(), qulonglong(50 * 960));
  }

  void finishWithoutBuffersReportsTheDecoderMessage() {
    auto backend = fastBackend();
    ZarnQtQuickAudioProcessor route(backend, nullptr);
    QSignalSpy drained(&route, &ZarnQtQuickAudioProcessor::drained);
    QSignalSpy errors(&route, &ZarnQtQuickAudioProcessor::routeError);
    route.setTransportState(QStringLiteral("playing"));
    // The stream ends before any buffer was delivered. That counts as an error and not as a normal
    // end, so drained has to stay silent.
    route.finishStream();
    QTRY_COMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(),
             QStringLiteral("No decoded audio received. Zarn requires the Qt FFmpeg media backend."));
    QTest::qWait(30);
    QCOMPARE(drained.count(), 0);
  }

  void pauseHoldsTheSourceAndResumesFromTheSameByte() {
    auto backend = fastBackend();
    ZarnQtQuickAudioProcessor route(backend, nullptr);
    QSignalSpy drained(&route, &ZarnQtQuickAudioProcessor::drained);
    QSignalSpy errors(&route, &ZarnQtQuickAudioProcessor::routeError);
    route.setTransportState(QStringLiteral("playing"));
    // At tempo 0.5 two seconds of source would be four of output: paused,
    // the route keeps them queued instead of running into its backlog.
    route.setTempoAndKey(0.5, 0);
    const auto buffers = noiseBuffers(90, 960, floatFormat());
    // Ten blocks go in while playing, so the pause meets a route that is already running and not
    // one that has yet to start.
    feed(route, std::vector<QAudioBuffer>(buffers.begin(), buffers.begin() + 10));
    route.setTransportState(QStringLiteral("paused"));
    // What was already on its way to the device may still be played. The count is taken after this
    // wait, so it can serve as a fixed reference.
    QTest::qWait(30);
    const qint64 playedWhilePausing = backend->playedBytes();
    // These are delivered directly because feed would wait for a short queue, which a paused route
    // does not reach. 80 blocks of 20 ms leave 1.6 s waiting.
    for (std::size_t i = 10; i < 90; ++i) route.audioBufferOutput()->deliver(buffers[i]);
    QTest::qWait(100);
    QCOMPARE(backend->playedBytes(), playedWhilePausing);
    // The source has to be waiting in the handoff. An unchanged byte count alone could also mean
    // that it had been dropped.
    QVERIFY(route.handoff().queuedBuffers() > 0);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.value(0).value(0).toString()));
    route.setTransportState(QStringLiteral("playing"));
    route.finishStream();
    QTRY_COMPARE_WITH_TIMEOUT(drained.count(), 1, 20000);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.value(0).value(0).toString()));
    // 90 blocks of 960 frames, 2 channels and 4 bytes are 691200 bytes, and half tempo doubles
    // them to 1382400. One block lost or repeated around the pause would change the sum.
    QCOMPARE(backend->playedBytes(), qint64(90 * 960 * 2 * 4 * 2));
  }

  void aFormatChangeReopensTheOutput() {
    auto backend = fastBackend();
    ZarnQtQuickAudioProcessor route(backend, nullptr);
    QSignalSpy drained(&route, &ZarnQtQuickAudioProcessor::drained);
    route.setTransportState(QStringLiteral("playing"));
    feed(route, noiseBuffers(5, 960, floatFormat(48000)));
    // The second format follows with no reset or finish between, so the route has to notice it
    // from the buffers. Both halves belong to one stream, hence the single drained.
    feed(route, noiseBuffers(5, 882, floatFormat(44100)));
    route.finishStream();
    QTRY_COMPARE_WITH_TIMEOUT(drained.count(), 1, 10000);
    // One port per format: a third would mean a needless reopening, and a single one would play
    // the second half at the wrong rate.
    QCOMPARE(backend->portsOpened(), 2);
    QCOMPARE(backend->lastFormat().sampleRate(), 44100);
  }

  void theHandoffRefusesPastItsBounds() {
    auto backend = fastBackend();
    ZarnQtQuickAudioProcessor route(backend, nullptr);
    QSignalSpy errors(&route, &ZarnQtQuickAudioProcessor::routeError);
    route.setTransportState(QStringLiteral("paused"));  // nothing is taken
    // 260 blocks of 96 frames are only 520 ms of sound. The pause test delivers 1.6 s in 80 blocks
    // without an error, so it is the number of buffers that passes the bound here.
    const auto buffers = noiseBuffers(260, 96, floatFormat());
    const quint64 before = route.handoff().generation();
    for (const QAudioBuffer& b : buffers) route.audioBufferOutput()->deliver(b);
    // Several buffers may arrive after the limit is passed, but the stream ends once: one new
    // generation and one error, with intake closed for the rest.
    QCOMPARE(route.handoff().generation(), before + 1);
    QVERIFY(!route.handoff().accepting());
    QTRY_COMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(),
             QStringLiteral("Decoded audio queue exceeded its bounded capacity; playback stopped"));
    // Intake reopens with a transport change.
    route.setTransportState(QStringLiteral("playing"));
    QVERIFY(route.handoff().accepting());
  }

  void controlChangesOnlyWhenSomethingChanged() {
    ZarnQtQuickAudioProcessor route(fastBackend(), nullptr);
    // The values set next equal those of a new route: normal tempo and key, full volume, 15 flat
    // bands and default effects. None of them may count as a change.
    const quint64 start = route.handoff().controlSequence();
    route.setTempoAndKey(1.0, 0);
    route.setVolume(1.0);
    route.setEqualizerGains(QVariantList(15, 0.0));
    route.setEffects(zarn::dsp::AudioEffectSettings{});
    QCOMPARE(route.handoff().controlSequence(), start);
    zarn::dsp::AudioEffectSettings withNan;
    // NaN is not equal to itself, so a plain comparison sees a change each time. Both calls
    // therefore count, which gives start + 2.
    withNan.echoMix = std::nan("");
    route.setEffects(withNan);
    route.setEffects(withNan);
    QCOMPARE(route.handoff().controlSequence(), start + 2);
    // Values out of range are clamped and not refused: tempo 7.0 becomes 1.5 and key 20 becomes 6.
    route.setTempoAndKey(7.0, 20);
    QCOMPARE(route.handoff().control().tempo, 1.5);
    QCOMPARE(route.handoff().control().key, 6);
  }

  void stoppedAndIdleEndTheStreamButPausedKeepsIt() {
    ZarnQtQuickAudioProcessor route(fastBackend(), nullptr);
    // The generation number identifies a stream, so an unchanged number means the same stream goes
    // on and a higher one means it was ended.
    const quint64 generation = route.handoff().generation();
    route.setTransportState(QStringLiteral("paused"));
    QCOMPARE(route.handoff().generation(), generation);
    QVERIFY(route.handoff().accepting());
    route.setTransportState(QStringLiteral("idle"));
    QCOMPARE(route.handoff().generation(), generation + 1);
    QVERIFY(!route.handoff().accepting());
    // The stream has ended already, so a late finish must not leave a request behind for the next
    // one.
    route.finishStream();
    QVERIFY(!route.handoff().finishRequested());
  }

  void deviceFaultsEndTheStreamWithTheirMessage_data() {
    // The number selects the case in the switch of the test below, so the two lists have to be
    // changed together.
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("message");
    QTest::addRow("missing chosen device") << 0 << QStringLiteral("Selected audio output device is unavailable");
    QTest::addRow("no device at all") << 1 << QStringLiteral("No audio output device is available");
    QTest::addRow("format refused") << 2
                                    << QStringLiteral("The audio device does not support this sample rate/channel layout");
    QTest::addRow("start fails") << 3 << QStringLiteral("Could not open processed audio output");
    QTest::addRow("write fails") << 4 << QStringLiteral("Failed to write processed audio");
    QTest::addRow("device I/O error") << 5 << QStringLiteral("Audio output device disconnected or failed");
  }
  void deviceFaultsEndTheStreamWithTheirMessage() {
    QFETCH(int, fault);
    QFETCH(QString, message);
    auto backend = fastBackend();
    ZarnQtQuickAudioProcessor route(backend, nullptr);
    QSignalSpy errors(&route, &ZarnQtQuickAudioProcessor::routeError);
    QSignalSpy traces(&route, &ZarnQtQuickAudioProcessor::traceEvent);
    switch (fault) {
      case 0:
        // The blanks around the id are part of the input. The id names none of the backend's
        // devices, and the route must not fall back to another one without saying so.
        route.setOutputDeviceId(QStringLiteral("  gone  "));
        break;
      case 1:
        backend->setDevices({});
        break;
      case 2:
        backend->setUnsupportedSampleRates({48000});
        break;
      case 3:
        backend->setStartFails(true);
        break;
      case 4:
        // With 0 bytes allowed the first write fails already, after the output was opened
        // successfully.
        backend->setWriteFailsAfterBytes(0);
        break;
      case 5:
        // Here the fault comes from the device once something has been written, unlike the write
        // failure above.
        backend->setErrorAfterBytes(PortError::IO, 1);
        break;
    }
    // The fault is set before playback starts, so the route meets it when it opens the output or
    // at its first writes.
    route.setTransportState(QStringLiteral("playing"));
    feed(route, noiseBuffers(3, 960, floatFormat()));
    QTRY_VERIFY(!errors.isEmpty());
    QCOMPARE(errors.at(0).at(0).toString(), message);
    // Faults 0 and 1 both mean that there is no device to open, so they share a trace name
    // although their messages differ.
    if (fault <= 1) QCOMPARE(traces.at(0).at(0).toString(), QStringLiteral("hardware.audio.missing"));
    if (fault == 2) QCOMPARE(traces.at(0).at(0).toString(), QStringLiteral("hardware.audio.unsupported"));
  }

  // PulseAudio reports an underrun whenever a sink runs dry, also after the
  // last sample: that is not a failed device.
  void anUnderrunIsNotAFault() {
    // The stream is fed in two parts with a pause for the device to run dry between them. It must
    // go on after that, report no error and still drain once.
    auto backend = fastBackend();
    ZarnQtQuickAudioProcessor route(backend, nullptr);
    QSignalSpy errors(&route, &ZarnQtQuickAudioProcessor::routeError);
    QSignalSpy drained(&route, &ZarnQtQuickAudioProcessor::drained);
    route.setTransportState(QStringLiteral("playing"));
    feed(route, noiseBuffers(2, 960, floatFormat()));
    // Two blocks hold 40 ms, so 100 ms is long enough for the device to play them and run empty.
    QTest::qWait(100);  // runs dry: idle with an underrun
    feed(route, noiseBuffers(2, 960, floatFormat()));
    route.finishStream();
    QTRY_COMPARE_WITH_TIMEOUT(drained.count(), 1, 5000);
    QVERIFY(errors.isEmpty());
  }

  // A device change after the last buffer closes the output; the end of the
  // stream is still an end, not "no decoded audio".
  void aDeviceChangeAfterTheLastBufferStillDrains() {
    auto backend = fastBackend();
    AudioOutputDevice second;
    second.id = "second";
    second.description = QStringLiteral("Second");
    // The new device is added to the existing ones, so the route still has its default to start on
    // and a second one to move to.
    auto devices = backend->outputs();
    devices.push_back(second);
    backend->setDevices(devices);
    ZarnQtQuickAudioProcessor route(backend, nullptr);
    QSignalSpy errors(&route, &ZarnQtQuickAudioProcessor::routeError);
    QSignalSpy drained(&route, &ZarnQtQuickAudioProcessor::drained);
    route.setTransportState(QStringLiteral("playing"));
    feed(route, noiseBuffers(3, 960, floatFormat()));
    // The output must really be open and playing before the device changes, otherwise there would
    // be nothing to close.
    QTRY_VERIFY(backend->playedBytes() > 0);
    route.setOutputDeviceId(QStringLiteral("second"));
    // The route gets time to act on the change first, so finishStream meets a closed output with
    // no buffer left to reopen it.
    QTest::qWait(20);
    route.finishStream();
    QTRY_COMPARE(drained.count(), 1);
    QVERIFY(errors.isEmpty());
  }

  void reportsOfAnOldStreamAreDropped() {
    auto backend = fastBackend();
    ZarnQtQuickAudioProcessor route(backend, nullptr);
    QSignalSpy drained(&route, &ZarnQtQuickAudioProcessor::drained);
    QSignalSpy errors(&route, &ZarnQtQuickAudioProcessor::routeError);
    route.setTransportState(QStringLiteral("playing"));
    feed(route, noiseBuffers(20, 960, floatFormat()));
    route.finishStream();
    // No event loop runs between finishStream and reset, so a report of the old stream can only be
    // delivered after the new one has begun.
    route.reset();  // a seek: the drain of the old stream must not finish the new one
    // The queue holds less than 220 ms after feed, so 300 ms would be enough for the old stream to
    // play out and report.
    QTest::qWait(300);
    QCOMPARE(drained.count(), 0);
    QVERIFY(errors.isEmpty());
  }

  void metersRunWhilePlayingAndReadZeroWhenPaused() {
    auto backend = fastBackend();
    ZarnQtQuickAudioProcessor route(backend, nullptr);
    QSignalSpy meters(&route, &ZarnQtQuickAudioProcessor::meterLevelsChanged);
    route.setTransportState(QStringLiteral("playing"));
    feed(route, noiseBuffers(40, 960, floatFormat()));
    // The noise itself does not go beyond 0.3, so a higher peak shows that the meter reads the
    // signal after the gain.
    QTRY_VERIFY(route.peakAmplitude() > 0.3);
    QVERIFY(route.meterLevels().at(10).toDouble() > 0.0);
    route.setTransportState(QStringLiteral("paused"));
    // This is read straight after the pause, with no event loop between, so the route has to clear
    // its levels in the call itself.
    QCOMPARE(route.peakAmplitude(), 0.0);
    QCOMPARE(route.meterLevels().at(10).toDouble(), 0.0);
    // A level measured before the pause could still be on its way. After this wait the peak has to
    // be 0 still.
    QTest::qWait(50);
    QCOMPARE(route.peakAmplitude(), 0.0);
    // Turning the spectrum off affects the bands only: the peak rises again while band 10 stays at
    // 0.
    route.setSpectralMeterEnabled(false);
    route.setTransportState(QStringLiteral("playing"));
    feed(route, noiseBuffers(20, 960, floatFormat(), 2));
    QTRY_VERIFY(route.peakAmplitude() > 0.3);
    QCOMPARE(route.meterLevels().at(10).toDouble(), 0.0);
  }

  void playedSourceTimeFollowsWhatLeavesTheDevice() {
    auto backend = fastBackend();
    ZarnQtQuickAudioProcessor route(backend, nullptr);
    route.setTransportState(QStringLiteral("playing"));
    // -1 tells that nothing has been played yet, as 0 would be a real position.
    QCOMPARE(route.playedSourceMilliseconds(), -1.0);
    feed(route, noiseBuffers(50, 960, floatFormat()));
    // The source is 50 blocks of 20 ms, 1000 ms in all. Passing 500 shows that the time advances,
    // and the next check that it does not run beyond the end.
    QTRY_VERIFY(route.playedSourceMilliseconds() > 500);
    // Never ahead of what was written minus the device's queue.
    QVERIFY(route.playedSourceMilliseconds() <= 1000.0);
  }

  // Outside reference: ffmpeg's EBU R128 meter on what the offline port
  // wrote. The route plays 5 dB above its source; at app volume 0.5 the
  // loudness curve (0.5625) takes 5.0 dB more off.
  void loudnessByEbuR128() {
    QProcess probe;
    probe.start(QStringLiteral("ffmpeg"), {QStringLiteral("-version")});
    // A program that is missing does not start, and waitForFinished then returns false, so both
    // cases end in a skip.
    if (!probe.waitForFinished(10000) || probe.exitCode() != 0) QSKIP("ffmpeg is not installed");
    QTemporaryDir folder;
    const auto buffers = noiseBuffers(150, 960, floatFormat(), 4);  // 3 s
    const QString source = folder.filePath(QStringLiteral("source.wav"));
    QVERIFY(zarn::audio::writeFloatWav(source, concatenated(buffers), 48000, 2));
    // Plays the same buffers through a new route at the given volume into a WAV file and returns
    // its path, or an empty string if the stream does not drain in time.
    const auto render = [&](double volume, const QString& name) {
      OfflineAudioOutputBackend::Options options;
      options.clockIntervalMilliseconds = 1;
      options.pumpIntervalMilliseconds = 1;
      options.wavPath = folder.filePath(name);
      auto backend = std::make_shared<OfflineAudioOutputBackend>(options);
      {
        // The inner scope ends the route first, and the lambda's own hold on the backend goes on
        // return. The file is measured only after that.
        ZarnQtQuickAudioProcessor route(backend, nullptr);
        QSignalSpy drained(&route, &ZarnQtQuickAudioProcessor::drained);
        // The volume is set before playback starts, so no frame is written at another level.
        route.setVolume(volume);
        route.setTransportState(QStringLiteral("playing"));
        feed(route, buffers);
        route.finishStream();
        if (!QTest::qWaitFor([&] { return drained.count() == 1; }, 10000)) return QString();
      }
      return options.wavPath;
    };
    const auto integrated = [](const QString& path) {
      QProcess ffmpeg;
      ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-nostats"), QStringLiteral("-i"), path,
                                             QStringLiteral("-af"), QStringLiteral("ebur128"), QStringLiteral("-f"),
                                             QStringLiteral("null"), QStringLiteral("-")});
      ffmpeg.waitForFinished(30000);
      const QString log = QString::fromUtf8(ffmpeg.readAllStandardError());
      // The ebur128 filter also logs running values in the same form while it works. Starting from
      // the last summary heading picks the final figure for the whole file.
      const qsizetype summary = log.lastIndexOf(QStringLiteral("Integrated loudness:"));
      const QRegularExpression value(QStringLiteral("I:\\s+(-?[0-9.]+) LUFS"));
      return value.match(log, summary).captured(1).toDouble();
    };
    const QString full = render(1.0, QStringLiteral("full.wav"));
    // The gain is passed directly: 20 times the base 10 logarithm of 0.5625 is about -5.0 dB,
    // which cancels the route's 5 dB.
    const QString half = render(0.5625, QStringLiteral("half.wav"));
    QVERIFY(!full.isEmpty() && !half.isEmpty());
    const double in = integrated(source), loud = integrated(full), quiet = integrated(half);
    // 0.15 dB leaves room for the meter's rounding, as it prints its result with one decimal.
    QVERIFY2(std::fabs(loud - in - 5.0) < 0.15, qPrintable(QStringLiteral("%1 %2").arg(in).arg(loud)));
    QVERIFY2(std::fabs(loud - quiet - 5.0) < 0.15, qPrintable(QStringLiteral("%1 %2").arg(loud).arg(quiet)));
  }

  void smokeMutedEnvironmentPlaysSilently() {
    // The variable is set only around the construction, so it is read there, and it is removed at
    // once to keep the other tests from being muted.
    qputenv("ZARN_SMOKE_AUDIO_MUTED", "1");
    auto backend = fastBackend();
    ZarnQtQuickAudioProcessor route(backend, nullptr);
    qunsetenv("ZARN_SMOKE_AUDIO_MUTED");
    route.setTransportState(QStringLiteral("playing"));
    feed(route, noiseBuffers(10, 960, floatFormat()));
    // The snapshot has to say that the output is muted, so that a silent run can be told apart
    // from lost sound.
    QTRY_VERIFY(route.bufferSnapshot().value(QStringLiteral("smokeOutputMuted")).toBool());
    QTRY_VERIFY(backend->playedBytes() > 0);
    const QByteArray played = backend->played();
    const auto* out = reinterpret_cast<const float*>(played.constData());
    // Muting replaces the samples and not the playback: bytes still reach the device, and each
    // sample is zero.
    for (qsizetype i = 0; i < played.size() / 4; ++i) QCOMPARE(out[i], 0.0f);
  }
};

}  // namespace

// The timers and queued signals of the route need an event loop but no window, so a core
// application is enough.
QTEST_GUILESS_MAIN(AudioRouteTest)
#include "tst_audio_route.moc"
