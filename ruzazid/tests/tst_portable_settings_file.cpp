// The portable settings document on disk: the merge that keeps what only
// the file holds without reviving what the operator deleted, the bounded
// read (links, special files, the 1 MiB boundary), the start-up apply, the
// queued and synchronous writes, and the reload of edits made with jq.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSettings>
#include <QtTest>

#include "operator_state_probe.h"
#include "settings/portable_settings_document.h"
#include "settings/portable_settings_file.h"

using namespace zarn::qtquick;

namespace {

// Opens members of the operator state to the tests, so a test can run a poll or a save at a chosen
// moment and see whether a write is still under way, without waiting for the timer.
class PortableProbe : public OperatorStateProbe {
 public:
  using OperatorStateProbe::OperatorStateProbe;
  void poll() { pollPortableSettings(); }
  bool saveDocument(bool synchronous) { return savePortableSettings(synchronous); }
  bool saveInFlight() const { return portableSaveInFlight_; }
  // Read from the live timer so that handEditReloadsWithinTwoPolls derives its time limit from the
  // real period instead of repeating a number.
  int pollInterval() const { return portableSettingsPollTimer_->interval(); }
};

// Text that does not parse to an object yields an empty object without any error, so a typo in a
// literal passed here would be compared as {}.
QJsonObject json(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// A missing file, broken text and a non-object all come back as an empty object.
// pollFollowsTheFile uses this to see that broken text is still in place.
QJsonObject fileObject(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object();
}

// Truncates and rewrites the existing file in place, and a short write counts as failure. The file
// is closed when this returns, so the code under test can read it at once.
bool writeBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Runs jq over the file and replaces it with the answer, as an operator's
// script would.
bool editWithJq(const QString& path, const QString& filter) {
  QProcess jq;
  jq.start(QStringLiteral("jq"), {filter, path});
  // False covers jq failing to start, running past ten seconds, or rejecting the filter or the
  // input. The document is untouched in all of these cases.
  if (!jq.waitForFinished(10000) || jq.exitCode() != 0) return false;
  const QByteArray edited = jq.readAllStandardOutput();
  const QString staged = path + QStringLiteral(".edit");
  // QFile::rename refuses to overwrite, so the old document has to be removed first. The staged
  // copy sits in the same folder, which keeps the rename on one file system.
  return writeBytes(staged, edited) && QFile::remove(path) && QFile::rename(staged, path);
}

// The filter is wrapped in brackets so that jq always prints an array, which QJsonDocument can
// parse even when the answer is a scalar: .version becomes [.version], prints [1], and element 0
// is 1. If jq fails, the array is empty and the result is an undefined value, which matches no
// expected one.
QJsonValue jqValue(const QString& path, const QString& filter) {
  QProcess jq;
  jq.start(QStringLiteral("jq"), {QStringLiteral("-c"), QStringLiteral("[%1]").arg(filter), path});
  jq.waitForFinished(10000);
  return QJsonDocument::fromJson(jq.readAllStandardOutput()).array().at(0);
}

// A JSON object of exactly `size` bytes.
QByteArray documentOfSize(qsizetype size) {
  // The two literals take 23 and 2 bytes, so size must be at least 25. For 1048576 bytes the
  // padding is 1048551 characters.
  const QByteArray head("{\"version\": 1, \"pad\": \"");
  const QByteArray tail("\"}");
  return head + QByteArray(size - head.size() - tail.size(), 'x') + tail;
}

}  // namespace

// Qt Test calls the private slots: initTestCase once, init before each test and data row, and a
// _data slot to supply the rows of its namesake. Tests put a state in an inner block where its
// destruction, which also saves, has to happen before the next check.
class PortableSettingsFileTest : public QObject {
  Q_OBJECT

  OperatorStateTestHome home_;

  static QString documentPath() { return portableSettingsPath(); }

  // Spins the event loop until no save is in flight and no job is pending, so queued work can
  // finish. On a timeout the macro records the failure and returns from this helper only; the
  // calling test carries on.
  static void waitForQueuedWrite(PortableProbe& state) {
    QTRY_VERIFY_WITH_TIMEOUT(!state.saveInFlight() && state.pendingMediaJobs() == 0, 5000);
  }

