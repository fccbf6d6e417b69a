// The decoder qualification against outside material: sox tones after a
// measured silence (WAV exact, MP3 within the encoder delay), geometry
// beside ffprobe for every audio container, files refused before decoding,
// renamed and truncated files, a file that grows during the decode, and a
// stalled source for the deadline and the cancellation poll.
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>

#include "audio/audio_decoder_qualification.h"
#include "outside_tools.h"

using namespace zarn::qtquick;
using namespace zarn::testing;

namespace {

// The expected text is shared by the four unusable paths and the file one byte over the limit,
// since they are all refused with the same words.
const QString kSizeText =
    QStringLiteral("Audio must be a readable regular nonsymlink file within the 256 MiB playback limit");

// False means the tool did not succeed, so each call is wrapped in QVERIFY to stop the setup at
// the first fixture that could not be made.
bool sox(const QStringList& arguments) { return runTool(QStringLiteral("sox"), arguments); }

// Hands out a little of `bytes` per read, slowly: a decoder fed by it
// produces nothing for a long time.
class TrickleDevice : public QIODevice {
 public:
  explicit TrickleDevice(QByteArray bytes) : bytes_(std::move(bytes)) {}
  // Reporting random access with a known size lets a decoder seek and probe as in a file. Only the
  // speed differs.
  bool isSequential() const override { return false; }
  qint64 size() const override { return bytes_.size(); }

 protected:
  // One call sleeps 5 ms and gives at most 16 bytes, so data arrives at no more than about 3200
  // bytes per second.
  qint64 readData(char* data, qint64 max) override {
    QThread::msleep(5);
    const qint64 n = std::min<qint64>({max, 16, bytes_.size() - pos()});
    // At the end of the bytes, or for a request of zero, the answer is 0 and not an error.
    if (n <= 0) return 0;
    memcpy(data, bytes_.constData() + pos(), static_cast<size_t>(n));
    return n;
  }
  // QIODevice requires this override. The device is for reading only, so any write is refused.
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QByteArray bytes_;
};

}  // namespace

