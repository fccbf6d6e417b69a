// The media preflight of the operator state: a library added to its core,
// checked on the state's pool, the summary, rows and row states, refusals
// while indexing or already running, a result the library outran, and the
// reveal of a problem file's folder through a recording xdg-open.
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "operator_state_probe.h"
#include "outside_tools.h"
#include "zarn/core.h"

using namespace zarn::qtquick;
using namespace zarn::testing;

namespace {

// Opens the state's protected side to the tests: the flag and revision a check depends on are set
// directly, so a case needs no real indexing run or library edit.
class PreflightProbe : public OperatorStateProbe {
 public:
  QString statusText() const { return status_; }
  int addSong(const QString& path) {
    // The UTF-8 temporary lives until the end of this call, so the pointer stays valid for the
    // core. The revision is raised afterwards because the song goes straight to the core, past the
    // state.
    const int id = zarn_core_add_song(core(), path.toUtf8().constData(), "", "", "");
    raiseLibraryRevision();
    return id;
  }
  void setIndexing(bool on) { mediaIndexing_ = on; }
  void bumpRevision() { raiseLibraryRevision(); }
  QString rowState(int songId, const QString& cdgPath) const { return mediaPreflightRowState(songId, cdgPath); }
  // Spins the event loop until the check ends, so a result posted back to this thread can arrive.
  // Returns false after 60 seconds.
  bool waitForPreflight() {
    return QTest::qWaitFor([this] { return !mediaPreflightInProgress(); }, 60000);
  }
};

}  // namespace

class MediaPreflightStateTest : public QObject {
  Q_OBJECT

  OperatorStateTestHome home_;
  QTemporaryDir media_;
  QString tone_;

 private slots:
  // A skip here skips every test in the class, since they all build their songs from the tone.
  void initTestCase() {
    QVERIFY(home_.prepare());
    QVERIFY(media_.isValid());
    if (!haveTool(QStringLiteral("/usr/bin/ffmpeg"))) QSKIP("ffmpeg is needed");
    tone_ = media_.filePath(QStringLiteral("tone.wav"));
    QVERIFY(writeTone(tone_, 0.2));
  }

  void emptyLibrary() {
    PreflightProbe state;
    QCOMPARE(state.mediaPreflightSummary(), QStringLiteral("Media files not checked"));
    QCOMPARE(state.rowState(1, QString()), QStringLiteral("Not checked"));
    state.runMediaPreflight();
    // No event loop has run since the start, so the running state can be observed before the
    // result is taken in.
    QVERIFY(state.mediaPreflightInProgress());
    QCOMPARE(state.mediaPreflightSummary(), QStringLiteral("Checking media files..."));
    QCOMPARE(state.rowState(1, QString()), QStringLiteral("Checking"));
    QVERIFY(state.waitForPreflight());
    QCOMPARE(state.mediaPreflightSummary(), QStringLiteral("No media files to check"));
    QCOMPARE(state.statusText(), QStringLiteral("No media files to check"));
    QCOMPARE(state.mediaPreflightIssueCount(), 0);
  }