 private slots:
  // A default-constructed QSettings finds its store through these two names, so they must be set
  // before any test creates one.
  void initTestCase() {
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaly Works"));
    QCoreApplication::setApplicationName(QStringLiteral("Zarn Ruzazid"));
  }

  // Tests that expect the font size 13 without storing one rely on no value being left over from
  // an earlier test or row.
  void init() {
    QVERIFY(home_.prepare());
    home_.forgetSavedEvent();
  }

  // A document this program could not replace is older than the native
  // values: the next start rewrites it from them instead of applying it.
  void aDocumentLeftBehindIsNotAppliedOverNewerValues_data() {
    QTest::addColumn<bool>("leftBehind");
    QTest::addColumn<int>("fontSize");
    QTest::addRow("document replaced last time: applied") << false << 20;
    QTest::addRow("document left behind: rewritten") << true << 14;
  }

  // The document says 20 and the native store says 14, so the resulting size shows which side won.
  // Afterwards the document must agree with the state in both rows.
  void aDocumentLeftBehindIsNotAppliedOverNewerValues() {
    QFETCH(bool, leftBehind);
    QFETCH(int, fontSize);
    QVERIFY(writeBytes(documentPath(), "{\"version\": 1, \"application\": {\"fontSize\": 20}}"));
    {
      // The block ends the QSettings object before the state is constructed, so its values are in
      // the store by the time start-up reads them.
      QSettings store;
      store.setValue(QStringLiteral("application/fontSize"), 14);
      if (leftBehind) store.setValue(QStringLiteral("settings/portableDocumentUnwritten"), true);
    }
    PortableProbe state;
    QCOMPARE(state.applicationFontSize(), fontSize);
    waitForQueuedWrite(state);
    QCOMPARE(fileObject(documentPath()).value(QStringLiteral("application")).toObject().value(QStringLiteral("fontSize")).toInt(),
             fontSize);
    // A successful write clears the mark. If it stayed, the following start would again ignore the
    // document, including edits made by hand since.
    QVERIFY(!QSettings().contains(QStringLiteral("settings/portableDocumentUnwritten")));
  }

  void aFailedWriteMarksTheDocumentLeftBehind() {
    PortableProbe state;
    // Start-up queues a write of its own. It has to finish before the path changes, or it could
    // interfere with the failure provoked below.
    waitForQueuedWrite(state);
    // A folder in the way of the document fails the write, for root too.
    const QString blocker = QFileInfo(documentPath()).dir().filePath(QStringLiteral("blocker"));
    QVERIFY(writeBytes(blocker, "not a folder"));
    qputenv("ZARN_PORTABLE_SETTINGS_PATH", (blocker + QStringLiteral("/zarn.json")).toUtf8());
    // The synchronous form returns the outcome of the write itself; a queued save could not report
    // the failure here.
    QVERIFY(!state.saveDocument(true));
    QVERIFY(QSettings().value(QStringLiteral("settings/portableDocumentUnwritten")).toBool());
    QFile::remove(blocker);
  }

