// Queued songs whose files went away: the issue of a media pair as the
// file system answers it, and on a real operator state the rows flagged
// after a background check, kept by later rebuilds, and cleared once the
// file is back.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

#include "operator_state_probe.h"
#include "rotation/queue_media_check.h"
#include "zarn/core.h"
#include "zarn/rotation.h"

using namespace zarn::qtquick;

namespace {

// Exercises the pair lookup and the batch check as plain functions, then drives a real operator
// state through a probe that exposes its refresh, its rows and the point where results arrive. A
// refresh starts the background check; its answers, a map from pair key to issue text, end up in
// the "issue" field of the rows. A test must therefore let pending media jobs drain before it
// reads what a check found. The test functions share one media folder, so a name that one of them
// expects to be gone must not be created by another.
class QueueMediaProbe : public OperatorStateProbe {
 public:
  using OperatorStateProbe::OperatorStateProbe;
  void refresh() { refreshPublishedState(); }
  bool checkPending() const { return queueMediaCheckPending_; }
  // Delivers a result by hand, so a refusal can be tested without filling the work queue.
  void complete(const QVariantMap& result) { applyQueueMediaCheck(result); }
  // Sets the index alone; the selected singer's rows are read after a later refresh.
  void select(int index) { selectedSingerIndex_ = index; }
  // Refreshes and waits for the check it starts.
  bool refreshAndCheck() {
    // Jobs still pending may have looked at the files before the test changed them, so they finish
    // first. Each wait has its own limit of 5000 ms.
    if (!QTest::qWaitFor([this] { return pendingMediaJobs() == 0; }, 5000)) return false;
    refresh();
    return QTest::qWaitFor([this] { return pendingMediaJobs() == 0; }, 5000);
  }
  // One text per row in queue order. A row without the field also gives an empty string, the same
  // as a row with no issue.
  QStringList issues() const {
    QStringList result;
    for (const QVariant& row : queueRows_) result << row.toMap().value(QStringLiteral("issue")).toString();
    return result;
  }
  QStringList selectedIssues() const {
    QStringList result;
    for (const QVariant& row : selectedSingerQueueRows_) result << row.toMap().value(QStringLiteral("issue")).toString();
    return result;
  }
};

// Creates the file or truncates an existing one. The folder must already exist, since opening does
// not create it.
bool touch(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

}  // namespace

class QueueMediaCheckTest : public QObject {
  Q_OBJECT

  OperatorStateTestHome home_;
  QTemporaryDir media_;

  QString path(const QString& name) const { return media_.filePath(name); }

 private slots:
  void initTestCase() {
    QVERIFY(home_.prepare());
    QVERIFY(media_.isValid());
  }

  void issueOfAPair_data() {
    QTest::addColumn<QString>("media");
    QTest::addColumn<QString>("cdg");
    QTest::addColumn<QString>("issue");
    QTest::newRow("both there") << "song.mp3" << "song.cdg" << QString();
    QTest::newRow("no CD+G path") << "song.mp3" << QString() << QString();
    QTest::newRow("CD+G gone") << "song.mp3" << "gone.cdg" << kMissingCdgIssue;
    QTest::newRow("media gone, CD+G there") << "gone.mp3" << "song.cdg" << kMissingMediaIssue;
    QTest::newRow("both gone") << "gone.mp3" << "gone.cdg" << kMissingMediaIssue;
    QTest::newRow("media gone, no CD+G path") << "gone.mp3" << QString() << kMissingMediaIssue;
    // Only existence counts, so a folder passes as present media.
    QTest::newRow("a folder of the name") << "folder" << QString() << QString();
    QTest::newRow("a link to nothing") << "dangling.mp3" << QString() << kMissingMediaIssue;
    QTest::newRow("no path") << "" << QString() << kMissingMediaIssue;
  }
  void issueOfAPair() {
    QFETCH(QString, media);
    QFETCH(QString, cdg);
    QFETCH(QString, issue);
    QVERIFY(touch(path("song.mp3")) && touch(path("song.cdg")));
    QVERIFY(QDir().mkpath(path("folder")));
    // This function runs once per data row. From the second row on the link already exists and
    // link() returns false, so its result is not checked.
    QFile::link(path("nowhere.mp3"), path("dangling.mp3"));
    // path("") would give the temporary folder itself, which exists and would hide the "no path"
    // case.
    const QString mediaPath = media.isEmpty() ? QString() : path(media);
    QCOMPARE(queueMediaIssue(mediaPath, cdg.isEmpty() ? QString() : path(cdg)), issue);
  }

