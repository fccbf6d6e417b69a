// The media checks of library songs over a tree made with ffmpeg, sox, zip
// and mutagen: each song's issue (or none) against how its files were made,
// the counts, the row limit, cancellation inside the decoder step, and
// unreadable files checked by another user than root.
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "library/media_validation.h"
#include "outside_tools.h"

using namespace zarn::qtquick;
using namespace zarn::testing;

namespace {

// Builds 7200 bytes of graphics data that the checks accept as a CDG companion: 300 packets of 24
// bytes, with 9 in the first byte and 1 or 6 by turns in the second.
QByteArray cdgPackets() {
  QByteArray bytes(300 * 24, '\0');
  for (int i = 0; i < 300; ++i) {
    bytes[i * 24] = 9;
    bytes[i * 24 + 1] = (i % 2 == 0) ? 1 : 6;
  }
  return bytes;
}

const QByteArray kLrc = "[00:01.00]First line\n[00:02.00]Second line\n";

// Builds a song the way the library hands it over. The format is just the file's suffix, so
// song.bin is listed as "bin" although it holds an MP3. An empty cdgPath means no CDG was
// recorded.
QVariantMap song(int id, const QString& path, const QString& cdgPath = QString()) {
  return {{"songId", id}, {"title", QStringLiteral("Title %1").arg(id)}, {"artist", "Artist"},
          {"path", path}, {"format", QFileInfo(path).suffix()},          {"cdgPath", cdgPath}};
}

// Indexes the issue rows by song. A second row for the same song would replace the first, so
// callers also compare the issue count.
QHash<int, QVariantMap> rowsById(const QVariantMap& result) {
  QHash<int, QVariantMap> rows;
  for (const QVariant& row : result.value("issues").toList()) rows.insert(row.toMap().value("songId").toInt(), row.toMap());
  return rows;
}

// Whether this process holds `path` open (the decoder opens the file it checks).
bool holdsOpen(const QString& path) {
  // Each entry in this folder is a link to what the descriptor refers to. The System filter keeps
  // links whose target is no ordinary path, such as pipes.
  QDirIterator fds(QStringLiteral("/proc/self/fd"), QDir::System | QDir::Files | QDir::NoDotAndDotDot);
  while (fds.hasNext()) {
    // The kernel reports resolved paths, so the path passed in must be absolute and free of
    // symbolic links to match.
    if (QFileInfo(fds.next()).symLinkTarget() == path) return true;
  }
  return false;
}

}  // namespace

class MediaValidationTest : public QObject {
  Q_OBJECT

  QTemporaryDir root_;
  QString tone_;  // a tagless MP3
  int folders_ = 0;

  // Gives each case a new numbered folder, because companions are looked up beside the song and
  // files of one case could change the outcome of another.
  QString folder() {
    const QString path = root_.filePath(QStringLiteral("d%1").arg(++folders_));
    QDir().mkpath(path);
    return path;
  }
  QString mp3In(const QString& dir, const QString& name) {
    const QString path = dir + QLatin1Char('/') + name;
    QFile::copy(tone_, path);
    return path;
  }

 private slots:
  void initTestCase() {
    QVERIFY(root_.isValid());
    if (!haveTool(QStringLiteral("/usr/bin/ffmpeg")) || !haveTool(QStringLiteral("/usr/bin/zip")))
      QSKIP("ffmpeg and zip are needed");
    tone_ = root_.filePath(QStringLiteral("tone.mp3"));
    QVERIFY(writeTone(tone_, 0.3));
  }