  void mergeRules_data() {
    // Each row writes "next" over a file holding "disk", then compares what the jq filter picks
    // from the result with "expected", which is itself JSON text.
    QTest::addColumn<QByteArray>("disk");
    QTest::addColumn<QByteArray>("next");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QByteArray>("expected");
    // The map under one platform is replaced whole. Merging it name by name would bring "Old" back
    // from the disk, as if the operator had never deleted it.
    QTest::addRow("deleted playlist stays deleted")
        << QByteArray("{\"filler\": {\"playlistsByPlatform\": {\"linux\": {\"Old\": [\"/a\"], \"Keep\": [\"/b\"]}}}}")
        << QByteArray("{\"filler\": {\"playlistsByPlatform\": {\"linux\": {\"Keep\": [\"/b\"]}}}}")
        << ".filler.playlistsByPlatform.linux | keys" << QByteArray("[\"Keep\"]");
    // Platform keys are merged one by one: windows exists only on disk and survives, while linux
    // changes from /old to /new.
    QTest::addRow("another platform's entry kept")
        << QByteArray("{\"media\": {\"foldersByPlatform\": {\"windows\": \"D:\\\\K\", \"linux\": \"/old\"}}}")
        << QByteArray("{\"media\": {\"foldersByPlatform\": {\"linux\": \"/new\"}}}") << ".media.foldersByPlatform"
        << QByteArray("{\"windows\": \"D:\\\\K\", \"linux\": \"/new\"}");
    // Inside a section, a member missing from the new document is kept, and one present in both
    // takes the new value: mine stays 7, jogSeconds goes from 1 to 5.
    QTest::addRow("member added by hand to a section")
        << QByteArray("{\"playback\": {\"mine\": 7, \"jogSeconds\": 1}}")
        << QByteArray("{\"playback\": {\"jogSeconds\": 5}}") << ".playback" << QByteArray("{\"mine\": 7, \"jogSeconds\": 5}");
    QTest::addRow("top-level member added by hand") << QByteArray("{\"notes\": \"mine\", \"version\": 1}")
                                                    << QByteArray("{\"version\": 1}") << ".notes"
                                                    << QByteArray("\"mine\"");
    // Unlike the members of a section, the colours inside skin are not merged, so canvas
    // disappears because the new skin lacks it.
    QTest::addRow("deleted skin colour stays deleted")
        << QByteArray("{\"appearance\": {\"skin\": {\"canvas\": \"#000000\", \"accent\": \"#111111\"}}}")
        << QByteArray("{\"appearance\": {\"skin\": {\"accent\": \"#222222\"}}}") << ".appearance.skin"
        << QByteArray("{\"accent\": \"#222222\"}");
    QTest::addRow("lyric selections replaced whole")
        << QByteArray("{\"lyricSelections\": {\"a\": {\"kind\": \"lrc\"}, \"b\": {\"kind\": \"srt\"}}}")
        << QByteArray("{\"lyricSelections\": {\"b\": {\"kind\": \"srt\"}}}") << ".lyricSelections | keys"
        << QByteArray("[\"b\"]");
    // A number on disk has no members to merge with, so the new object simply takes its place.
    QTest::addRow("section over a scalar") << QByteArray("{\"audio\": 3}")
                                           << QByteArray("{\"audio\": {\"outputDeviceId\": \"x\"}}") << ".audio"
                                           << QByteArray("{\"outputDeviceId\": \"x\"}");
  }

  void mergeRules() {
    QFETCH(QByteArray, disk);
    QFETCH(QByteArray, next);
    QFETCH(QString, filter);
    QFETCH(QByteArray, expected);
    const QString path = documentPath();
    QVERIFY(writeBytes(path, disk));
    QVERIFY(writePortableSettingsFile(path, QJsonDocument::fromJson(next).object()).value("ok").toBool());
    // Wrapped in an array for the same reason as in jqValue, since some rows expect a bare string.
    // Objects compare by content, so member order does not matter.
    const QJsonValue want = QJsonDocument::fromJson("[" + expected + "]").array().at(0);
    QCOMPARE(jqValue(path, filter), want);
  }

  // What the reader refuses: anything but a regular file holding one JSON
  // object of 1 byte to 1 MiB.
  void readLimits_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("read");
    // The limit is inclusive: 1048576 bytes are read and 1048577 are refused.
    QTest::addRow("exactly 1 MiB") << documentOfSize(kPortableSettingsMaxBytes) << true;
    QTest::addRow("one byte more") << documentOfSize(kPortableSettingsMaxBytes + 1) << false;
    QTest::addRow("empty") << QByteArray() << false;
    QTest::addRow("malformed") << QByteArray("{\"version\": 1,") << false;
    QTest::addRow("array") << QByteArray("[1, 2]") << false;
    // An object without a version still counts as readable; the reader asks only for a JSON
    // object.
    QTest::addRow("small object") << QByteArray("{}") << true;
  }

