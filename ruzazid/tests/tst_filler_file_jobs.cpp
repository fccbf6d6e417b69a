// The music folder scan and the track file check on real trees: every
// extension in mixed case, names differing only in case, links, a FIFO, a
// folder link loop, unreadable entries (as a non-root user), the 10000 cap
// and a cancel while the scan runs on the media work queue.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "music/filler_file_jobs.h"
#include "work_queue/media_work_queue.h"

using namespace zarn::qtquick;

namespace {

// Names the environment variable that hands the fixture path from a root run to its non-root
// child. A non-empty value makes the test check that tree instead of building its own.
const char* unreadableTreeVariable = "ZARN_TEST_UNREADABLE_MUSIC_TREE";

// Creates missing parent folders first. A failed QVERIFY2 returns from this helper only, so the
// calling test is marked failed but runs on. The default bytes are not real audio, so accepted
// files pass on name and file kind, not on content.
void writeFile(const QString& path, const QByteArray& bytes = "audio") {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
  file.write(bytes);
}

void makeFifo(const QString& path) { QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0); }

// The target is stored as plain text and need not exist. A relative one is resolved from the
// link's own folder, so "." inside sub leads back to sub.
void makeLink(const QString& target, const QString& link) {
  QCOMPARE(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
}

QStringList scannedTracks(const QString& folder) {
  std::atomic_bool cancel{false};
  const QVariantMap result = scanFillerFolder(folder, cancel);
  // A refusal has no "tracks" key and would otherwise look like an empty folder, so the reason
  // goes to the log before the comparison fails.
  if (result.contains(QStringLiteral("error"))) qWarning() << result;
  return result.value(QStringLiteral("tracks")).toStringList();
}

QStringList relativeTo(const QString& root, const QStringList& paths) {
  QStringList relative;
  for (const QString& path : paths) relative.append(QDir(root).relativeFilePath(path));
  return relative;
}

// The unreadable fixture: a file and a folder no one but root may read.
void buildUnreadableTree(const QString& root) {
  // a.mp3 and z.mp3 sort on either side of the locked entries, so finding both shows that the scan
  // carries on past what it can't read.
  writeFile(root + "/a.mp3");
  writeFile(root + "/secret.mp3");
  writeFile(root + "/locked/inner.mp3");
  writeFile(root + "/z.mp3");
  QVERIFY(QFile::setPermissions(root + "/secret.mp3", QFileDevice::WriteOwner));
  // Mode 0 bars both listing and entering the folder, so it has to come after inner.mp3 is
  // written.
  QCOMPARE(::chmod(QFile::encodeName(root + "/locked").constData(), 0), 0);
}

// Holds only for a non-root process, because root bypasses the permission bits and would see the
// locked files too.
void checkUnreadableTree(const QString& root) {
  QCOMPARE(relativeTo(root, scannedTracks(root)), QStringList({"a.mp3", "z.mp3"}));
  QCOMPARE(checkFillerTrackFile(root + "/secret.mp3").value("error").toString(),
           QStringLiteral("Music track is unavailable"));
  QCOMPARE(checkFillerTrackFile(root + "/a.mp3").value("path").toString(), root + "/a.mp3");
}

}  // namespace

// One object serves the whole run, so all slots share dir_ and each builds its fixtures under
// names of its own.
class FillerFileJobsTest : public QObject {
  Q_OBJECT

 private slots:
  void scanWalksEachFolderInByteOrderAndKeepsOnlyReadableAudioFiles();
  void scanFollowsALinkGivenAsTheFolderOnly();
  void scanRefusesWhatIsNotAFolder_data();
  void scanRefusesWhatIsNotAFolder();
  void scanStopsAtTheListLimit();
  void scanLeavesOutUnreadableEntries();
  void cancelledScanOnTheQueueGivesNoPartialList();
  void trackCheck_data();
  void trackCheck();
  void nameFiltersCoverTheExtensionTable();

 private:
  QTemporaryDir dir_;
};