  void checkAnswersOncePerPair() {
    QVERIFY(touch(path("one.mp3")));
    const QString one = path("one.mp3");
    const QString gone = path("gone.mp3");
    // The first and third rows are the same pair and the last has no paths at all, so four rows
    // give three answers. A row without "cdgPath" gets the same key as one with an empty path.
    const QVariantList rows{QVariantMap{{"path", one}, {"cdgPath", ""}}, QVariantMap{{"path", gone}},
                            QVariantMap{{"path", one}, {"cdgPath", ""}}, QVariantMap{}};
    const std::atomic_bool running{false};
    const QVariantMap issues = checkQueueMedia(rows, running);
    QCOMPARE(issues, (QVariantMap{{queueMediaIssueKey(one, {}), QString()},
                                  {queueMediaIssueKey(gone, {}), kMissingMediaIssue},
                                  {queueMediaIssueKey({}, {}), kMissingMediaIssue}}));
    // The separator stays even when there is no CD+G path. NUL cannot occur in a file name, so two
    // different pairs cannot run together into one key.
    QCOMPARE(queueMediaIssueKey(one, {}), one + QChar(u'\0'));
    // With the stop flag already set the result is empty, not a partial map.
    const std::atomic_bool stopping{true};
    QCOMPARE(checkQueueMedia(rows, stopping), QVariantMap());
  }

  void rowsFollowTheFiles() {
    const QString folder = path("queue");
    QVERIFY(QDir().mkpath(folder));
    // There is no b.cdg, so B's row has no CD+G to lose and stays without an issue throughout.
    for (const char* name : {"a.mp3", "a.cdg", "b.mp3", "c.mp3", "c.cdg"})
      QVERIFY(touch(folder + QLatin1Char('/') + QLatin1String(name)));
    QueueMediaProbe state;
    zarn_core* core = state.core();
    const int a = zarn_core_add_song(core, (folder + "/a.mp3").toUtf8().constData(), "A", "Band", "");
    const int b = zarn_core_add_song(core, (folder + "/b.mp3").toUtf8().constData(), "B", "Band", "");
    const int c = zarn_core_add_song(core, (folder + "/c.mp3").toUtf8().constData(), "C", "Band", "");
    QVERIFY(a > 0 && b > 0 && c > 0);
    const int ada = zarn_core_add_singer(core, "Ada");
    const int ben = zarn_core_add_singer(core, "Ben");
    for (const auto& [song, singer] : {std::pair{a, ada}, {b, ada}, {c, ben}, {a, ben}})
      QVERIFY(zarn_core_enqueue_for_singer(core, song, singer) > 0);
    // Index 1 is Ben, whose rows are the third and fourth of the queue.
    state.select(1);
    QVERIFY(state.refreshAndCheck());
    // The removal below can only raise a CD+G issue if the row already names a.cdg.
    QVERIFY(state.queueRows().first().toMap().value("cdgPath").toString().endsWith("a.cdg"));
    QCOMPARE(state.issues(), QStringList({"", "", "", ""}));

    QVERIFY(QFile::remove(folder + "/a.cdg"));
    QVERIFY(QFile::remove(folder + "/c.mp3"));
    QVERIFY(QFile::remove(folder + "/c.cdg"));
    QVERIFY(state.refreshAndCheck());
    // Both entries of one pair show its issue; missing media wins over a missing CD+G.
    const QStringList flagged{kMissingCdgIssue, "", kMissingMediaIssue, kMissingCdgIssue};
    QCOMPARE(state.issues(), flagged);
    QCOMPARE(state.selectedIssues(), QStringList({kMissingMediaIssue, kMissingCdgIssue}));
    // A rebuild of the rows keeps what the check found.
    zarn_core_add_singer(core, "Cy");
    // The rows are read without waiting, so they show what the rebuild kept and not the answer of
    // the check it starts.
    state.refresh();
    QCOMPARE(state.issues(), flagged);
    QVERIFY(QTest::qWaitFor([&state] { return state.pendingMediaJobs() == 0; }, 5000));

    // A refused check leaves every row as it was.
    state.refresh();
    // Stands in for the answer to the check just started. It has to end the pending state although
    // it carries no issues.
    state.complete({{"error", "Media work queue is full"}, {"cancelled", false}});
    QVERIFY(!state.checkPending());
    QCOMPARE(state.issues(), flagged);

    QVERIFY(touch(folder + "/a.cdg"));
    QVERIFY(state.refreshAndCheck());
    QCOMPARE(state.issues(), QStringList({"", "", kMissingMediaIssue, ""}));
  }

  void anEmptyQueueStartsNoCheck() {
    QueueMediaProbe state;
    QVERIFY(zarn_core_add_singer(state.core(), "Ada") > 0);
    // Waits out jobs left from creating the state, so the final count of 0 speaks for this refresh
    // alone.
    QVERIFY(QTest::qWaitFor([&state] { return state.pendingMediaJobs() == 0; }, 5000));
    state.refresh();
    QVERIFY(state.queueRows().isEmpty());
    QVERIFY(!state.checkPending());
    QCOMPARE(state.pendingMediaJobs(), 0);
  }
};

QTEST_MAIN(QueueMediaCheckTest)
#include "tst_queue_media_check.moc"