  void readLimits() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, read);
    QVERIFY(writeBytes(documentPath(), bytes));
    QCOMPARE(readPortableSettingsFile(documentPath()).has_value(), read);
  }

  // A link made with ln -s is neither read nor written through; the file it
  // points at stays as it was.
  void symbolicLinkIsNeitherReadNorWritten() {
    const QString target = QFileInfo(documentPath()).dir().filePath(QStringLiteral("elsewhere.json"));
    QVERIFY(writeBytes(target, "{\"version\": 1, \"application\": {\"fontSize\": 20}}"));
    // ln fails if the name already exists, so this step also requires that no document is there
    // yet.
    QCOMPARE(QProcess::execute(QStringLiteral("ln"), {QStringLiteral("-s"), target, documentPath()}), 0);
    QVERIFY(!readPortableSettingsFile(documentPath()).has_value());
    QVERIFY(!writePortableSettingsFile(documentPath(), json("{\"version\": 1}")).value("ok").toBool());
    {
      PortableProbe state;
      // 13 is the value without a document. A result of 20 would mean the link had been followed.
      QCOMPARE(state.applicationFontSize(), 13);
      QVERIFY(!state.saveSettingsNow(true));
    }
    // The state is gone by now, so these checks cover its start-up and teardown saves as well as
    // the explicit one.
    QVERIFY(QFileInfo(documentPath()).isSymLink());
    QCOMPARE(fileObject(target).value("application").toObject().value("fontSize").toInt(), 20);
    QFile::remove(documentPath());
  }

  void oversizedDocumentIsNotWritten() {
    QVERIFY(writeBytes(documentPath(), "{\"version\": 1}"));
    // The padding alone fills the whole limit, so the braces, quotes and member name push the
    // document over it.
    QJsonObject big{{"pad", QString(kPortableSettingsMaxBytes, QLatin1Char('x'))}};
    QVERIFY(!writePortableSettingsFile(documentPath(), big).value("ok").toBool());
    QCOMPARE(fileObject(documentPath()), json("{\"version\": 1}"));
  }

  // The document wins at start-up and the native store is rewritten from
  // it; without a document a fresh one is written from the native values.
  void startupAppliesTheDocumentOrWritesOne() {
    // 15 differs from the default of 13, which shows that the value came from the native store.
    QSettings().setValue(QStringLiteral("application/fontSize"), 15);
    {
      PortableProbe state;
      QCOMPARE(state.applicationFontSize(), 15);
      waitForQueuedWrite(state);
      QCOMPARE(jqValue(documentPath(), ".application.fontSize"), QJsonValue(15));
    }
    // Edited while no state is alive, so the next start has to pick up the change and no running
    // one can overwrite it.
    QVERIFY(editWithJq(documentPath(), QStringLiteral(".application.fontSize = 20 | .search.commonFilenameWords = 900")));
    {
      PortableProbe state;
      QCOMPARE(state.applicationFontSize(), 20);
      QCOMPARE(state.commonSearchCacheWordLimit(), 900);
      waitForQueuedWrite(state);
      QCOMPARE(QSettings().value(QStringLiteral("application/fontSize")).toInt(), 20);
    }
  }

  // A malformed document at start-up is replaced by one from the native
  // values, and nothing of it applies.
  void malformedDocumentAtStartupIsReplaced() {
    QVERIFY(writeBytes(documentPath(), "{\"application\": {\"fontSize\": 20"));
    PortableProbe state;
    QCOMPARE(state.applicationFontSize(), 13);
    waitForQueuedWrite(state);
    QCOMPARE(jqValue(documentPath(), ".version"), QJsonValue(1));
  }

  // The teardown's save is synchronous and writes every section, over the
  // members a hand added.
  void teardownWritesTheWholeDocument() {
    {
      PortableProbe state;
      waitForQueuedWrite(state);
      // No event loop runs between this edit and the teardown, so the state has not reloaded it.
      // The note must survive through the merge, and the deleted section must be written again.
      QVERIFY(editWithJq(documentPath(), QStringLiteral(".handNote = \"keep\" | del(.appearance)")));
      state.setApplicationFontSize(21);  // debounced: only the teardown writes it
    }
    const QJsonObject document = fileObject(documentPath());
    for (const char* section : {"media", "application", "interface", "appearance", "statistics", "playback", "audio",
                                "search", "recording", "diagnostics", "remote", "audience", "filler"})
      QVERIFY2(document.value(QLatin1String(section)).isObject(), section);
    QCOMPARE(document.value("version").toInt(), 1);
    QCOMPARE(document.value("handNote").toString(), QStringLiteral("keep"));
    QCOMPARE(document.value("application").toObject().value("fontSize").toInt(), 21);
  }

  // Of two saves in a row only the later one writes.
  void laterSaveSupersedesQueuedOne() {
    PortableProbe state;
    waitForQueuedWrite(state);
    // Both setters run before the event loop does. If the first save were to land last, the file
    // would end up holding false.
    state.setShowAreaLabels(false);
    state.setShowAreaLabels(true);
    waitForQueuedWrite(state);
    QCOMPARE(jqValue(documentPath(), ".application.showAreaLabels"), QJsonValue(true));
  }

  // Hand edits, broken text and deletion as the poll meets them.
  void pollFollowsTheFile() {
    PortableProbe state;
    waitForQueuedWrite(state);
    // The state's own start-up write must not look like an outside edit, so the status stays at
    // its start-up text.
    state.poll();
    QCOMPARE(state.status(), QStringLiteral("Qt Quick parity shell ready"));

    QVERIFY(editWithJq(documentPath(), QStringLiteral(".application.fontSize = 22")));
    state.poll();
    QCOMPARE(state.status(), QStringLiteral("Portable settings reloaded"));
    QCOMPARE(state.applicationFontSize(), 22);
    QCOMPARE(QSettings().value(QStringLiteral("application/fontSize")).toInt(), 22);

    state.setStatusText(QString());
    state.poll();
    QCOMPARE(state.status(), QString());  // its own write is not a change

    // Puts a few milliseconds between the previous write and this one, so that their file times
    // can differ.
    QTest::qWait(5);
    QVERIFY(writeBytes(documentPath(), "{\"application\": "));
    // The second round shows that broken text is reported on every poll, not just when it first
    // appears. The status is cleared each time so an old message cannot pass for a new one.
    for (int poll = 0; poll < 2; ++poll) {
      state.setStatusText(QString());
      state.poll();
      QCOMPARE(state.status(), QStringLiteral("Portable settings could not be reloaded"));
    }
    QCOMPARE(state.applicationFontSize(), 22);
    QCOMPARE(fileObject(documentPath()), QJsonObject());  // left as it is

    // A deleted document is no error: the poll queues a fresh one from the current values, so the
    // 22 loaded earlier returns.
    QVERIFY(QFile::remove(documentPath()));
    state.poll();
    waitForQueuedWrite(state);
    QCOMPARE(jqValue(documentPath(), ".application.fontSize"), QJsonValue(22));
  }

  // The poll timer itself picks up an edit within two of its periods.
  void handEditReloadsWithinTwoPolls() {
    PortableProbe state;
    waitForQueuedWrite(state);
    QVERIFY(editWithJq(documentPath(), QStringLiteral(".application.fontSize = 19")));
    // The macro runs the event loop, which lets the real timer fire. The extra 500 ms allow for a
    // slow machine.
    QTRY_COMPARE_WITH_TIMEOUT(state.applicationFontSize(), 19, 2 * state.pollInterval() + 500);
    QCOMPARE(state.status(), QStringLiteral("Portable settings reloaded"));
  }

  // A save keeps another platform's folder.
  void saveKeepsWhatOnlyTheFileHolds() {
    PortableProbe state;
    state.setMediaFolder(QStringLiteral("/srv/karaoke"));
    waitForQueuedWrite(state);
    // The backslashes are unescaped twice, by C++ and then by jq, so the file holds the folder
    // D:\K.
    QVERIFY(editWithJq(documentPath(), QStringLiteral(".media.foldersByPlatform.windows = \"D:\\\\K\"")));
    // No poll has run since the edit, so the windows entry can only come from the save merging
    // with the file on disk.
    QVERIFY(state.saveSettingsNow(true));
    const QJsonObject document = fileObject(documentPath());
    const QJsonObject folders = document.value("media").toObject().value("foldersByPlatform").toObject();
    QCOMPARE(folders.value("windows").toString(), QStringLiteral("D:\\K"));
    QCOMPARE(folders.value("linux").toString(), QStringLiteral("/srv/karaoke"));
  }
};

QTEST_MAIN(PortableSettingsFileTest)
#include "tst_portable_settings_file.moc"