void FillerFileJobsTest::scanWalksEachFolderInByteOrderAndKeepsOnlyReadableAudioFiles() {
  const QString root = dir_.path() + "/mixed";
  // The digits fix the order of these names whatever their extension, so the list can be appended
  // to the expected result unchanged.
  const QStringList extensions{"t0.Mp3", "t1.M4A", "t2.aAc", "t3.WAV", "t4.aif",
                               "t5.AiFf", "t6.FlAc", "t7.mp4", "t8.M4v", "t9.MOV"};
  for (const QString& name : extensions) writeFile(root + "/" + name);
  writeFile(root + "/b.MP3");
  writeFile(root + "/A.flac");
  writeFile(root + "/a.flac");
  writeFile(root + "/notes.txt");
  writeFile(root + "/noext");
  writeFile(root + "/song.mp3.part");
  // A folder with an audio name is walked like any other and is not itself listed as a track.
  writeFile(root + "/folder.mp3/inner.wav");
  writeFile(root + "/sub/deeper/x.mp3");
  writeFile(root + "/z/y.ogg");
  writeFile(root + "/._t0.Mp3");
  writeFile(root + "/.hidden/inside.mp3");
  makeLink(root + "/t0.Mp3", root + "/link.mp3");
  makeLink(root + "/sub", root + "/linked-folder");
  // Points back at sub, so a walk that followed folder links would never run out of levels.
  makeLink(".", root + "/sub/loop");
  // Has an accepted extension, but opening a FIFO for reading blocks until a writer appears.
  makeFifo(root + "/pipe.mp3");

  const QStringList tracks = scannedTracks(root);
  // Capitals sort before small letters in byte order, so A.flac precedes a.flac. Folders take
  // their place among the files by name: folder.mp3 after b.MP3, and sub before t0.Mp3.
  QStringList expected{"A.flac", "a.flac", "b.MP3", "folder.mp3/inner.wav", "sub/deeper/x.mp3"};
  expected += extensions;
  QCOMPARE(relativeTo(root, tracks), expected);
  for (const QString& path : tracks) QVERIFY2(QDir::isAbsolutePath(path), qPrintable(path));
}

void FillerFileJobsTest::scanFollowsALinkGivenAsTheFolderOnly() {
  const QString real = dir_.path() + "/real-music";
  writeFile(real + "/one.mp3");
  writeFile(real + "/two/two.mp3");
  makeLink(dir_.path() + "/elsewhere", real + "/outside");
  writeFile(dir_.path() + "/elsewhere/not-mine.mp3");
  const QString link = dir_.path() + "/music-link";
  makeLink(real, link);

  // The tracks keep the path the operator chose.
  QCOMPARE(scannedTracks(link), QStringList({link + "/one.mp3", link + "/two/two.mp3"}));
  // A folder text with a trailing slash and dot segments gives clean paths.
  QCOMPARE(scannedTracks(real + "/./two/../"), QStringList({real + "/one.mp3", real + "/two/two.mp3"}));
}

void FillerFileJobsTest::scanRefusesWhatIsNotAFolder_data() {
  QTest::addColumn<QString>("path");
  writeFile(dir_.path() + "/plain.mp3");
  makeLink(dir_.path() + "/nowhere", dir_.path() + "/dangling");
  QTest::newRow("missing") << dir_.path() + "/missing";
  QTest::newRow("a file") << dir_.path() + "/plain.mp3";
  QTest::newRow("a dangling link") << dir_.path() + "/dangling";
  QTest::newRow("empty text") << QString();
}

void FillerFileJobsTest::scanRefusesWhatIsNotAFolder() {
  QFETCH(QString, path);
  std::atomic_bool cancel{false};
  const QVariantMap result = scanFillerFolder(path, cancel);
  // Comparing the whole map also proves that a refusal carries no "tracks" key.
  QCOMPARE(result, QVariantMap({{"error", "Music folder is unavailable"}}));
}

