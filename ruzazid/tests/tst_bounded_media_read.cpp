// The whole-file media reads against real files: media made by ffmpeg, an
// empty file, sparse files at and over the limit, links, a FIFO, a folder
// and a file that grows while it is read. The reason codes are what the
// operator sees, so they are compared as text.
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "media_fixture_files.h"
#include "playback/bounded_media_read.h"

using namespace zarn::qtquick;

namespace {

MediaCancelFlag freshFlag() { return std::make_shared<std::atomic_bool>(false); }

}  // namespace

class BoundedMediaReadTest : public QObject {
  Q_OBJECT

  QTemporaryDir folder_;
  QString path(const QString& name) const { return folder_.filePath(name); }

 private slots:
  void initTestCase() {
    QVERIFY(folder_.isValid());
    if (!fixture::runTool(QStringLiteral("ffmpeg"), {QStringLiteral("-version")})) QSKIP("ffmpeg is not installed");
    QVERIFY(fixture::makeTone(path(QStringLiteral("tone.mp3")), 1.5));
    QVERIFY(fixture::makeTone(path(QStringLiteral("tone.wav")), 1.0));
    QVERIFY(fixture::makeTone(path(QStringLiteral("clip.mp4")), 1.0));
    QVERIFY(fixture::writeBytes(path(QStringLiteral("empty.mp3")), {}));
    QVERIFY(fixture::writeBytes(path(QStringLiteral("noise.mp3")), QByteArray(4096, 'x')));
    QVERIFY(fixture::writeBytes(path(QStringLiteral("thousand.bin")), QByteArray(1000, 'a')));
    QVERIFY(fixture::runTool(QStringLiteral("truncate"),
                             {QStringLiteral("-s"), QString::number(kPlaybackMediaByteLimit + 1),
                              path(QStringLiteral("huge.mp3"))}));
    QVERIFY(QFile::link(path(QStringLiteral("tone.mp3")), path(QStringLiteral("link.mp3"))));
    QVERIFY(fixture::runTool(QStringLiteral("mkfifo"), {path(QStringLiteral("pipe.mp3"))}));
    QVERIFY(QDir(folder_.path()).mkdir(QStringLiteral("folder.mp3")));
  }