// initTestCase makes the shared sound files once in dir_, and the tests read them by name. Tests
// that need a broken, linked or growing file make their own beside them, and the folder goes with
// the object.
class AudioDecoderQualificationTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString path(const QString& name) const { return dir_.filePath(name); }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    // A skip in initTestCase skips every test of the class, since they all build on these two
    // tools or their output.
    if (!haveTool(QStringLiteral("/usr/bin/ffmpeg")) || !haveTool(QStringLiteral("/usr/bin/sox")))
      QSKIP("ffmpeg and sox are needed");
    // 48 kHz mono: 1.2 s of silence, then a tone.
    QVERIFY(sox({"-n", "-r", "48000", "-c", "1", "-b", "16", path("late.wav"), "synth", "0.8", "sine", "440", "pad",
                 "1.2", "0"}));
    // 0.25 s is 250 ms, just under the 300 ms from which an opening counts as silence.
    QVERIFY(sox({"-n", "-r", "48000", "-c", "1", "-b", "16", path("early.wav"), "synth", "0.8", "sine", "440", "pad",
                 "0.25", "0"}));
    // A 10 ms click inside the silence does not end the opening.
    QVERIFY(sox({"-n", "-r", "48000", "-c", "1", "-b", "16", path("click.wav"), "synth", "0.01", "sine", "1000"}));
    // The pieces add up to the silence of late.wav: 0.5 s, the 0.01 s click and 0.69 s make 1.2 s,
    // so the tone begins at 1200 ms here too.
    QVERIFY(sox({"-n", "-r", "48000", "-c", "1", "-b", "16", path("gap.wav"), "trim", "0", "0.5"}));
    QVERIFY(sox({"-n", "-r", "48000", "-c", "1", "-b", "16", path("gap2.wav"), "trim", "0", "0.69"}));
    QVERIFY(sox({"-n", "-r", "48000", "-c", "1", "-b", "16", path("tone.wav"), "synth", "0.5", "sine", "440"}));
    // With several inputs sox joins them in the order given and writes to the last name, so this
    // order decides where the click lies.
    QVERIFY(sox({path("gap.wav"), path("click.wav"), path("gap2.wav"), path("tone.wav"), path("clicked.wav")}));
    // 31 s is longer than the 30 s that the row for this file speaks of, so no sound comes within
    // that span.
    QVERIFY(sox({"-n", "-r", "48000", "-c", "1", "-b", "16", path("silent.wav"), "trim", "0", "31"}));
    // The MP3 is encoded from late.wav and therefore needs it to exist. Any difference between
    // their results comes from the encoding alone.
    QVERIFY(ffmpeg({"-i", path("late.wav"), "-c:a", "libmp3lame", "-b:a", "128k", path("late.mp3")}));
  }

  void openingSilence_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("allowance");
    // Equal bounds demand an exact result, which uncompressed audio can give. The MP3 row allows
    // 60 ms more.
    QTest::addColumn<double>("lowest");
    QTest::addColumn<double>("highest");
    // The silence of 1200 ms less the allowance of 1000 leaves 200.
    QTest::addRow("1.2 s less 1000 ms") << "late.wav" << 1000 << 200.0 << 200.0;
    // 1200 less 1500 would be negative, and the result stops at 0.
    QTest::addRow("allowance longer than the silence") << "late.wav" << 1500 << 0.0 << 0.0;
    QTest::addRow("allowance clamped to 10 s") << "late.wav" << 20000 << 0.0 << 0.0;
    QTest::addRow("under 300 ms counts as none") << "early.wav" << 0 << 0.0 << 0.0;
    QTest::addRow("a click is not the music") << "clicked.wav" << 0 << 1200.0 << 1200.0;
    QTest::addRow("silent for 30 s") << "silent.wav" << 0 << 0.0 << 0.0;
    // The encoder's delay lies in front of the silence.
    QTest::addRow("mp3 within the encoder delay") << "late.mp3" << 1000 << 200.0 << 260.0;
  }
  void openingSilence() {
    QFETCH(QString, file);
    QFETCH(int, allowance);
    QFETCH(double, lowest);
    QFETCH(double, highest);
    const AudioDecoderQualification result = measureOpeningSilence(readBytes(path(file)), {}, allowance);
    // Finding no silence is not a failure: the rows that expect 0 have to be Qualified as well.
    QCOMPARE(result.status, int(AudioDecoderQualification::Qualified));
    QVERIFY2(result.openingSilenceMs >= lowest && result.openingSilenceMs <= highest,
             qPrintable(QString::number(result.openingSilenceMs)));
  }

  // ffmpeg picks the container from the suffix of the name, and the codec arguments pick what goes
  // into it.
  void geometryAsFfprobeSees_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("codec");
    QTest::addRow("mp3") << "g.mp3" << QStringList{"-c:a", "libmp3lame"};
    QTest::addRow("m4a") << "g.m4a" << QStringList{"-c:a", "aac"};
    QTest::addRow("flac") << "g.flac" << QStringList{"-c:a", "flac"};
    QTest::addRow("ogg") << "g.ogg" << QStringList{"-c:a", "libvorbis"};
    QTest::addRow("opus") << "g.opus" << QStringList{"-c:a", "libopus"};
    QTest::addRow("wav") << "g.wav" << QStringList{"-c:a", "pcm_s24le"};
  }
  void geometryAsFfprobeSees() {
    QFETCH(QString, name);
    QFETCH(QStringList, codec);
    const QString file = path(name);
    // The source is 44100 Hz stereo, but Opus does not store that rate and the encoder resamples.
    // The expected values therefore come from ffprobe and not from constants.
    QVERIFY(ffmpeg(QStringList{"-f", "lavfi", "-i", "sine=frequency=300:duration=1:sample_rate=44100", "-ac", "2"} +
                   codec + QStringList{file}));
    QByteArray probe;
    QVERIFY(runTool(QStringLiteral("ffprobe"), {"-v", "error", "-show_streams", "-of", "json", file}, &probe));
    const QJsonObject stream = QJsonDocument::fromJson(probe).object().value("streams").toArray().first().toObject();
    const AudioDecoderQualification result = qualifyAudioFile(file, {});
    QVERIFY2(result.status == AudioDecoderQualification::Qualified, qPrintable(result.detail));
    // ffprobe writes the sample rate as a JSON string and the channel count as a number, hence the
    // two different conversions.
    QCOMPARE(result.sampleRate, stream.value("sample_rate").toString().toInt());
    QCOMPARE(result.channelCount, stream.value("channels").toInt());
    QVERIFY(result.frameCount > 0);
    QVERIFY(result.elapsedMs > 0);
    QVERIFY(result.detail.isEmpty());
  }

  // An empty file, a folder, a symbolic link to a good file and a missing path must all give the
  // same answer. An elapsed time of exactly 0.0 shows that the decoder was not timed at all.
  void refusedBeforeDecoding() {
    QVERIFY(writeBytes(path("empty.mp3"), {}));
    QVERIFY(QDir().mkpath(path("folder.mp3")));
    QVERIFY(QFile::link(path("late.wav"), path("link.wav")));
    for (const QString name : {"empty.mp3", "folder.mp3", "link.wav", "absent.mp3"}) {
      const AudioDecoderQualification result = qualifyAudioFile(path(name), {});
      QCOMPARE(result.status, int(AudioDecoderQualification::Failed));
      QCOMPARE(result.detail, kSizeText);
      QCOMPARE(result.elapsedMs, 0.0);
    }
    // Sparse files around the limit: the one at it is decoded from its start.
    for (const qint64 size : {qint64(268435456), qint64(268435457)}) {
      // 268435456 is 256 times 1024 times 1024, so the first size equals the limit and is
      // accepted, and the second is one byte more and refused.
      const QString big = path(QStringLiteral("big%1.mp3").arg(size));
      QVERIFY(QFile::copy(path("late.mp3"), big));
      // Growing the copy adds zeros after the real MP3 data, so a decoder still finds good frames
      // at the start.
      QVERIFY(QFile::resize(big, size));
      const AudioDecoderQualification result = qualifyAudioFile(big, {});
      if (size == 268435456) {
        QVERIFY2(result.status == AudioDecoderQualification::Qualified, qPrintable(result.detail));
      } else {
        QCOMPARE(result.detail, kSizeText);
      }
      QFile::remove(big);
    }
  }

  // Three kinds of bad content: plain text under an audio name, an MP3 cut to 64 bytes, and a WAV
  // with a header but no samples.
  void brokenAudio() {
    QVERIFY(writeBytes(path("notes.mp3"), QByteArray("These are not the droids you are looking for.\n").repeated(40)));
    QVERIFY(writeBytes(path("cut.mp3"), readBytes(path("late.mp3")).left(64)));
    QVERIFY(sox({"-n", "-r", "48000", "-c", "1", "-b", "16", path("nothing.wav"), "trim", "0", "0"}));
    for (const QString name : {"notes.mp3", "cut.mp3", "nothing.wav"}) {
      const AudioDecoderQualification result = qualifyAudioFile(path(name), {});
      QCOMPARE(result.status, int(AudioDecoderQualification::Failed));
      QVERIFY(!result.detail.isEmpty());
      // The rate stays 0 on failure, even for nothing.wav, whose header does name 48000 Hz.
      QCOMPARE(result.sampleRate, 0);
    }
    // Of the three files only this one has its exact message checked, as its container is valid
    // and just the frames are missing.
    QCOMPARE(qualifyAudioFile(path("nothing.wav"), {}).detail, QStringLiteral("Audio contains no decodable PCM frames"));
  }

  void fileThatGrowsWhileDecoded() {
    const QString file = path("growing.wav");
    QVERIFY(QFile::copy(path("late.wav"), file));
    int calls = 0;
    // The cancellation callback serves as a hook into the running decode. It returns false each
    // time, so the result can only be Failed because of the changed file and not Cancelled.
    const AudioDecoderQualification result = qualifyAudioFile(file, [&] {
      // The second ask comes after the file was opened and measured.
      if (++calls == 2) {
        QFile grow(file);
        if (grow.open(QIODevice::Append)) grow.write(QByteArray(4096, '\0'));
      }
      return false;
    });
    QCOMPARE(result.status, int(AudioDecoderQualification::Failed));
    QCOMPARE(result.detail, QStringLiteral("Audio changed during decoder qualification"));
  }

  void preparedAudio() {
    // Bytes in memory have no path or file type, so the empty case carries a message of its own.
    QCOMPARE(qualifyPreparedAudio({}, {}).detail,
             QStringLiteral("Prepared audio must be nonempty and within the 256 MiB playback limit"));
    const AudioDecoderQualification good = qualifyPreparedAudio(readBytes(path("late.mp3")), {});
    QVERIFY2(good.status == AudioDecoderQualification::Qualified, qPrintable(good.detail));
    QCOMPARE(good.sampleRate, 48000);
    // These bytes qualified just above, so only the callback that is true from the first ask can
    // make the difference.
    QCOMPARE(qualifyPreparedAudio(readBytes(path("late.mp3")), [] { return true; }).status,
             int(AudioDecoderQualification::Cancelled));
    // Unlike qualifyPreparedAudio, the silence measurement fails on empty input without a message.
    const AudioDecoderQualification refused = measureOpeningSilence({}, {}, 0);
    QCOMPARE(refused.status, int(AudioDecoderQualification::Failed));
    QVERIFY(refused.detail.isEmpty());
  }

  void cancellationWithinThePoll() {
    // The slow device keeps the decoder waiting, so the cancellation arrives while no buffer is
    // ready. A fast source could finish before the 100 ms are over.
    TrickleDevice device(readBytes(path("late.mp3")));
    QVERIFY(device.open(QIODevice::ReadOnly));
    QElapsedTimer clock;
    clock.start();
    std::atomic<qint64> cancelledAt{-1};
    const AudioDecoderQualification result = qualifyAudioDevice(
        device,
        [&] {
          if (clock.elapsed() < 100) return false;
          qint64 unset = -1;
          cancelledAt.compare_exchange_strong(unset, clock.elapsed());
          return true;
        },
        false, 0);
    QCOMPARE(result.status, int(AudioDecoderQualification::Cancelled));
    QVERIFY(result.detail.isEmpty());
    // The bound is 175 ms: the 100 ms before the callback first says yes, and 75 ms more to notice
    // it and return.
    QVERIFY2(clock.elapsed() < 100 + 25 + 50, qPrintable(QString::number(clock.elapsed())));
  }

  void deadlineOfFiveSeconds() {
    // Zeros trickling in: the probe never finds a stream within the deadline.
    TrickleDevice device(QByteArray(64 * 1024 * 1024, '\0'));
    QVERIFY(device.open(QIODevice::ReadOnly));
    QElapsedTimer clock;
    clock.start();
    const AudioDecoderQualification result = qualifyAudioDevice(device, {}, false, 0);
    QCOMPARE(result.status, int(AudioDecoderQualification::Failed));
    QCOMPARE(result.detail, QStringLiteral("Audio decoder did not produce a buffer within five seconds"));
    // The lower bound shows that the full five seconds were granted, and the upper one leaves a
    // second for the decoder to shut down.
    QVERIFY(clock.elapsed() >= 5000 && clock.elapsed() < 6000);
  }
};

// Decoding needs an event loop but no window, so this main runs without a display.
QTEST_GUILESS_MAIN(AudioDecoderQualificationTest)
#include "tst_audio_decoder_qualification.moc"