void FillerFileJobsTest::scanStopsAtTheListLimit() {
  const QString root = dir_.path() + "/many";
  QDir().mkpath(root);
  // The inclusive bound makes 10001 files, f00000 to f10000. Padding to five digits makes byte
  // order match number order, so the one file over the limit is f10000 and the last track kept is
  // f09999.
  for (int i = 0; i <= 10000; ++i) writeFile(QStringLiteral("%1/f%2.mp3").arg(root).arg(i, 5, 10, QLatin1Char('0')));
  const QStringList tracks = scannedTracks(root);
  QCOMPARE(tracks.size(), 10000);
  QCOMPARE(tracks.constFirst(), root + "/f00000.mp3");
  QCOMPARE(tracks.constLast(), root + "/f09999.mp3");
}

void FillerFileJobsTest::scanLeavesOutUnreadableEntries() {
  const QByteArray given = qgetenv(unreadableTreeVariable);
  if (!given.isEmpty()) {
    // The non-root run started below.
    checkUnreadableTree(QString::fromLocal8Bit(given));
    return;
  }
  const QString root = dir_.path() + "/unreadable";
  buildUnreadableTree(root);
  if (::geteuid() != 0) {
    checkUnreadableTree(root);
    return;
  }
  // Root reads everything: run this same test again as an ordinary user.
  QCOMPARE(::chmod(QFile::encodeName(dir_.path()).constData(), 0755), 0);
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // The child finds the finished tree through this variable and goes straight to the check.
  environment.insert(unreadableTreeVariable, root);
  environment.insert("HOME", root);
  environment.remove("XDG_RUNTIME_DIR");
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  // Drops user, group and supplementary groups before starting this same binary, with the function
  // name as argument so that no other test runs.
  child.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", QCoreApplication::applicationFilePath(),
                          "scanLeavesOutUnreadableEntries"});
  QVERIFY(child.waitForFinished(60000));
  const QByteArray output = child.readAll();
  QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
  // A skipped test also exits with zero, so the PASS line is needed to prove that the check really
  // ran.
  QVERIFY2(output.contains("PASS   : FillerFileJobsTest::scanLeavesOutUnreadableEntries"), output.constData());
}

void FillerFileJobsTest::cancelledScanOnTheQueueGivesNoPartialList() {
  const QString root = dir_.path() + "/cancel";
  // One file in each of 2000 folders gives the walk many steps at which the flag can be noticed.
  for (int i = 0; i < 2000; ++i) writeFile(QStringLiteral("%1/d%2/f.mp3").arg(root).arg(i));

  {
    std::atomic_bool raised{true};
    // A flag raised beforehand gives only the "cancelled" key, with neither tracks nor an error.
    QCOMPARE(scanFillerFolder(root, raised), QVariantMap({{"cancelled", true}}));
  }

  // The flag rises once the job runs, while the walk is under way.
  ZarnMediaWorkQueue queue;
  auto flag = std::make_shared<std::atomic_bool>(false);
  std::mutex mutex;
  std::condition_variable started;
  bool running = false;
  QVariantMap result;
  bool done = false;
  queue.submit(
      [&, flag] {
        {
          // The waiting thread reads running under the same mutex, so the change can't slip in
          // between its test and its sleep.
          std::lock_guard lock(mutex);
          running = true;
        }
        started.notify_all();
        return scanFillerFolder(root, *flag);
      },
      [&](const QVariantMap& map) {
        result = map;
        done = true;
      },
      ZarnMediaWorkQueue::Background, flag);
  {
    std::unique_lock lock(mutex);
    // The predicate covers a job that started before this wait began, when the notification has
    // already passed.
    QVERIFY(started.wait_for(lock, std::chrono::seconds(10), [&] { return running; }));
  }
  flag->store(true);
  // Polls while running the event loop, so a completion posted to this thread can arrive. A
  // cancelled job must report too, or this times out.
  QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
  // Either the walk saw the flag or it ended first; never half a folder as a success.
  if (result.value("cancelled").toBool()) {
    QVERIFY(!result.contains("tracks"));
  } else {
    QCOMPARE(result.value("tracks").toStringList().size(), 2000);
  }

  // Uncancelled, the same job through the queue gives the whole folder.
  done = false;
  // done is cleared first, or the next wait would pass on the earlier job's value. This job owns
  // its flag, which nothing raises, and the queue is given none.
  queue.submit([root] {
        std::atomic_bool never{false};
        return scanFillerFolder(root, never);
      },
      [&](const QVariantMap& map) {
        result = map;
        done = true;
      },
      ZarnMediaWorkQueue::Background, nullptr);
  QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
  QCOMPARE(result.value("tracks").toStringList().size(), 2000);
}