  void problemsAmongSongs() {
    PreflightProbe state;
    QList<int> good, bad;
    for (int i = 0; i < 4; ++i) {
      const QString path = media_.filePath(QStringLiteral("good%1.wav").arg(i));
      QFile::copy(tone_, path);
      good << state.addSong(path);
    }
    // A karaoke MP3 with its CDG beside it: recorded by the core.
    QVERIFY(writeTone(media_.filePath("karaoke.mp3"), 0.2));
    QByteArray packets(300 * 24, '\0');
    // Fills 300 packets of 24 bytes, 7200 in all. The first byte of each is 9, the second
    // alternates between 1 and 6, and the rest stay zero.
    for (int i = 0; i < 300; ++i) {
      packets[i * 24] = 9;
      packets[i * 24 + 1] = (i % 2 == 0) ? 1 : 6;
    }
    QVERIFY(writeBytes(media_.filePath("karaoke.cdg"), packets));
    const int karaoke = state.addSong(media_.filePath("karaoke.mp3"));
    for (int i = 0; i < 3; ++i) {
      const QString path = media_.filePath(QStringLiteral("gone%1.wav").arg(i));
      QFile::copy(tone_, path);
      bad << state.addSong(path);
      // Removed only after it was added, so the library keeps a song whose file is gone when the
      // check runs.
      QFile::remove(path);
    }
    // Songs are expected in the order they were added: with 8 songs, index 8 - 4 = 4 is the
    // karaoke one, after four good files and before three gone ones.
    QCOMPARE(zarn_core_song_cdg_path(state.core(), zarn_core_song_count(state.core()) - 4),
             media_.filePath("karaoke.cdg").toUtf8());
    QVERIFY(!good.contains(0) && !bad.contains(0) && karaoke != 0);

    state.runMediaPreflight();
    // The second call comes before the event loop runs, so it meets the first check still in
    // progress and only changes the status text.
    state.runMediaPreflight();
    QCOMPARE(state.statusText(), QStringLiteral("Media preflight is already running"));
    QVERIFY(state.waitForPreflight());
    // 4 good + 1 karaoke + 3 gone = 8 files. The CDG belongs to its song and is not counted as a
    // file of its own.
    QCOMPARE(state.mediaPreflightSummary(), QStringLiteral("3 of 8 media files need attention"));
    QCOMPARE(state.mediaPreflightIssueCount(), 3);
    QCOMPARE(state.mediaPreflightIssueRows().size(), 3);
    for (int id : bad) QCOMPARE(state.rowState(id, QString()), QStringLiteral("Missing media"));
    QCOMPARE(state.rowState(good.first(), QString()), QStringLiteral("Audio OK"));
    QCOMPARE(state.rowState(karaoke, media_.filePath("karaoke.cdg")), QStringLiteral("Ready"));

    // Reveal opens the folder through the desktop, and says which file.
    const QString bin = media_.filePath("bin");
    QDir().mkpath(bin);
    const QString record = media_.filePath("opened.txt");
    QVERIFY(writeBytes(bin + "/xdg-open", QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '%1'\n").arg(record).toUtf8()));
    QVERIFY(QFile::setPermissions(bin + "/xdg-open", QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // Put in front of the existing PATH so the recording script is found before a real xdg-open.
    // The change lasts for the rest of the process.
    qputenv("PATH", (bin + ":" + qEnvironmentVariable("PATH")).toUtf8());
    const QString before = state.statusText();
    // Valid rows are 0 to 2, so -1 and 3 lie just outside either end. Both must leave the status
    // text alone.
    state.revealMediaPreflightIssue(-1);
    state.revealMediaPreflightIssue(3);
    QCOMPARE(state.statusText(), before);
    state.revealMediaPreflightIssue(0);
    QCOMPARE(state.statusText(), QStringLiteral("Opened media folder for gone0.wav"));
    // The script runs on its own time, and the shell creates the record before printf writes to
    // it. So existence is awaited first, then the content.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromUtf8(readBytes(record)).trimmed(), QUrl::fromLocalFile(media_.path()).toString(),
                              5000);

    // The library outruns a running check: its result is dropped.
    state.runMediaPreflight();
    // Raised before the event loop can deliver the result, which therefore belongs to an older
    // revision. The three issues of the earlier check must go as well, not just the new result.
    state.bumpRevision();
    QVERIFY(state.waitForPreflight());
    QCOMPARE(state.mediaPreflightSummary(), QStringLiteral("Media files not checked"));
    QCOMPARE(state.statusText(), QStringLiteral("Library changed; check media again"));
    QCOMPARE(state.mediaPreflightIssueCount(), 0);
    QCOMPARE(state.rowState(bad.first(), QString()), QStringLiteral("Not checked"));
  }

  void refusalsAndWindow() {
    PreflightProbe state;
    state.setIndexing(true);
    state.runMediaPreflight();
    QCOMPARE(state.statusText(), QStringLiteral("Wait for media indexing to finish before running preflight"));
    QVERIFY(!state.mediaPreflightInProgress());
    state.setIndexing(false);

    QSignalSpy changed(&state, &ZarnQtQuickOperatorState::changed);
    state.showMediaPreflightIssues();
    state.showMediaPreflightIssues();
    // The signal is emitted for each call, even when the issues are already showing.
    QCOMPARE(changed.count(), 2);
    QVERIFY(state.mediaPreflightIssuesVisible());
    state.hideMediaPreflightIssues();
    QVERIFY(!state.mediaPreflightIssuesVisible());
  }
};

QTEST_MAIN(MediaPreflightStateTest)
#include "tst_media_preflight_state.moc"
