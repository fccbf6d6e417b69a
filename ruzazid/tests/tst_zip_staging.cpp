// Karaoke archives staged for playback: archives made by zip (stored and
// deflated) staged byte for byte as unzip reads them, member faults as
// byte patches of real members, the file bounds, changed members against
// the saved ones, and staging folders of ended runs swept at start.
#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "cdg_fixture.h"
#include "playback/ruzazid_zip_staging.h"
#include "playback/zip_staging_root.h"
#include "zarn/platform/exclusive_lock.h"

using namespace zarn::qtquick;

namespace {

// False covers a tool that cannot start, one still running after two minutes, a crash and a
// non-zero exit alike. Only standard output is handed back, and it is filled in before the exit
// code is judged.
bool run(const QString& program, const QStringList& arguments, const QString& folder = {}, QByteArray* out = nullptr) {
  QProcess process;
  if (!folder.isEmpty()) process.setWorkingDirectory(folder);
  process.start(program, arguments);
  if (!process.waitForFinished(120000)) return false;
  if (out != nullptr) *out = process.readAllStandardOutput();
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QByteArray md5(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex(); }

// A file that cannot be opened reads as empty, so a missing staged file shows up as a checksum
// mismatch in the caller.
QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each call makes a new flag, so setting one never cancels another preparation or extraction.
CancelFlag flag(bool set = false) { return std::make_shared<std::atomic_bool>(set); }

// A staging file on a disk that fills up after `room` bytes.
class FullDisk : public QIODevice {
 public:
  explicit FullDisk(qint64 room) : room_(room) { open(QIODevice::WriteOnly); }
  qint64 written() const { return written_; }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char*, qint64 length) override {
    // A write that crosses the limit is taken in part and reports the short count, not -1. With
    // room for 1000 and 900 written, a write of 300 returns 100 and the next returns 0, so the
    // extraction has to compare the count with what it asked for.
    const qint64 taken = std::min(length, room_ - written_);
    written_ += taken;
    return taken;
  }

 private:
  qint64 room_;
  qint64 written_ = 0;
};

// name -> (expanded length, CRC-32) as `unzip -v` lists the members.
QHash<QString, QPair<qint64, quint32>> unzipListing(const QString& archive) {
  QProcess unzip;
  unzip.start(QStringLiteral("unzip"), {QStringLiteral("-v"), archive});
  unzip.waitForFinished(30000);
  QHash<QString, QPair<qint64, quint32>> members;
  for (const QByteArray& line : unzip.readAllStandardOutput().split('\n')) {
    // The columns are padded with runs of spaces; simplified() folds each run to one so that the
    // split gives no empty fields.
    const QList<QByteArray> fields = line.simplified().split(' ');
    // A member row has eight fields: length, method, size, ratio, date, time, CRC and name. The
    // heading and the dashed rule under it also have eight, so they are dropped by content, and
    // the totals row by its count. A member name with a space would split into more fields and be
    // left out, so fixture names must have none.
    if (fields.size() != 8 || fields.at(1) == "Method" || fields.at(0).startsWith('-')) continue;
    bool lengthOk = false;
    bool crcOk = false;
    const qint64 length = fields.at(0).toLongLong(&lengthOk);
    const quint32 crc = fields.at(6).toUInt(&crcOk, 16);
    if (lengthOk && crcOk) members.insert(QString::fromUtf8(fields.at(7)), {length, crc});
  }
  return members;
}

}  // namespace

// Qt Test runs initTestCase once before the other slots. It fills the three archive paths that the
// data functions and tests read, and the archives live in folder_, which is removed together with
// the test object. Tests that need a changed member or file make their own and leave these
// archives as they are.
class ZipStagingTest : public QObject {
  Q_OBJECT

  QTemporaryDir folder_;
  QString stored_;
  QString deflated_;
  QString python_;

  QString path(const QString& name) const { return folder_.filePath(name); }

