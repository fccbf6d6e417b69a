// The FFmpeg decoder against ffmpeg's own decode of the same files (MP3,
// AAC, Opus, FLAC made by ffmpeg at test time), seeks, the end of the media,
// broken input and the first-buffer check.
#include <QBuffer>
#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

#include "audio/zarn_media_decoder.h"

namespace {

// Checks ZarnMediaDecoder against the ffmpeg program. A two-channel WAV made once in
// initTestCase() is the source for the tests with real audio; some encode it again and have ffmpeg
// decode the result to raw floats as the reference. A Collector gathers the decoder's buffers as
// one run of bytes, which is then compared with that reference in length, level or single samples.
// The event loop has to run between play() and the end of the media, so those tests wait on the
// media status.
bool haveFfmpeg() {
  QProcess probe;
  probe.start(QStringLiteral("ffmpeg"), {QStringLiteral("-version")});
  // A program that cannot be started also makes waitForFinished() return false, so a missing
  // ffmpeg, a failing one and one that hangs for ten seconds all count as absent.
  return probe.waitForFinished(10000) && probe.exitCode() == 0;
}

// Runs ffmpeg to its end, printing errors only and overwriting an existing target. Standard output
// is handed over only on success; after a timeout or a non-zero exit code *output keeps its old
// value.
bool runFfmpeg(const QStringList& arguments, QByteArray* output = nullptr) {
  QProcess process;
  process.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-v"), QStringLiteral("error"),
                                                      QStringLiteral("-y")} + arguments);
  if (!process.waitForFinished(60000) || process.exitCode() != 0) return false;
  if (output != nullptr) *output = process.readAllStandardOutput();
  return true;
}

// Mean power in decibels, the same figure as 20 log10 of the RMS: a constant 1.0 gives 0 dB, a
// constant 0.1 gives -20 dB. Silence or a count of zero gives minus infinity.
double rmsDb(const float* samples, qsizetype count) {
  double sum = 0;
  for (qsizetype i = 0; i < count; ++i) sum += double(samples[i]) * samples[i];
  return 10 * std::log10(sum / std::max<qsizetype>(count, 1));
}

// Collects what a decoder delivers.
struct Collector {
  ZarnAudioBufferOutput output;
  QByteArray samples;
  QList<qint64> startTimes;
  QAudioFormat format;
  Collector() {
    // The lambda holds this, so a Collector must stay where it was built. The direct connection
    // stores the buffer inside the emitting call, before the sender goes on.
    QObject::connect(&output, &ZarnAudioBufferOutput::audioBufferReceived, &output,
                     [this](const QAudioBuffer& b) {
                       samples.append(b.constData<char>(), b.byteCount());
                       // QAudioBuffer counts start times in microseconds, while the decoder's
                       // positions and durations in these tests are in milliseconds.
                       startTimes.append(b.startTime());
                       format = b.format();
                     },
                     Qt::DirectConnection);
  }
};

class MediaDecoderTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir folder_;
  QString source_;

 private slots:
  void initTestCase() {
    // A skip in initTestCase() skips every test of the class, which is right here because they all
    // need ffmpeg or the WAV it makes, or run beside those that do.
    if (!haveFfmpeg()) QSKIP("ffmpeg is not installed");
    QVERIFY(folder_.isValid());
    source_ = folder_.filePath(QStringLiteral("tone.wav"));
    // Two tones a channel, 2.5 s, so both RMS and the seek have something to find.
    QVERIFY(runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                       QStringLiteral("sine=f=440:d=2.5:r=44100"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                       QStringLiteral("-i"), QStringLiteral("sine=f=660:d=2.5:r=44100"), QStringLiteral("-filter_complex"),
                       QStringLiteral("[0][1]amerge=inputs=2"), source_}));
  }

  void decodesLikeFfmpeg_data() {
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QStringList>("codec");
    // The extension chooses the container ffmpeg writes, so AAC lands in an MP4 file and Opus in
    // Ogg.
    QTest::addRow("mp3") << "mp3" << QStringList{"-c:a", "libmp3lame", "-b:a", "192k"};
    QTest::addRow("aac") << "m4a" << QStringList{"-c:a", "aac", "-b:a", "192k"};
    QTest::addRow("opus") << "ogg" << QStringList{"-c:a", "libopus", "-b:a", "128k"};
    QTest::addRow("flac") << "flac" << QStringList{"-c:a", "flac"};
  }
  void decodesLikeFfmpeg() {
    QFETCH(QString, extension);
    QFETCH(QStringList, codec);
    const QString file = folder_.filePath(QStringLiteral("tone.") + extension);
    QVERIFY(runFfmpeg(QStringList{QStringLiteral("-i"), source_} + codec + QStringList{file}));
    QByteArray reference;
    // Raw 32-bit little-endian floats without a header, at the file's own rate and channel count,
    // so the bytes can be compared directly with the collected ones.
    QVERIFY(runFfmpeg({QStringLiteral("-i"), file, QStringLiteral("-f"), QStringLiteral("f32le"), QStringLiteral("-")},
                      &reference));
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    // On the heap so that the device can be destroyed before play() and the decode has to manage
    // without it.
    auto* buffer = new QBuffer;
    buffer->setData(in.readAll());
    buffer->open(QIODevice::ReadOnly);

    // Declared before the decoder and so destroyed after it: the output pointer given to the
    // decoder stays valid for the decoder's whole life.
    Collector collector;
    ZarnMediaDecoder decoder;
    decoder.setAudioBufferOutput(&collector.output);
    QSignalSpy status(&decoder, &ZarnMediaDecoder::mediaStatusChanged);
    decoder.setSourceDevice(buffer);
    delete buffer;  // the decoder holds its own copy
    QCOMPARE(decoder.mediaStatus(), ZarnMediaDecoder::LoadedMedia);
    // Milliseconds, with room for the padding of lossy encoders: one MP3 frame of 1152 samples is
    // already about 26 ms at 44.1 kHz.
    QVERIFY(std::abs(decoder.duration() - 2500) < 60);
    decoder.play();
    QTRY_COMPARE_WITH_TIMEOUT(decoder.mediaStatus(), ZarnMediaDecoder::EndOfMedia, 20000);
    QCOMPARE(collector.format.channelCount(), 2);
    const auto* ours = reinterpret_cast<const float*>(collector.samples.constData());
    const auto* theirs = reinterpret_cast<const float*>(reference.constData());
    // Number of floats both sides have; the longer one's tail is left out of the level comparison.
    const qsizetype count = std::min(collector.samples.size(), reference.size()) / 4;
    // 4 bytes times 2 channels times 2048 frames: the lengths may differ by 16384 bytes, about 46
    // ms at 44.1 kHz.
    QVERIFY(std::abs(collector.samples.size() - reference.size()) <= 4 * 2 * 2048);
    // If both sides were empty the difference would be NaN, which is not below 0.1, so a decode
    // that delivers nothing fails here too.
    QVERIFY(std::fabs(rmsDb(ours, count) - rmsDb(theirs, count)) < 0.1);
    QCOMPARE(collector.startTimes.value(0), qint64(0));
  }

  void seeksToTheRequestedSample() {
    const QString file = folder_.filePath(QStringLiteral("seek.flac"));
    QVERIFY(runFfmpeg({QStringLiteral("-i"), source_, QStringLiteral("-c:a"), QStringLiteral("flac"), file}));
    QByteArray reference;
    // With -ss before -i ffmpeg seeks in the input, so the reference begins at one second and
    // holds the remaining 1.5 s.
    QVERIFY(runFfmpeg({QStringLiteral("-ss"), QStringLiteral("1"), QStringLiteral("-i"), file, QStringLiteral("-f"),
                       QStringLiteral("f32le"), QStringLiteral("-")},
                      &reference));
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    Collector collector;
    ZarnMediaDecoder decoder;
    decoder.setAudioBufferOutput(&collector.output);
    decoder.setSourceBytes(in.readAll());
    // Set before play(), so the very first buffer must already start at the target: 1000 ms here
    // is 1000000 in the buffer's microseconds below.
    decoder.setPosition(1000);
    decoder.play();
    QTRY_COMPARE_WITH_TIMEOUT(decoder.mediaStatus(), ZarnMediaDecoder::EndOfMedia, 20000);
    QCOMPARE(collector.startTimes.value(0), qint64(1000000));
    // Within one frame of ffmpeg's own seek, sample for sample after that.
    QVERIFY(std::abs(collector.samples.size() - reference.size()) <= 4 * 2);
    const auto* ours = reinterpret_cast<const float*>(collector.samples.constData());
    const auto* theirs = reinterpret_cast<const float*>(reference.constData());
    // Counted instead of asserted in the loop, so a failure shows how many samples are off. The
    // 1e-4 limit is about three steps of 16-bit audio.
    int differing = 0;
    for (qsizetype i = 0; i < std::min(collector.samples.size(), reference.size()) / 4; ++i) {
      differing += std::fabs(ours[i] - theirs[i]) > 1e-4;
    }
    QCOMPARE(differing, 0);
  }

  void brokenMediaIsAnErrorNotACrash() {
    ZarnMediaDecoder decoder;
    QSignalSpy errors(&decoder, &ZarnMediaDecoder::errorOccurred);
    decoder.setSourceBytes(QByteArray(4096, 'x'));
    QCOMPARE(decoder.mediaStatus(), ZarnMediaDecoder::InvalidMedia);
    // The error is reported within setSourceBytes(), since no event loop runs before this check,
    // and exactly once.
    QCOMPARE(errors.count(), 1);
    decoder.play();
    QCOMPARE(decoder.playbackState(), ZarnMediaDecoder::StoppedState);
    // The static check needs no decoder object and reports failure in its result, with a reason in
    // detail.
    const ZarnMediaDecoder::FirstBuffer first = ZarnMediaDecoder::decodeFirstBuffer(QByteArray(100, '\0'));
    QVERIFY(!first.ok);
    QVERIFY(!first.detail.isEmpty());
  }

  void firstBufferCheckReadsTheGeometry() {
    QFile in(source_);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const ZarnMediaDecoder::FirstBuffer first = ZarnMediaDecoder::decodeFirstBuffer(in.readAll());
    QVERIFY2(first.ok, qPrintable(first.detail));
    QCOMPARE(first.format.sampleRate(), 44100);
    QCOMPARE(first.format.channelCount(), 2);
    QVERIFY(first.frames > 0);
    // A frame is 8 bytes, two channels of 4-byte floats.
    QCOMPARE(first.bytes, first.frames * 8);
  }

  void stopReturnsToTheStart() {
    QFile in(source_);
    QVERIFY(in.open(QIODevice::ReadOnly));
    Collector collector;
    ZarnMediaDecoder decoder;
    decoder.setAudioBufferOutput(&collector.output);
    decoder.setSourceBytes(in.readAll());
    decoder.setPosition(700);
    decoder.play();
    QCOMPARE(decoder.playbackState(), ZarnMediaDecoder::PlayingState);
    // Called before the event loop gets a turn, so both state changes must take effect inside
    // play() and stop() themselves.
    decoder.stop();
    QCOMPARE(decoder.playbackState(), ZarnMediaDecoder::StoppedState);
    // Back to zero, not to the 700 ms that were set before playing.
    QCOMPARE(decoder.position(), qint64(0));
    QCOMPARE(decoder.mediaStatus(), ZarnMediaDecoder::LoadedMedia);
  }
};

}  // namespace

QTEST_GUILESS_MAIN(MediaDecoderTest)
#include "tst_media_decoder.moc"