  // Both reads over the same files: the plain read and the player's read
  // (no final link, and the bytes must decode).
  void reasonCodes_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QVariant>("plain");   // true, or the reason
    QTest::addColumn<QVariant>("player");  // true, or the reason (prefix)
    const qint64 limit = kPlaybackMediaByteLimit;
    const QVariant ok(true);
    QTest::addRow("ffmpeg mp3") << "tone.mp3" << limit << ok << ok;
    QTest::addRow("ffmpeg wav") << "tone.wav" << limit << ok << ok;
    QTest::addRow("ffmpeg mp4") << "clip.mp4" << limit << ok << ok;
    QTest::addRow("0 bytes") << "empty.mp3" << limit << QVariant("size") << QVariant("size");
    QTest::addRow("one byte over 256 MiB") << "huge.mp3" << limit << QVariant("size") << QVariant("size");
    QTest::addRow("exactly the limit") << "thousand.bin" << qint64(1000) << ok
                                       << QVariant("Audio cannot be decoded: ");
    QTest::addRow("one byte over the limit") << "thousand.bin" << qint64(999) << QVariant("size") << QVariant("size");
    QTest::addRow("symbolic link") << "link.mp3" << limit << ok << QVariant("Audio symlinks are not supported");
    QTest::addRow("fifo") << "pipe.mp3" << limit << QVariant("unreadable") << QVariant("unreadable");
    QTest::addRow("folder") << "folder.mp3" << limit << QVariant("unreadable") << QVariant("unreadable");
    QTest::addRow("missing") << "missing.mp3" << limit << QVariant("unreadable") << QVariant("unreadable");
    QTest::addRow("not audio") << "noise.mp3" << limit << ok << QVariant("Audio cannot be decoded: ");
  }

  void reasonCodes() {
    QFETCH(QString, name);
    QFETCH(qint64, limit);
    QFETCH(QVariant, plain);
    QFETCH(QVariant, player);
    const QString file = path(name);
    const auto check = [&file](const QVariantMap& result, const QVariant& expected) {
      if (expected.typeId() == QMetaType::Bool) {
        QVERIFY2(result.value(QStringLiteral("ok")).toBool(), qPrintable(result.value(QStringLiteral("reason")).toString()));
        QCOMPARE(result.value(QStringLiteral("bytes")).toByteArray().size(), QFileInfo(file).size());
        QVERIFY(!result.contains(QStringLiteral("reason")));
      } else {
        QCOMPARE(result.value(QStringLiteral("ok")), QVariant(false));
        QVERIFY2(result.value(QStringLiteral("reason")).toString().startsWith(expected.toString()),
                 qPrintable(result.value(QStringLiteral("reason")).toString()));
        if (expected.toString() == QLatin1String("size"))
          QCOMPARE(result.value(QStringLiteral("bytes")).toLongLong(), QFileInfo(file).size());
      }
    };
    check(readBoundedMediaFile(file, limit, freshFlag()), plain);
    if (QTest::currentTestFailed()) return;
    check(readPlaybackAudioFile(file, limit, freshFlag()), player);
  }

  void raisedFlagReadsNothing() {
    auto flag = freshFlag();
    flag->store(true);
    const QVariantMap expected{{QStringLiteral("cancelled"), true}};
    QCOMPARE(readBoundedMediaFile(path(QStringLiteral("tone.mp3")), kPlaybackMediaByteLimit, flag), expected);
    QCOMPARE(readPlaybackAudioFile(path(QStringLiteral("tone.mp3")), kPlaybackMediaByteLimit, flag), expected);
    QCOMPARE(qualifyPreparedAudio(QByteArray(10, 'x'), flag), expected);
  }

  // Reads fill recycled memory: a held result keeps its bytes while later
  // reads run, and a later, smaller file reads as itself alone.
  void heldReadsKeepTheirBytes() {
    const QByteArray first(6 * 1024 * 1024, 'a');
    const QByteArray second(6 * 1024 * 1024, 'b');
    const QByteArray smaller(5 * 1024 * 1024 + 17, 'c');
    QVERIFY(fixture::writeBytes(path(QStringLiteral("first.bin")), first));
    QVERIFY(fixture::writeBytes(path(QStringLiteral("second.bin")), second));
    QVERIFY(fixture::writeBytes(path(QStringLiteral("smaller.bin")), smaller));
    const auto read = [this](const char* name) {
      return readBoundedMediaFile(path(QLatin1String(name)), kPlaybackMediaByteLimit, freshFlag())
          .value(QStringLiteral("bytes"))
          .toByteArray();
    };
    QByteArray held = read("first.bin");
    QCOMPARE(read("second.bin"), second);
    QCOMPARE(held, first);
    QCOMPARE(read("first.bin"), first);
    held = QByteArray();
    QCOMPARE(read("smaller.bin"), smaller);
    QCOMPARE(read("second.bin"), second);
  }

  // A large file is read in stretches side by side, the ones the page
  // cache lacks in order by the reading thread: every byte must land in its
  // place whatever the cache holds. The bytes name their offset and the
  // case (reads reuse buffers), so a stretch read into the wrong place, or
  // not read at all, shows.
  void largeFilesReadWholeWhateverTheCacheHolds_data() {
    QTest::addColumn<qint64>("evictFrom");  // -1: all cached
    const qint64 size = 40LL * 1024 * 1024 + 12345;
    QTest::addRow("all cached") << qint64(-1);
    QTest::addRow("none cached") << qint64(0);
    QTest::addRow("back half not cached") << size / 2;
    QTest::addRow("last bytes not cached") << size - 4096;
  }
  void largeFilesReadWholeWhateverTheCacheHolds() {
    QFETCH(qint64, evictFrom);
    const qint64 size = 40LL * 1024 * 1024 + 12345;
    QByteArray content(size, Qt::Uninitialized);
    for (qint64 n = 0; n < size; n += 8) {
      const quint64 word = static_cast<quint64>(n + evictFrom) * 0x9E3779B97F4A7C15ULL;
      std::memcpy(content.data() + n, &word, static_cast<std::size_t>(std::min<qint64>(8, size - n)));
    }
    const QString file = path(QStringLiteral("large.bin"));
    QVERIFY(fixture::writeBytes(file, content));
    if (evictFrom >= 0) {
      const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY);
      QVERIFY(fd >= 0);
      QCOMPARE(::fdatasync(fd), 0);
      QCOMPARE(::posix_fadvise(fd, evictFrom, 0, POSIX_FADV_DONTNEED), 0);
      ::close(fd);
    }
    const QVariantMap result = readBoundedMediaFile(file, kPlaybackMediaByteLimit, freshFlag());
    QCOMPARE(result.value(QStringLiteral("ok")), QVariant(true));
    QVERIFY(result.value(QStringLiteral("bytes")).toByteArray() == content);
  }

  // A writer appends the whole time the reader works: whatever the chunk
  // the reader is in, the file it ends with is not the one it opened.
  void fileGrowingWhileReadIsChanged() {
    const QString file = path(QStringLiteral("growing.mp3"));
    QVERIFY(fixture::writeBytes(file, QByteArray(48 * 1024 * 1024, 'g')));
    fixture::GrowingFile writer(file);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const QVariantMap result = readBoundedMediaFile(file, kPlaybackMediaByteLimit, freshFlag());
    writer.stop();
    QCOMPARE(result.value(QStringLiteral("ok")), QVariant(false));
    QCOMPARE(result.value(QStringLiteral("reason")).toString(), QStringLiteral("changed"));
  }

  // A file cut short after the open cannot fill the buffer.
  void fileTruncatedWhileReadIsShortOrChanged() {
    const QString file = path(QStringLiteral("shrinking.mp3"));
    QVERIFY(fixture::writeBytes(file, QByteArray(96 * 1024 * 1024, 's')));
    std::thread cutter([&file] {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      ::truncate(QFile::encodeName(file).constData(), 1024);
    });
    const QVariantMap result = readBoundedMediaFile(file, kPlaybackMediaByteLimit, freshFlag());
    cutter.join();
    if (result.value(QStringLiteral("ok")).toBool()) QSKIP("the read finished before the cut");
    const QString reason = result.value(QStringLiteral("reason")).toString();
    QVERIFY2(reason == QLatin1String("short-read") || reason == QLatin1String("changed"), qPrintable(reason));
  }
};

QTEST_GUILESS_MAIN(BoundedMediaReadTest)
#include "tst_bounded_media_read.moc"