  void issuesOfATree() {
    QVariantList songs;
    QHash<int, QString> expected;  // song id -> issue, empty for none
    int id = 0;
    // Ids start at 1 and follow the order of the list, so the song with a given id sits at index
    // id - 1. The result check below relies on that.
    const auto add = [&](const QString& path, const QString& issue, const QString& cdg = QString()) {
      songs.append(song(++id, path, cdg));
      expected.insert(id, issue);
      return id;
    };
    // Counts the songs whose audio should reach the decoder, whether or not it then succeeds.
    // Songs stopped by an earlier finding, videos and archives are left out.
    int decodable = 0;

    QString d = folder();
    mp3In(d, "lyrics.mp3");
    QVERIFY(writeBytes(d + "/lyrics.lrc", kLrc));
    add(d + "/lyrics.mp3", "");  // an LRC needs no CDG
    ++decodable;
    d = folder();
    mp3In(d, "paired.mp3");
    // The capital P is deliberate: a companion matches its song regardless of case.
    QVERIFY(writeBytes(d + "/Paired.cdg", cdgPackets()));
    add(d + "/paired.mp3", "");
    ++decodable;
    d = folder();
    add(mp3In(d, "alone.mp3"), "Missing CDG");
    d = folder();
    mp3In(d, "twice.mp3");
    QVERIFY(writeBytes(d + "/twice.cdg", cdgPackets()));
    // Two names that differ only in case both match the song, so neither can be chosen. This needs
    // a file system that keeps them apart.
    QVERIFY(writeBytes(d + "/TWICE.cdg", cdgPackets()));
    const int ambiguous = add(d + "/twice.mp3", "Ambiguous CDG companions");
    d = folder();
    mp3In(d, "recorded.mp3");
    QVERIFY(writeBytes(d + "/recorded.lrc", ""));  // skipped: the recorded CDG decides
    const int recorded = add(d + "/recorded.mp3", "Missing CDG", d + "/gone.cdg");
    d = folder();
    QVERIFY(QFile::copy(tone_, d + "/song.bin"));
    QVERIFY(writeBytes(d + "/song.lrc", kLrc));
    add(d + "/song.bin", "");  // an MP3 by its content
    ++decodable;
    d = folder();
    QVERIFY(writeBytes(d + "/notes.xyz", "plain text\n"));
    add(d + "/notes.xyz", "Unsupported media");
    // A file that does not exist is reported as missing even though its suffix is unsupported too,
    // so existence is checked before the type.
    add(d + "/absent.xyz", "Missing media");
    // The target exists, yet a symbolic link is expected to count as missing media.
    QVERIFY(QFile::link(d + "/notes.xyz", d + "/link.mp3"));
    add(d + "/link.mp3", "Missing media");
    for (const QString ext : {"flac", "m4a", "ogg", "opus", "wav"}) {
      d = folder();
      const QString path = d + "/tone." + ext;
      QVERIFY(writeTone(path, 0.3));
      add(path, "");  // no CDG expected
      ++decodable;
    }
    d = folder();
    QVERIFY(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=5:duration=0.4", "-pix_fmt", "yuv420p",
                    d + "/clip.mp4"}));
    add(d + "/clip.mp4", "");  // only opened, never decoded
    d = folder();
    mp3In(d, "pack.mp3");
    QVERIFY(writeBytes(d + "/pack.cdg", cdgPackets()));
    // The files are stored uncompressed and without their folder names. The loose copies are then
    // deleted, so only the archive can supply the audio and the graphics.
    QVERIFY(runTool(QStringLiteral("/usr/bin/zip"), {"-q", "-0", "-j", d + "/pack.zip", d + "/pack.mp3", d + "/pack.cdg"}));
    QFile::remove(d + "/pack.mp3");
    QFile::remove(d + "/pack.cdg");
    add(d + "/pack.zip", "");
    QVERIFY(writeBytes(d + "/broken.zip", "PK not really\n"));
    add(d + "/broken.zip", "Invalid karaoke archive");
    d = folder();
    mp3In(d, "voice.mp3");
    // The audio is found through the MP3 line, relative to the text file's folder, and it is
    // decoded like any other song's.
    QVERIFY(writeBytes(d + "/Singer - Song.txt", "#TITLE:Song\n#ARTIST:Singer\n#MP3:voice.mp3\n#BPM:300\n#GAP:0\n"
                                                 ": 0 4 60 la\n: 4 4 62 la\nE\n"));
    add(d + "/Singer - Song.txt", "");
    ++decodable;
    QVERIFY(writeBytes(d + "/Other.txt", "#TITLE:Other\n#ARTIST:Singer\n#MP3:gone.mp3\n#BPM:300\n: 0 4 60 la\nE\n"));
    const int ultrastar = add(d + "/Other.txt", "Invalid UltraStar song");
    d = folder();
    mp3In(d, "bad.mp3");
    // An empty LRC is still a companion, so the song is not reported as lacking a CDG. It fails as
    // a lyric file before any decoding, hence no count here.
    QVERIFY(writeBytes(d + "/bad.lrc", ""));
    add(d + "/bad.mp3", "Invalid lyric companion");
    d = folder();
    // 17 bytes of text repeated 64 times make 1088 bytes under an MP3 name. The valid LRC beside
    // it lets the song get as far as the decoder, which is why a failed decode is counted too.
    QVERIFY(writeBytes(d + "/renamed.mp3", QByteArray("not audio at all\n").repeated(64)));
    QVERIFY(writeBytes(d + "/renamed.lrc", kLrc));
    add(d + "/renamed.mp3", "Audio cannot be decoded");
    ++decodable;
    if (havePythonModule(QStringLiteral("mutagen"))) {
      d = folder();
      const QString tagged = mp3In(d, "tagged.mp3");
      // Writes two synchronised lyric frames that differ only in language. The tag is expected to
      // be refused before the audio is decoded.
      QVERIFY(mutagen(QStringLiteral("import sys\n"
                                     "from mutagen.id3 import ID3, SYLT\n"
                                     "tag = ID3()\n"
                                     "for lang in ('eng', 'deu'):\n"
                                     "    tag.add(SYLT(encoding=3, lang=lang, desc='', format=2, type=1,\n"
                                     "                 text=[('la', 1000), ('la', 2000)]))\n"
                                     "tag.save(sys.argv[1], v2_version=3)\n"),
                      {tagged}));
      add(tagged, "Invalid embedded lyrics");
    }

    const QVariantMap result = preflightLibraryMedia(songs, 10000, {});
    QCOMPARE(result.value("checked").toInt(), songs.size());
    const QHash<int, QVariantMap> rows = rowsById(result);
    int issues = 0;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
      const QString path = songs.at(it.key() - 1).toMap().value("path").toString();
      // A song without an issue has no row, so the lookup yields an empty string, which equals the
      // empty expectation. A song wrongly reported fails here just as one wrongly passed does.
      QVERIFY2(rows.value(it.key()).value("issue").toString() == it.value(),
               qPrintable(path + ": " + rows.value(it.key()).value("issue").toString() + " / " +
                          rows.value(it.key()).value("detail").toString()));
      if (!it.value().isEmpty()) ++issues;
    }
    QCOMPARE(result.value("issueCount").toInt(), issues);
    QCOMPARE(result.value("capped").toBool(), false);
    QCOMPARE(result.value("decoderChecked").toInt(), decodable);
    QVERIFY(result.value("decoderMaxMs").toDouble() > 0);
    QVERIFY(result.value("decoderTotalMs").toDouble() >= result.value("decoderMaxMs").toDouble());

    // Rows carry the song and what the check used.
    const QVariantMap ambiguousRow = rows.value(ambiguous);
    QCOMPARE(ambiguousRow.value("detail").toString(),
             QStringLiteral("More than one recognized companion matches this song. Keep one matching CDG companion in "
                            "this folder."));
    QCOMPARE(ambiguousRow.value("title").toString(), QStringLiteral("Title %1").arg(ambiguous));
    QCOMPARE(ambiguousRow.value("mediaPath"), ambiguousRow.value("path"));
    QCOMPARE(rows.value(recorded).value("cdgPath").toString(), songs.at(recorded - 1).toMap().value("cdgPath").toString());
    // A row has a detail only when there is more to say than the issue itself, so the key is
    // absent rather than empty.
    QVERIFY(!rows.value(recorded).contains("detail"));
    QCOMPARE(rows.value(ultrastar).value("detail").toString(), QStringLiteral("UltraStar audio is missing"));
  }

  void emptyAndCapped() {
    QVariantMap result = preflightLibraryMedia({}, 10000, {});
    QCOMPARE(result.value("checked").toInt(), 0);
    QCOMPARE(result.value("issueCount").toInt(), 0);
    QCOMPARE(result.value("capped").toBool(), false);
    QVERIFY(result.value("issues").toList().isEmpty());
    QCOMPARE(result.value("decoderMaxMs").toDouble(), 0.0);

    QVariantList songs;
    for (int i = 1; i <= 3; ++i) songs.append(song(i, root_.filePath(QStringLiteral("none%1.mp3").arg(i))));
    // The limit holds back rows, not the check: all three missing files are counted, two are
    // listed, and capped tells that one was left out.
    result = preflightLibraryMedia(songs, 2, {});
    QCOMPARE(result.value("issueCount").toInt(), 3);
    QCOMPARE(result.value("issues").toList().size(), 2);
    QCOMPARE(result.value("capped").toBool(), true);
    // A negative limit acts as zero: no rows, but the full count.
    result = preflightLibraryMedia(songs, -5, {});
    QCOMPARE(result.value("issues").toList().size(), 0);
    QCOMPARE(result.value("issueCount").toInt(), 3);
  }

  void cancelledInsideTheFifthDecode() {
    const QString d = folder();
    QVariantList songs;
    for (int i = 1; i <= 6; ++i) {
      const QString path = d + QStringLiteral("/song%1.wav").arg(i);
      QVERIFY(writeTone(path, 0.2));
      songs.append(song(i, path));
    }
    const QString fifth = d + QStringLiteral("/song5.wav");
    // The callback turns true only while the decoder has the fifth file open, so the stop falls
    // inside a decode and not between songs. Songs 1 to 4 are counted, the fifth is dropped
    // without an issue, and the sixth is never reached.
    const QVariantMap result = preflightLibraryMedia(songs, 10000, [&] { return holdsOpen(fifth); });
    QCOMPARE(result.value("checked").toInt(), 4);
    QCOMPARE(result.value("decoderChecked").toInt(), 4);
    QCOMPARE(result.value("issueCount").toInt(), 0);
  }

  // Root reads files of mode 000, so these run as another user.
  void unreadableFiles() {
    // This function runs in two roles. Without the variable it builds the files and arranges a run
    // as an ordinary user; with it, the variable names the folder and the checks at the end are
    // made.
    const QByteArray fixture = qgetenv("ZARN_UNREADABLE_FIXTURE");
    if (fixture.isEmpty()) {
      QTemporaryDir shared(QStringLiteral("/tmp/zarn-unreadable-XXXXXX"));
      QVERIFY(shared.isValid());
      const QString d = shared.path();
      // A temporary folder is open to its owner only, so others need read and search rights before
      // the second user can reach the files.
      QFile::setPermissions(d, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                   QFileDevice::ReadOther | QFileDevice::ExeOther);
      QVERIFY(QFile::copy(tone_, d + "/locked.mp3"));
      QVERIFY(QFile::copy(tone_, d + "/graphics.mp3"));
      QVERIFY(writeBytes(d + "/graphics.cdg", cdgPackets()));
      QVERIFY(writeBytes(d + "/locked.xyz", "text\n"));
      // The rights are taken away last, once the contents are written. graphics.mp3 stays
      // readable, so that song's check gets past the audio and stops at its CDG.
      for (const QString name : {"locked.mp3", "graphics.cdg", "locked.xyz"})
        QVERIFY(QFile::setPermissions(d + "/" + name, QFileDevice::Permissions()));
      QFile::setPermissions(d + "/graphics.mp3", QFileDevice::ReadOwner | QFileDevice::ReadOther);
      if (::geteuid() != 0) {
        qputenv("ZARN_UNREADABLE_FIXTURE", d.toUtf8());
        // An ordinary user is already refused these files, so the checks run in this process. A
        // failed comparison returns from the inner call only, so the variable is still cleared.
        unreadableFiles();
        qunsetenv("ZARN_UNREADABLE_FIXTURE");
        return;
      }
      if (!haveTool(QStringLiteral("/usr/bin/setpriv"))) QSKIP("setpriv is needed to check as another user");
      QProcess child;
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
      environment.insert(QStringLiteral("ZARN_UNREADABLE_FIXTURE"), d);
      environment.insert(QStringLiteral("HOME"), d);
      environment.insert(QStringLiteral("XDG_CONFIG_HOME"), d);
      child.setProcessEnvironment(environment);
      child.setProcessChannelMode(QProcess::MergedChannels);
      // Starts this same test program under an unprivileged user and group, limited to this one
      // function. Clearing the extra groups keeps root's memberships from granting access.
      child.start(QStringLiteral("/usr/bin/setpriv"),
                  {"--reuid=65534", "--regid=65534", "--clear-groups", QCoreApplication::applicationFilePath(),
                   "unreadableFiles"});
      QVERIFY(child.waitForFinished(60000));
      // The child's failures show only in its exit code, so its merged output is passed on as the
      // message.
      QVERIFY2(child.exitCode() == 0, child.readAll().constData());
      // The parent must not go on to the checks, since as root it could read everything. Returning
      // also removes the folder, which the finished child no longer needs.
      return;
    }
    const QString d = QString::fromUtf8(fixture);
    const QVariantList songs{song(1, d + "/locked.mp3"), song(2, d + "/graphics.mp3"), song(3, d + "/locked.xyz")};
    const QHash<int, QVariantMap> rows = rowsById(preflightLibraryMedia(songs, 10, {}));
    QCOMPARE(rows.value(1).value("issue").toString(), QStringLiteral("Unreadable media"));
    QCOMPARE(rows.value(2).value("issue").toString(), QStringLiteral("Unreadable CDG"));
    // No CDG was recorded for this song, so the path in the row is the companion found beside it.
    QCOMPARE(rows.value(2).value("cdgPath").toString(), d + "/graphics.cdg");
    // Unlike the readable notes.xyz, which is unsupported, this file cannot be opened, and that is
    // reported ahead of its type.
    QCOMPARE(rows.value(3).value("issue").toString(), QStringLiteral("Unreadable media"));
  }
};

QTEST_GUILESS_MAIN(MediaValidationTest)
#include "tst_media_validation.moc"