void FillerFileJobsTest::trackCheck_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("error");
  const QString root = dir_.path() + "/check";
  writeFile(root + "/Song One.FLAC");
  // Needs a file system that tells case apart; elsewhere this would overwrite the file written
  // just before.
  writeFile(root + "/song one.flac");
  writeFile(root + "/clip.ogg");
  writeFile(root + "/noext");
  // The target is itself an accepted file, so the refusal in the link row comes from the link
  // alone.
  makeLink(root + "/Song One.FLAC", root + "/alias.flac");
  makeFifo(root + "/pipe.mp3");
  QDir().mkpath(root + "/album.mp3");
  const QString unavailable = "Music track is unavailable";
  const QString unsupported = "Unsupported Music audio format";

  QTest::newRow("path, extension in capitals") << root + "/Song One.FLAC" << root + "/Song One.FLAC" << QString();
  QTest::newRow("same name in lower case is its own file")
      << root + "/song one.flac" << root + "/song one.flac" << QString();
  // The space in the name becomes %20 in the URL, so the check has to trim the text and decode it
  // to reach the plain path.
  QTest::newRow("file URL with escapes and spaces around")
      << "  " + QUrl::fromLocalFile(root + "/Song One.FLAC").toString(QUrl::FullyEncoded) + "\n"
      << root + "/Song One.FLAC" << QString();
  QTest::newRow("unsupported extension") << root + "/clip.ogg" << QString() << unsupported;
  QTest::newRow("no extension") << root + "/noext" << QString() << unsupported;
  QTest::newRow("missing") << root + "/gone.mp3" << QString() << unavailable;
  QTest::newRow("symbolic link") << root + "/alias.flac" << QString() << unavailable;
  QTest::newRow("FIFO is never opened") << root + "/pipe.mp3" << QString() << unavailable;
  QTest::newRow("folder with an audio name") << root + "/album.mp3" << QString() << unavailable;
  QTest::newRow("empty") << "   " << QString() << unavailable;
  QTest::newRow("remote URL") << "https://example.com/a.mp3" << QString() << unavailable;
}

void FillerFileJobsTest::trackCheck() {
  QFETCH(QString, text);
  QFETCH(QString, path);
  QFETCH(QString, error);
  // A row with no error text expects a map holding just the path, and any other row a map holding
  // just the error.
  const QVariantMap expected = error.isEmpty() ? QVariantMap{{"path", path}} : QVariantMap{{"error", error}};
  QCOMPARE(checkFillerTrackFile(text), expected);
}

void FillerFileJobsTest::nameFiltersCoverTheExtensionTable() {
  // The order counts in this comparison. The patterns are lower case only, while the scan also
  // takes names such as t0.Mp3.
  QCOMPARE(fillerAudioNameFilters(), QStringList({"*.mp3", "*.m4a", "*.aac", "*.wav", "*.aif", "*.aiff", "*.flac",
                                                  "*.mp4", "*.m4v", "*.mov"}));
}

// Supplies a QCoreApplication without a GUI, which the queue test needs for its event loop and the
// child run for the path of this binary.
QTEST_GUILESS_MAIN(FillerFileJobsTest)
#include "tst_filler_file_jobs.moc"
