// The Qt output port on a real sound server: a PulseAudio null sink that
// this test starts in its own runtime folder. A tone played through the
// route is recorded from the sink's monitor (parec) and measured; the end
// of the stream drains once; unloading the sink is a device failure.
#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cmath>
#include <memory>
#include <numbers>

#include "audio/qt_audio_output_backend.h"
#include "audio/zarn_qt_quick_audio_processor.h"
#include "audio_processing_chain.h"

namespace {

// Plays generated tones through the audio route into a null sink and judges them from outside, by
// what the sink's monitor recorded and by the route's signals. main() starts the server, waits
// until it answers, runs the tests and ends it; serverPid carries the result to initTestCase,
// where 0 means skip. tone() makes the buffers and feed() hands them over at the pace of playback.
// The two tests must keep their order, because the second removes the sink that the first one
// needs.
qint64 serverPid = 0;

// Also false when pactl is missing or hangs, since waitForFinished fails then, so such a machine
// skips the tests.
bool serverAnswers() {
  QProcess info;
  info.start(QStringLiteral("pactl"), {QStringLiteral("info")});
  return info.waitForFinished(3000) && info.exitCode() == 0;
}

std::vector<QAudioBuffer> tone(double seconds, double frequency, double amplitude) {
  QAudioFormat format;
  format.setSampleRate(48000);
  format.setChannelCount(2);
  format.setSampleFormat(QAudioFormat::Float);
  std::vector<QAudioBuffer> buffers;
  // 960 frames at 48000 Hz last 20 ms, hence 50 buffers a second; 1.5 s gives 75.
  const int frames = 960;
  // Counts on across buffers to keep the wave unbroken. At 440 Hz a buffer holds 8.8 cycles, so
  // starting from 0 each time would make a jump at every join.
  qint64 n = 0;
  for (int b = 0; b < static_cast<int>(seconds * 50); ++b) {
    // Two channels of 4-byte floats make 8 bytes a frame.
    QByteArray bytes(frames * 8, '\0');
    auto* samples = reinterpret_cast<float*>(bytes.data());
    for (int f = 0; f < frames; ++f, ++n) {
      samples[2 * f] = samples[2 * f + 1] =
          static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * frequency * n / 48000.0));
    }
    // The start time is in microseconds: buffer 3 begins at 60000.
    buffers.emplace_back(bytes, format, b * 20000);
  }
  return buffers;
}

void feed(ZarnQtQuickAudioProcessor& route, const std::vector<QAudioBuffer>& buffers) {
  for (const QAudioBuffer& buffer : buffers) {
    // Keeps less than 200 ms, ten buffers, waiting before the next goes in. The macro runs the
    // event loop while it waits. On a timeout it marks the test failed but returns from feed()
    // alone.
    QTRY_VERIFY_WITH_TIMEOUT(route.audioBufferOutput()->queuedSourceMicroseconds() < 200000, 5000);
    route.audioBufferOutput()->deliver(buffer);
  }
}

class PulseOutputTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (serverPid == 0) QSKIP("no PulseAudio server could be started here");
  }

  void aTonePlaysAtItsLevelAndDrainsOnce() {
    QProcess recorder;
    recorder.start(QStringLiteral("parec"),
                   {QStringLiteral("-d"), QStringLiteral("zarn_null.monitor"), QStringLiteral("--format=float32le"),
                    QStringLiteral("--rate=48000"), QStringLiteral("--channels=2"), QStringLiteral("--raw")});
    QVERIFY(recorder.waitForStarted(5000));
    // waitForStarted tells that the process runs, not that it is recording yet, so it gets a
    // moment to connect.
    QTest::qWait(300);
    ZarnQtQuickAudioProcessor route(std::make_shared<zarn::audio::QtAudioOutputBackend>(), nullptr);
    QSignalSpy drained(&route, &ZarnQtQuickAudioProcessor::drained);
    QSignalSpy errors(&route, &ZarnQtQuickAudioProcessor::routeError);
    route.setTransportState(QStringLiteral("playing"));
    feed(route, tone(1.5, 1000, 0.25));
    route.finishStream();
    QTRY_COMPARE_WITH_TIMEOUT(drained.count(), 1, 8000);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.value(0).value(0).toString()));
    // A second drained signal would come late, so the count is taken again after a pause.
    QTest::qWait(300);
    QCOMPARE(drained.count(), 1);
    recorder.terminate();
    recorder.waitForFinished(3000);
    const QByteArray recorded = recorder.readAllStandardOutput();
    const auto* samples = reinterpret_cast<const float*>(recorded.constData());
    const qsizetype count = recorded.size() / 4;
    // 48000 interleaved stereo samples are half a second, the least that fills one window below.
    QVERIFY(count > 48000);
    // The loudest half second holds the tone at +5 dB.
    double best = 0;
    // Windows of half a second move on by 50 ms. Taking the loudest leaves out the silence
    // recorded before and after the tone.
    for (qsizetype start = 0; start + 48000 <= count; start += 4800) {
      double sum = 0;
      for (qsizetype i = start; i < start + 48000; ++i) sum += double(samples[i]) * samples[i];
      best = std::max(best, std::sqrt(sum / 48000));
    }
    // The RMS of a sine is its amplitude divided by the square root of 2: 0.25 gives about 0.177
    // before the gain.
    const double expected = 0.25 * zarn::dsp::kMakeUpGain / std::sqrt(2.0);
    QVERIFY2(std::fabs(20 * std::log10(best / expected)) < 0.5, qPrintable(QString::number(best)));
  }

  void unloadingTheSinkIsADeviceFailure() {
    ZarnQtQuickAudioProcessor route(std::make_shared<zarn::audio::QtAudioOutputBackend>(), nullptr);
    QSignalSpy errors(&route, &ZarnQtQuickAudioProcessor::routeError);
    route.setTransportState(QStringLiteral("playing"));
    // 200 buffers, of which the first 50, one second, play while the sink is still there.
    const auto buffers = tone(4.0, 440, 0.2);
    feed(route, std::vector<QAudioBuffer>(buffers.begin(), buffers.begin() + 50));
    QVERIFY(errors.isEmpty());
    QCOMPARE(QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("unload-module"), QStringLiteral("module-null-sink")}), 0);
    // feed() is avoided here because the queue may stop emptying without a sink. The wait of 20 ms
    // keeps real time and lets the error signal arrive.
    for (std::size_t i = 50; i < buffers.size() && errors.isEmpty(); ++i) {
      route.audioBufferOutput()->deliver(buffers[i]);
      QTest::qWait(20);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), 5000);
  }
};

}  // namespace

int main(int argc, char** argv) {
  // A private server in a private runtime folder, before Qt looks for one;
  // left behind by a crash, it ends itself once idle for 10 s.
  QTemporaryDir runtime;
  qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
  qputenv("PULSE_RUNTIME_PATH", (runtime.path() + QStringLiteral("/pulse")).toUtf8());
  // A server named in this variable would be used ahead of the private one.
  qunsetenv("PULSE_SERVER");
  QProcess::startDetached(QStringLiteral("pulseaudio"),
                          {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=10"),
                           QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-target=stderr"),
                           QStringLiteral("--log-level=error"),
                           QStringLiteral("-L"),
                           QStringLiteral("module-null-sink sink_name=zarn_null format=float32le rate=48000 channels=2"),
                           QStringLiteral("-L"), QStringLiteral("module-native-protocol-unix")},
                          QString(), &serverPid);
  bool up = false;
  for (int i = 0; i < 50 && serverPid != 0 && !up; ++i) {
    up = serverAnswers();
    if (!up) QThread::msleep(100);
  }
  if (!up && serverPid != 0) {
    ::kill(static_cast<pid_t>(serverPid), SIGTERM);
    serverPid = 0;
  }
  int status;
  {
    // The block destroys the test and the application before the server is told to stop.
    QCoreApplication app(argc, argv);
    PulseOutputTest test;
    status = QTest::qExec(&test, argc, argv);
  }
  if (serverPid != 0) ::kill(static_cast<pid_t>(serverPid), SIGTERM);
  return status;
}

#include "tst_pulse_output.moc"