 private slots:
  void initTestCase() {
    for (const char* tool : {"ffmpeg", "zip", "unzip"}) {
      // A skip inside initTestCase skips the whole test class, so a machine without these tools
      // reports a skip and not failures.
      if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) QSKIP("ffmpeg, zip and unzip are needed");
    }
    const QString media = path(QStringLiteral("media"));
    QVERIFY(QDir().mkpath(media));
    // Three seconds at 128 kbit/s come to roughly 48,000 bytes, far more than the 1000 that the
    // full disk rows have room for.
    QVERIFY(run(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                                           QStringLiteral("lavfi"), QStringLiteral("-i"),
                                           QStringLiteral("sine=frequency=440:duration=3"), QStringLiteral("-b:a"),
                                           QStringLiteral("128k"), media + QStringLiteral("/Song.mp3")}));
    QVERIFY(cdg_fixture::write(media + QStringLiteral("/Song.cdg"), cdg_fixture::denseStream(3)));
    stored_ = path(QStringLiteral("stored.zip"));
    deflated_ = path(QStringLiteral("deflated.zip"));
    // Running zip inside the media folder stores the members under bare names without a path. The
    // later unzip -p calls and the name check ask for exactly Song.mp3 and Song.cdg.
    QVERIFY(run(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-0"), stored_, QStringLiteral("Song.mp3"),
                                        QStringLiteral("Song.cdg")}, media));
    QVERIFY(run(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-9"), deflated_, QStringLiteral("Song.mp3"),
                                        QStringLiteral("Song.cdg")}, media));
    // Python's own writer lays archives out its way (no extra fields, its own deflate settings).
    python_ = path(QStringLiteral("python.zip"));
    // The audio is deflated and the graphics are stored in the same archive, so the method has to
    // be taken from each member and not once for the archive.
    const QString script = QStringLiteral(
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED, compresslevel=6) as archive:\n"
        "    archive.write(sys.argv[2] + '/Song.mp3', 'Song.mp3')\n"
        "    archive.write(sys.argv[2] + '/Song.cdg', 'Song.cdg', compress_type=zipfile.ZIP_STORED)\n");
    QVERIFY(run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, python_, media}));
    // With every archive proved readable by unzip here, a later mismatch points at the staging and
    // not at a broken fixture.
    for (const QString& archive : {stored_, deflated_, python_}) {
      QVERIFY(run(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive}));
    }
  }

  void stagesWhatUnzipReads_data() {
    QTest::addColumn<QString>("archive");
    QTest::newRow("stored") << stored_;
    QTest::newRow("deflated") << deflated_;
    QTest::newRow("python zipfile") << python_;
  }
  // The empty last argument means there are no saved members to compare with, as on a first
  // staging. unzip is the reference for both the bytes and the member records.
  void stagesWhatUnzipReads() {
    QFETCH(QString, archive);
    const ZarnZipPreparation preparation = zarnPrepareRuzazidZip(archive, flag(), {});
    QCOMPARE(preparation.error, QString());
    QVERIFY(preparation.stagingDirectory);
    QVERIFY(preparation.audioPath.endsWith(QStringLiteral("/audio.mp3")));
    QVERIFY(preparation.graphicsPath.endsWith(QStringLiteral("/graphics.cdg")));
    QVERIFY(preparation.audioPath.startsWith(zipStagingRoot() + QStringLiteral("/run-")));
    QByteArray audio;
    QByteArray graphics;
    // With -p unzip writes nothing but the member's bytes to standard output, so they can be
    // hashed as they come.
    QVERIFY(run(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, QStringLiteral("Song.mp3")}, {}, &audio));
    QVERIFY(run(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, QStringLiteral("Song.cdg")}, {}, &graphics));
    QCOMPARE(md5(fileBytes(preparation.audioPath)), md5(audio));
    QCOMPARE(md5(fileBytes(preparation.graphicsPath)), md5(graphics));
    // Private to this user.
    struct stat status {};
    QCOMPARE(::stat(QFileInfo(preparation.audioPath).absolutePath().toUtf8().constData(), &status), 0);
    // The mask drops the file type bits that st_mode also carries; what is left must be read,
    // write and search for the owner and nothing for group or others.
    QCOMPARE(status.st_mode & 0777, 0700u);
    // The staged member records say what unzip says of the members.
    const auto listing = unzipListing(archive);
    // This also guards the listing parser: a row it failed to read would leave fewer than two
    // members.
    QCOMPARE(listing.size(), 2);
    const QJsonObject members = ruzazidZipMembersJson(preparation);
    for (const QString& key : {QStringLiteral("audio"), QStringLiteral("graphics")}) {
      const QJsonObject member = members.value(key).toObject();
      const QString name = member.value(QStringLiteral("name")).toString();
      QVERIFY2(listing.contains(name), qPrintable(name));
      QCOMPARE(qint64(member.value(QStringLiteral("bytes")).toDouble()), listing.value(name).first);
      QCOMPARE(quint32(member.value(QStringLiteral("crc32")).toDouble()), listing.value(name).second);
    }
    // The loop looks members up by the name they report, so it would also pass with audio and
    // graphics swapped. This ties audio to the MP3.
    QCOMPARE(members.value(QStringLiteral("audio")).toObject().value(QStringLiteral("name")).toString(),
             QStringLiteral("Song.mp3"));
  }

  // The preparation owns its staging folder: the folder exists while the object is in scope and is
  // gone once the inner block ends. A run whose flag is set from the start reports the
  // cancellation and hands back no folder.
  void stagingFolderGoesWithItsPreparation() {
    QString staged;
    {
      const ZarnZipPreparation preparation = zarnPrepareRuzazidZip(deflated_, flag(), {});
      staged = QFileInfo(preparation.audioPath).absolutePath();
      QVERIFY(QFileInfo::exists(staged));
    }
    QVERIFY(!QFileInfo::exists(staged));
    const ZarnZipPreparation cancelled = zarnPrepareRuzazidZip(deflated_, flag(true), {});
    QCOMPARE(cancelled.error, QStringLiteral("ZIP preparation cancelled"));
    QVERIFY(!cancelled.stagingDirectory);
  }

  void fileBoundsAndSavedMembers() {
    const QString tiny = path(QStringLiteral("tiny.zip"));
    // 21 bytes cannot hold even the 22-byte end record that every ZIP needs.
    QVERIFY(cdg_fixture::write(tiny, QByteArray(21, 'x')));
    const QString link = path(QStringLiteral("link.zip"));
    // The link leads to a good archive, so its refusal can only come from being a link.
    QVERIFY(QFile::link(deflated_, link));
    const QString sparse = path(QStringLiteral("sparse.zip"));
    {
      QFile file(sparse);
      QVERIFY(file.open(QIODevice::WriteOnly));
      // Growing the file without writing sets its size to 537,919,488 bytes, while file systems
      // with sparse files use almost no disk space for it.
      QVERIFY(file.resize(513LL * 1024 * 1024));
    }
    for (const QString& refused : {tiny, link, sparse, path(QStringLiteral("missing.zip")), folder_.path()}) {
      QCOMPARE(zarnPrepareRuzazidZip(refused, flag(), {}).error, QStringLiteral("Ruzazid ZIP must be a bounded regular file"));
    }
    const ZarnZipPreparation good = zarnPrepareRuzazidZip(deflated_, flag(), {});
    QJsonObject saved = ruzazidZipMembersJson(good);
    // Unchanged members must be accepted first, otherwise the refusal below would not prove that
    // the edited CRC caused it.
    QCOMPARE(zarnPrepareRuzazidZip(deflated_, flag(), saved).error, QString());
    QJsonObject audio = saved.value(QStringLiteral("audio")).toObject();
    // toObject() returned a copy, so the edited audio entry has to be put back into saved. Adding
    // one gives a different value even for the largest CRC, since a double does not wrap around.
    audio.insert(QStringLiteral("crc32"), audio.value(QStringLiteral("crc32")).toDouble() + 1);
    saved.insert(QStringLiteral("audio"), audio);
    const ZarnZipPreparation changed = zarnPrepareRuzazidZip(deflated_, flag(), saved);
    QCOMPARE(changed.error, QStringLiteral("Ruzazid archive members changed since the saved performance"));
    QVERIFY(!changed.stagingDirectory);
    // Not an archive at all: the inspection's own refusal.
    const QString junk = path(QStringLiteral("junk.zip"));
    QVERIFY(cdg_fixture::write(junk, QByteArray(4096, 'j')));
    QVERIFY(!zarnPrepareRuzazidZip(junk, flag(), {}).error.isEmpty());
  }

  // An empty patch leaves the member as inspected, and an empty message means that the extraction
  // must succeed.
  void memberFaults_data() {
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("patch");
    QTest::addColumn<QString>("message");
    QTest::newRow("intact stored") << stored_ << QString() << QString();
    QTest::newRow("intact deflated") << deflated_ << QString() << QString();
    QTest::newRow("method 12") << deflated_ << QStringLiteral("method12") << QStringLiteral("Invalid ZIP extraction extent/method");
    QTest::newRow("stored size differs") << stored_ << QStringLiteral("compressed+1") << QStringLiteral("Stored ZIP size mismatch");
    QTest::newRow("extent past the file") << stored_ << QStringLiteral("offset-past-end")
                                          << QStringLiteral("Invalid ZIP extraction extent/method");
    // The deflate stream still ends where it did, but the member now claims one more byte of the
    // archive after it.
    QTest::newRow("trailing deflate bytes") << deflated_ << QStringLiteral("compressed+1")
                                            << QStringLiteral("Trailing bytes in ZIP deflate member");
    QTest::newRow("deflate cut short") << deflated_ << QStringLiteral("compressed-16")
                                       << QStringLiteral("Invalid or truncated ZIP deflate stream");
    QTest::newRow("expands beyond declared") << deflated_ << QStringLiteral("expanded-1")
                                             << QStringLiteral("ZIP exceeds declared expanded size");
    // Lowering both sizes keeps them equal, so the stored size check passes and the missing last
    // byte has to be caught after the copy.
    QTest::newRow("stored beyond declared") << stored_ << QStringLiteral("both-1")
                                            << QStringLiteral("ZIP payload size/CRC mismatch");
    QTest::newRow("expands short of declared") << deflated_ << QStringLiteral("expanded+1")
                                               << QStringLiteral("ZIP payload size/CRC mismatch");
    QTest::newRow("crc differs") << deflated_ << QStringLiteral("crc") << QStringLiteral("ZIP payload size/CRC mismatch");
    QTest::newRow("cancelled") << deflated_ << QStringLiteral("cancel") << QStringLiteral("ZIP extraction cancelled");
    QTest::newRow("disk full, stored") << stored_ << QStringLiteral("full") << QStringLiteral("Unable to write ZIP staging asset");
    QTest::newRow("disk full, deflated") << deflated_ << QStringLiteral("full")
                                         << QStringLiteral("Unable to write ZIP staging asset");
  }
  void memberFaults() {
    QFETCH(QString, archive);
    QFETCH(QString, patch);
    QFETCH(QString, message);
    std::ifstream stream(archive.toStdString(), std::ios::binary);
    const auto inspection = zarn::core::inspectRuzazidZip(stream, static_cast<uint64_t>(QFileInfo(archive).size()), {});
    // The patches change only this copy of the inspected record, never the archive. The inspection
    // therefore sees an intact file, and each fault reaches extractZipMember directly.
    zarn::core::RuzazidZipMember member = inspection.mp3;
    if (patch == QLatin1String("method12")) member.method = 12;
    if (patch == QLatin1String("compressed+1")) member.compressedSize += 1;
    if (patch == QLatin1String("compressed-16")) member.compressedSize -= 16;
    // Data that starts at the file's length leaves no byte for the member, so its extent ends
    // beyond the file.
    if (patch == QLatin1String("offset-past-end")) member.dataOffset = static_cast<uint32_t>(QFileInfo(archive).size());
    if (patch == QLatin1String("expanded-1")) member.uncompressedSize -= 1;
    if (patch == QLatin1String("expanded+1")) member.uncompressedSize += 1;
    if (patch == QLatin1String("both-1")) member.uncompressedSize -= 1, member.compressedSize -= 1;
    // Flipping one bit always gives a different CRC, whatever the encoder produced.
    if (patch == QLatin1String("crc")) member.crc32 ^= 1;
    QFile source(archive);
    QVERIFY(source.open(QIODevice::ReadOnly));
    if (patch == QLatin1String("full")) {
      // The device must have been filled to its last byte when the error is reported. The row
      // returns early because the checks below are for the buffer target.
      FullDisk disk(1000);
      QCOMPARE(extractZipMember(source, disk, member, flag()), message);
      QCOMPARE(disk.written(), 1000);
      return;
    }
    QByteArray written;
    QBuffer target(&written);
    QVERIFY(target.open(QIODevice::WriteOnly));
    QCOMPARE(extractZipMember(source, target, member, flag(patch == QLatin1String("cancel"))), message);
    // Exactly full succeeds; an overflow stops before its excess is written.
    if (message.isEmpty()) QCOMPARE(written.size(), qsizetype(member.uncompressedSize));
    // This holds for the failing rows too. With the declared size lowered by one, the target may
    // receive up to that size but not the extra byte.
    QVERIFY(written.size() <= qsizetype(member.uncompressedSize));
  }

  void deadRunsAreSweptLiveOnesKept() {
    // Asking for this process's own run folder first puts it among the candidates, so the last
    // check shows that a sweep spares its caller.
    QVERIFY(!zipStagingRunFolder().isEmpty());
    const QString root = zipStagingRoot();
    // A run that crashed: its folder is there, its lock is free.
    const QString dead = root + QStringLiteral("/run-dead01");
    QVERIFY(QDir().mkpath(dead + QStringLiteral("/zip-a")));
    QVERIFY(cdg_fixture::write(dead + QStringLiteral("/zip-a/audio.mp3"), QByteArray(1000, 'a')));
    // A link named like a run points at files that are not ours to remove.
    const QString outside = path(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(cdg_fixture::write(outside + QStringLiteral("/keep"), "keep"));
    QVERIFY(QFile::link(outside, root + QStringLiteral("/run-link01")));
    // A run still alive holds its lock.
    const QString live = root + QStringLiteral("/run-live01");
    QVERIFY(QDir().mkpath(live));
    // The lock stays in a local variable until the test ends, so it is held during the sweep. The
    // dead run above has no lock file at all and still counts as ended.
    auto lock = zarn::platform::ExclusiveLock::tryAcquire((live + QStringLiteral("/.lock")).toStdString());
    QVERIFY(static_cast<bool>(lock));
    // Only the dead run is counted, not the link or the locked run. The count is exact, so the
    // root must hold no other ended run at this point.
    QCOMPARE(removeDeadZipStagingRuns(), 1);
    QVERIFY(!QFileInfo::exists(dead));
    QVERIFY(QFileInfo::exists(outside + QStringLiteral("/keep")));
    QVERIFY(QFileInfo::exists(live));
    QVERIFY(QFileInfo::exists(zipStagingRunFolder()));
  }
};

QTEST_GUILESS_MAIN(ZipStagingTest)
#include "tst_zip_staging.moc"
