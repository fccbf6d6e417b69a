// The settings in the operator state: the start-up read of the records,
// the save cycle with its debounce and its result, the portable sections
// applied over the native values, and the document built from them, checked
// by Python's json and by jq.
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "operator_state_probe.h"
#include "settings/portable_members.h"
#include "settings/portable_settings_document.h"

using zarn::qtquick::mergeJsonObjects;
using zarn::qtquick::readPortableSettingsSections;

namespace {

// Follows settings between a QSettings file, the operator state and a portable JSON document. The
// probe opens up inherited members, so a test can seed the file, build the state on it, change
// something through a setter, a property or a document, and compare the getters with what a fresh
// QSettings reports. Order matters: the organisation and application names come first, home_ is
// prepared before a test runs, and a record is seeded before the state that has to read it is
// constructed. Python and jq act as outside readers and writers of the formats.
class SettingsProbe : public OperatorStateProbe {
 public:
  using OperatorStateProbe::OperatorStateProbe;
  void applyDocument(const QJsonObject& root) {
    // The flag stays up across both the apply and the save, so the save runs in the same condition
    // that forcedSaveResults sets up by hand.
    applyingPortableSettings_ = true;
    applyPortableSettingsSections(readPortableSettingsSections(root), root,
                                  QString::fromLatin1(zarn::qtquick::kPortablePlatformKey));
    // Unforced, because a forced save reports failure while the flag is up.
    // portableDocumentOverNativeValues relies on this call when it finds the document's values in
    // QSettings right after applyDocument.
    saveSettings(false);
    applyingPortableSettings_ = false;
  }
  QJsonObject portableDocument() const { return buildPortableSettingsDocument(); }
  // Raises the same flag as applyDocument but leaves it up until the caller lowers it, so a test
  // can run a save of its own in that condition.
  void setApplyingPortable(bool applying) { applyingPortableSettings_ = applying; }
  void setSecurityStoreUnavailable(bool unavailable) { profileSecurityStoreUnavailable_ = unavailable; }
  bool saveTimerActive() const { return settingsSaveTimer_->isActive(); }
  // QTimer gives -1 here when it is not running, so a lower bound on this value also fails for a
  // stopped timer.
  int saveTimerRemaining() const { return settingsSaveTimer_->remainingTime(); }
  QStringList folders() const { return mediaFolders_; }
  QStringList activeFolders() const { return activeMediaFolders_; }
};

// A file that cannot be opened gives the same empty array as an empty file, so the callers force a
// save before they take their first reading.
QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs a tool with the text on standard input; its standard output.
QByteArray runTool(const QString& program, const QStringList& arguments, const QByteArray& input, int* exitCode) {
  QProcess process;
  process.start(program, arguments);
  // QProcess queues these bytes; the blocking wait below sends them, as no event loop runs here.
  process.write(input);
  // Ends the tool's input once the queued bytes are out. A filter such as jq reads to the end of
  // its input and would otherwise sit there until the timeout.
  process.closeWriteChannel();
  // Allows ten seconds. The exit code is fetched after the wait because it has a meaning once the
  // process has ended.
  process.waitForFinished(10000);
  *exitCode = process.exitCode();
  return process.readAllStandardOutput();
}

}  // namespace

class SettingsSaveCycleTest : public QObject {
  Q_OBJECT

  OperatorStateTestHome home_;
  // Serves as the configuration root in storeErrorFailsOnlyAForcedSave, apart from home_, so the
  // file that blocks it does not get in the way of the other tests.
  QTemporaryDir blocked_;

  // Goes through a new default-constructed QSettings at each call, so it follows the names set in
  // initTestCase and the path in force at that moment.
  static QString storePath() { return QSettings().fileName(); }

 private slots:
  void initTestCase() {
    // A default-constructed QSettings derives its file name from these two names, so they must be
    // set before a test opens a store.
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaly Works"));
    QCoreApplication::setApplicationName(QStringLiteral("Zarn Ruzazid"));
    QVERIFY(blocked_.isValid());
  }

  // QtTest calls this before each test function and before each row of a table. firstRunValues
  // comes after a test that seeds records, so it depends on a fresh home being made here.
  void init() { QVERIFY(home_.prepare()); }

  void startupReadsTheRecords() {
    {
      // The inner scope ends this object before the state is built, and its destructor writes the
      // values out.
      QSettings store;
      // Blanks are trimmed and the hex digits raised to capitals, so this is read as #0A84FF.
      store.setValue(QStringLiteral("appearance/accentColor"), QStringLiteral(" #0a84ff "));
      // Values above the range move to its upper limit: 9 becomes 5 here, and the font size of 40
      // below becomes 26.
      store.setValue(QStringLiteral("appearance/chromeThickness"), 9);
      store.setValue(QStringLiteral("application/fontSize"), 40);
      store.setValue(QStringLiteral("application/commandLabelMode"), QStringLiteral("icon"));
      // The trailing slash is dropped. With no folder list beside it, this single folder also
      // becomes the one active folder.
      store.setValue(QStringLiteral("library/mediaFolder"), QStringLiteral("/srv/karaoke/"));
      // Below the range, so 5 is raised to the lower limit of 25.
      store.setValue(QStringLiteral("statistics/snapshotLimit"), 5);
      // Sixty-four hex digits in capitals pass as a stored hash, which is enough for
      // auditAdminPasswordSet() to be true.
      store.setValue(QStringLiteral("admin/passwordHash"), QString(64, QLatin1Char('F')));
      store.setValue(QStringLiteral("application/functionKeyHotbarVisibleAtStartup"), true);
      // Unlike the sizes above, which move to the nearest limit, the 3 comes back as 0.
      store.setValue(QStringLiteral("remoteQueue/autoQueueMode"), 3);
    }
    SettingsProbe state;
    QCOMPARE(state.accentColor(), QStringLiteral("#0A84FF"));
    QCOMPARE(state.chromeThickness(), 5.0);
    QCOMPARE(state.applicationFontSize(), 26);
    // No mode was seeded for the library itself, so it takes over the general commandLabelMode.
    QCOMPARE(state.libraryCommandLabelMode(), QStringLiteral("icon"));
    QCOMPARE(state.mediaFolder(), QStringLiteral("/srv/karaoke"));
    QCOMPARE(state.activeFolders(), QStringList{QStringLiteral("/srv/karaoke")});
    QCOMPARE(state.statisticsSnapshotLimit(), 25);
    QVERIFY(state.auditAdminPasswordSet());
    QVERIFY(state.functionKeyHotbarVisible());
    QCOMPARE(state.remoteRequestAutoQueueMode(), 0);
  }

  // Pins the values a state has when the store holds no records. Other tests lean on them: the
  // burst test expects 13 as the stored font size, and the window mode table counts on a start at
  // maximized.
  void firstRunValues() {
    SettingsProbe state;
    QCOMPARE(state.applicationFontSize(), 13);
    QCOMPARE(state.operatorWindowOpenMode(), QStringLiteral("maximized"));
    QCOMPARE(state.mainSingerColumnFraction(), 0.36);
    QCOMPARE(state.customSkinColors().value(QStringLiteral("canvas")).isValid(), true);
    QCOMPARE(state.accentColor(), QStringLiteral("#C7AC7D"));
    QVERIFY(!state.auditAdminPasswordSet());
  }

  // A change saves at once; a save after it finds nothing to write and
  // leaves the file as it was.
  void changesSaveAtOnceAndOnlyOnce() {
    SettingsProbe state;
    state.setAccentColor(QStringLiteral("#112233"));
    state.setShowAreaLabels(false);
    // A new QSettings object shows what has reached the store, as opposed to what the state holds
    // in memory.
    QCOMPARE(QSettings().value(QStringLiteral("appearance/accentColor")).toString(), QStringLiteral("#112233"));
    QCOMPARE(QSettings().value(QStringLiteral("application/showAreaLabels")).toBool(), false);
    // Settles whatever is still unsaved, so the bytes and the time taken next belong to a finished
    // file.
    QVERIFY(state.saveSettingsNow(true));
    const QByteArray before = fileBytes(storePath());
    const QDateTime modified = QFileInfo(storePath()).fileTime(QFileDevice::FileModificationTime);
    // Lets the clock move on, so that a rewrite with identical bytes would still show as a later
    // modification time.
    QTest::qWait(20);
    // Having nothing to write counts as success, even for a forced save.
    QVERIFY(state.saveSettingsNow(true));
    QCOMPARE(fileBytes(storePath()), before);
    QCOMPARE(QFileInfo(storePath()).fileTime(QFileDevice::FileModificationTime), modified);
  }

  void labelAndWindowModesAreNormalised_data() {
    // Cells of this column are built as QByteArray by hand, because a bare literal after << enters
    // the row as a QString, which suits the other three columns.
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("key");
    QTest::addRow("label mode with blanks") << QByteArray("commandLabelMode") << " icon " << "icon"
                                            << "application/commandLabelMode";
    // Letter case is not folded: "Text" matches no mode and falls back to "both", while "text" in
    // the next row is kept.
    QTest::addRow("label mode in capitals") << QByteArray("toolbarCommandLabelMode") << "Text" << "both"
                                            << "application/toolbarCommandLabelMode";
    QTest::addRow("library label mode") << QByteArray("libraryCommandLabelMode") << "text" << "text"
                                        << "application/libraryCommandLabelMode";
    QTest::addRow("full screen") << QByteArray("operatorWindowOpenMode") << "fullscreen " << "fullscreen"
                                 << "application/windowOpenMode";
    QTest::addRow("unknown window mode") << QByteArray("operatorWindowOpenMode") << "kiosk" << "maximized"
                                         << "application/windowOpenMode";
  }

  void labelAndWindowModesAreNormalised() {
    QFETCH(QByteArray, property);
    QFETCH(QString, written);
    QFETCH(QString, stored);
    QFETCH(QString, key);
    SettingsProbe state;
    // First a value unlike the row's, so the row's write is a change.
    const bool window = property == "operatorWindowOpenMode";
    // Without this step the kiosk row would prove nothing: maximized is the first-run value, so an
    // ignored write would look the same as a normalised one. setProperty returns false for a name
    // that is not a declared property, so a misspelt row fails here.
    QVERIFY(state.setProperty(property.constData(), window ? QStringLiteral("fullscreen") : QStringLiteral("icon")));
    QVERIFY(state.setProperty(property.constData(), written));
    QCOMPARE(state.property(property.constData()).toString(), stored);
    // The store must hold the normalised text as well, not the text that was handed in.
    QCOMPARE(QSettings().value(key).toString(), stored);
  }

  void paneAndDialogScreenAreBounded_data() {
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<int>("written");
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("key");
    // Taken from the running application, so the bound follows the machine: with one screen
    // lastScreen is 0, and the 9 in the table must end as 0.
    const int lastScreen = static_cast<int>(QGuiApplication::screens().size()) - 1;
    // The pane index is held to 0 through 16, so 25 becomes 16 and the -3 in the next row becomes
    // 0.
    QTest::addRow("pane above the last") << QByteArray("settingsPaneIndex") << 25 << 16
                                         << "application/settingsPaneIndex";
    QTest::addRow("pane below the first") << QByteArray("settingsPaneIndex") << -3 << 0
                                          << "application/settingsPaneIndex";
    QTest::addRow("screen beyond the last") << QByteArray("dialogScreenIndex") << 9 << lastScreen
                                            << "application/dialogScreenIndex";
    // The lowest screen value is -1, one below the first screen, so -7 ends there and not at 0.
    QTest::addRow("screen below auto") << QByteArray("dialogScreenIndex") << -7 << -1
                                       << "application/dialogScreenIndex";
  }

  void paneAndDialogScreenAreBounded() {
    QFETCH(QByteArray, property);
    QFETCH(int, written);
    QFETCH(int, stored);
    QFETCH(QString, key);
    SettingsProbe state;
    // Starts from an index that lies inside both ranges, so the outcome does not hang on the
    // first-run value.
    QVERIFY(state.setProperty(property.constData(), 0));
    QVERIFY(state.setProperty(property.constData(), written));
    QCOMPARE(state.property(property.constData()).toInt(), stored);
    QCOMPARE(QSettings().value(key).toInt(), stored);
  }

  // Every record's keys as another INI reader finds them after one save.
  void configParserReadsEveryRecord() {
    {
      // The scope destroys the state before Python opens the file, so no later save can change it
      // during the read.
      SettingsProbe state;
      state.setAccentColor(QStringLiteral("#0A84FF"));
      state.setApplicationFontSize(18);
      state.setInterfaceControlWidthScale(1.5);
      state.setMediaFolder(QStringLiteral("/srv/karaoke"));
      state.setStatisticsSnapshotLimit(640);
      state.setMainSingerColumnFraction(0.4);
      // A new font size waits for the save timer, so it takes this forced save to put it into the
      // file now.
      QVERIFY(state.saveSettingsNow(true));
    }
    int exitCode = -1;
    // RawConfigParser does no % interpolation, and optionxform=str keeps the capitals in key names
    // that configparser otherwise lowers. Just the start of startupOpenWindows is checked, because
    // QSettings writes a map as an @Variant(...) text that other readers cannot take apart.
    const QByteArray answer = runTool(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import configparser,sys\n"
                        "c=configparser.RawConfigParser()\nc.optionxform=str\nc.read(sys.argv[1])\n"
                        "for s,k in [('appearance','accentColor'),('application','fontSize'),"
                        "('interface','controlWidthScale'),('library','mediaFolder'),('statistics','snapshotLimit'),"
                        "('layout','mainSingerColumnFraction'),('profile','name')]:\n"
                        "  print(c.get(s,k))\n"
                        "print(c.get('application','startupOpenWindows').startswith('@Variant('))\n"),
         storePath()},
        {}, &exitCode);
    QCOMPARE(exitCode, 0);
    // Eight lines are printed, seven values and the check on the map; the split leaves an empty
    // ninth piece after the last line break, which mid(0, 8) drops. The test sets no profile name,
    // so Default is the state's own value.
    QCOMPARE(QString::fromUtf8(answer).split(QLatin1Char('\n')).mid(0, 8),
             (QStringList{"#0A84FF", "18", "1.5", "/srv/karaoke", "640", "0.4", "Default", "True"}));
  }

  // Sizes 14 to 23 are set about 20 ms apart, and the save is held back meanwhile: the store still
  // reads 13 after the tenth change and receives 23 once the timer runs out.
  void burstEndsInOneSaveAfterTheLastChange() {
    SettingsProbe state;
    // Puts the 13 into the store, since the check after the burst needs a stored value to read.
    state.saveSettingsNow(true);
    for (int size = 14; size < 24; ++size) {
      state.setApplicationFontSize(size);
      QTest::qWait(20);
    }
    QVERIFY(state.saveTimerActive());
    QVERIFY(state.saveTimerRemaining() > 300);
    QCOMPARE(QSettings().value(QStringLiteral("application/fontSize")).toInt(), 13);
    // The macro runs the event loop while it polls, which is what lets the timer fire; a blocking
    // sleep would hold the save back.
    QTRY_COMPARE_WITH_TIMEOUT(QSettings().value(QStringLiteral("application/fontSize")).toInt(), 23, 2000);
    QVERIFY(!state.saveTimerActive());
  }

  // The flush acts on the running timer. With none running the file keeps its bytes; after
  // setChromeShading it stops the timer and stores 0.5 without waiting for it.
  void flushWritesAPendingSaveOnly() {
    SettingsProbe state;
    state.saveSettingsNow(true);
    const QByteArray before = fileBytes(storePath());
    state.flushControlSettings();
    QCOMPARE(fileBytes(storePath()), before);
    state.setChromeShading(0.5);
    QVERIFY(state.saveTimerActive());
    state.flushControlSettings();
    QVERIFY(!state.saveTimerActive());
    QCOMPARE(QSettings().value(QStringLiteral("appearance/chromeShading")).toDouble(), 0.5);
  }

  // While a document is applied, a forced save reports false and an unforced one true. An
  // unavailable security store makes both kinds false.
  void forcedSaveResults_data() {
    QTest::addColumn<bool>("applying");
    QTest::addColumn<bool>("securityStoreUnavailable");
    QTest::addColumn<bool>("forced");
    QTest::addColumn<bool>("result");
    QTest::addRow("plain forced save") << false << false << true << true;
    QTest::addRow("forced while the document is applied") << true << false << true << false;
    QTest::addRow("queued while the document is applied") << true << false << false << true;
    QTest::addRow("forced without the security store") << false << true << true << false;
    QTest::addRow("queued without the security store") << false << true << false << false;
  }

  // The native keys are written whatever the result.
  void forcedSaveResults() {
    QFETCH(bool, applying);
    QFETCH(bool, securityStoreUnavailable);
    QFETCH(bool, forced);
    QFETCH(bool, result);
    SettingsProbe state;
    state.setApplyingPortable(applying);
    state.setSecurityStoreUnavailable(securityStoreUnavailable);
    // Lowered after the state is built, so a true found at the end was put there by the calls that
    // follow.
    QSettings().setValue(QStringLiteral("profiles/securityStoreInitialized"), false);
    // 77 differs from the first-run 500, so finding it stored proves a write even in the rows
    // whose result is false.
    state.setStatisticsSnapshotLimit(77);
    QCOMPARE(state.saveSettingsNow(forced), result);
    state.setApplyingPortable(false);
    state.setSecurityStoreUnavailable(false);
    QCOMPARE(QSettings().value(QStringLiteral("statistics/snapshotLimit")).toInt(), 77);
    // The mark follows the security store alone: the rows that apply a document still expect true
    // here, including the one whose forced save fails.
    QCOMPARE(QSettings().value(QStringLiteral("profiles/securityStoreInitialized")).toBool(),
             !securityStoreUnavailable);
  }

  // The folder the store lives in cannot be made: a regular file stands at
  // its name, which refuses root as well as anyone.
  void storeErrorFailsOnlyAForcedSave() {
    // The name must equal the organisation name from initTestCase, because QSettings uses that as
    // the folder below the path set further down.
    QFile blocker(blocked_.filePath(QStringLiteral("Tessaly Works")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    // setPath holds for the whole process but reaches just the QSettings objects made afterwards,
    // so it comes before the state is built and is put back at the end.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, blocked_.path());
    {
      SettingsProbe state;
      state.setStatisticsSnapshotLimit(88);
      // An unforced save reports success in spite of the store error, so a caller that must know
      // whether the values reached the disk has to force it.
      QVERIFY(state.saveSettingsNow(false));
      QVERIFY(!state.saveSettingsNow(true));
      state.prepareForShutdown();
    }
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configHome);
  }

  // A document made by Python with wrong types and a section missing: the
  // members of the right type win, the others keep the native values.
  void portableHotbarStartValueShowsTheBar() {
    SettingsProbe state;
    // The bar starts hidden, so its being visible at the end can be put down to the document.
    QVERIFY(!state.functionKeyHotbarVisible());
    // The start-up setting takes effect at once when it arrives in a document, not just at the
    // next start.
    state.applyDocument(QJsonObject{
        {QStringLiteral("application"), QJsonObject{{QStringLiteral("functionKeyHotbarVisibleAtStartup"), true}}}});
    QVERIFY(state.functionKeyHotbarVisibleAtStartup());
    QVERIFY(state.functionKeyHotbarVisible());
  }

  void portableDocumentOverNativeValues() {
    {
      QSettings store;
      store.setValue(QStringLiteral("application/fontSize"), 16);
      store.setValue(QStringLiteral("interface/controlHeight"), 44);
      store.setValue(QStringLiteral("diagnostics/enabled"), true);
      store.setValue(QStringLiteral("library/mediaFolders"), QStringList{QStringLiteral("/n1"), QStringLiteral("/n2")});
      store.setValue(QStringLiteral("library/activeMediaFolders"), QStringList{QStringLiteral("/n2")});
      store.setValue(QStringLiteral("appearance/skinPreset"), QStringLiteral("custom"));
      store.setValue(QStringLiteral("appearance/customSkinColors"),
                     QVariantMap{{QStringLiteral("canvas"), QStringLiteral("#ABCDEF")}});
    }
    int exitCode = -1;
    // The text comes from Python, so the reader is tried on JSON that Qt did not format. The
    // version of 7 in it does not keep the sections from being applied.
    const QByteArray text = runTool(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import json\nprint(json.dumps({'version': 7,\n"
                        " 'application': {'fontSize': 20.5, 'diagnosticsEnabled': 1, 'windowOpenMode': 'fullscreen',\n"
                        "   'startupOpenWindows': {'audience': True, 'nope': True}},\n"
                        " 'interface': [44],\n"
                        " 'appearance': {'theme': 'dark', 'accentColor': '#40c8e0'},\n"
                        " 'statistics': {'snapshotLimit': '30', 'saveSongs': False},\n"
                        " 'media': {'skipStartupMediaIndex': True},\n"
                        " 'future': {'kept': True}}))\n")},
        {}, &exitCode);
    QCOMPARE(exitCode, 0);
    // Text that does not parse gives a null document and so an empty object, which the next check
    // catches, as it does a tool that printed nothing.
    const QJsonObject root = QJsonDocument::fromJson(text).object();
    QVERIFY(!root.isEmpty());

    SettingsProbe state;
    state.applyDocument(root);
    // The document's 20.5 is rounded up to 21 and replaces the 16 from the native store.
    QCOMPARE(state.applicationFontSize(), 21);
    QCOMPARE(state.interfaceControlHeight(), 44);
    QCOMPARE(state.diagnosticsEnabled(), true);
    QCOMPARE(state.operatorWindowOpenMode(), QStringLiteral("fullscreen"));
    // "nope" is not a known window and is dropped, while "audience" stays.
    QCOMPARE(state.startupOpenWindows(), (QVariantMap{{QStringLiteral("audience"), true}}));
    QCOMPARE(state.appearanceMode(), QStringLiteral("dark"));
    QCOMPARE(state.accentColor(), QStringLiteral("#40C8E0"));
    // The "30" came as text. As a number it would lie above the lower limit of 25, so the
    // first-run 500 shows that the member was passed over and not clamped.
    QCOMPARE(state.statisticsSnapshotLimit(), 500);
    QCOMPARE(state.statisticsSaveSongs(), false);
    QCOMPARE(state.skipStartupMediaIndex(), true);
    // No folder lists in the document: the native ones stand, and so does
    // the custom palette of a section that says nothing of the skin.
    QCOMPARE(state.folders(), (QStringList{QStringLiteral("/n1"), QStringLiteral("/n2")}));
    QCOMPARE(state.activeFolders(), QStringList{QStringLiteral("/n2")});
    // The single folder follows the active list, so it is /n2 although /n1 leads the full list.
    QCOMPARE(state.mediaFolder(), QStringLiteral("/n2"));
    QCOMPARE(state.customSkinColors(), (QVariantMap{{QStringLiteral("canvas"), QStringLiteral("#ABCDEF")}}));
    // The native store took the document's values.
    QCOMPARE(QSettings().value(QStringLiteral("application/fontSize")).toInt(), 21);
    QCOMPARE(QSettings().value(QStringLiteral("application/windowOpenMode")).toString(), QStringLiteral("fullscreen"));

    // A section nobody reads survives the merge into the next document.
    const QJsonObject merged = mergeJsonObjects(root, state.portableDocument());
    QCOMPARE(merged.value(QStringLiteral("future")).toObject().value(QStringLiteral("kept")).toBool(), true);
    QCOMPARE(merged.value(QStringLiteral("version")).toInt(), 1);
  }

  // The document as jq sees it: every section an object, the members of
  // the types the readers want, the merged members in their sections.
  void documentAsJqSeesIt() {
    SettingsProbe state;
    state.setMediaFolder(QStringLiteral("/srv/karaoke"));
    const QByteArray text = QJsonDocument(state.portableDocument()).toJson(QJsonDocument::Indented);
    int exitCode = -1;
    // With -e the exit code carries the answer: 0 when the last output is true, 1 when it is false
    // or null, so one code covers the whole chain of conditions. A missing member has the type
    // "null" and fails its comparison. The keys function returns sorted names, which is why the
    // expected areas stand in alphabetical order.
    const QByteArray answer = runTool(
        QStringLiteral("jq"),
        {QStringLiteral("-e"),
         QStringLiteral(".version == 1"
                        " and ([.media, .application, .interface, .appearance, .statistics, .search, .diagnostics]"
                        "      | all(type == \"object\"))"
                        " and (.media.folders | type) == \"array\""
                        " and (.media.foldersByPlatform.linux | type) == \"string\""
                        " and (.media.fullRefreshAtStartup | type) == \"boolean\""
                        " and (.application.fontSize | type) == \"number\""
                        " and (.application.commandLabelAreas | keys) == [\"filler\",\"library\",\"playback\",\"singers\",\"toolbar\"]"
                        " and (.application.showAreaLabels | type) == \"boolean\""
                        " and .appearance.accent == \"blue\" and .appearance.accentColor == \"#C7AC7D\""
                        " and (.appearance | has(\"profileName\") | not)"
                        " and (.search.commonFilenameWords | type) == \"number\""
                        " and (.statistics.snapshotLimit | type) == \"number\"")},
        text, &exitCode);
    // A failure prints the document that was sent, followed by jq's answer.
    QVERIFY2(exitCode == 0, (text + answer).constData());
  }

  // Objects are merged key by key, down into nested ones, and a plain value in the second document
  // replaces the one in the first. Here linux goes from /old to /new, while windows, folder and
  // hand, which the second does not mention, stay as they are on disk.
  void mergeRules() {
    const QJsonObject disk = QJsonDocument::fromJson(
        "{\"media\": {\"foldersByPlatform\": {\"windows\": \"D:/K\", \"linux\": \"/old\"}, \"folder\": \"/old\"},             \"audience\": {\"kept\": 1}, \"hand\": \"made\"}").object();
    const QJsonObject next = QJsonDocument::fromJson(
        "{\"media\": {\"foldersByPlatform\": {\"linux\": \"/new\"}}, \"audience\": {}}").object();
    const QJsonObject merged = mergeJsonObjects(disk, next);
    const QJsonObject byPlatform =
        merged.value(QStringLiteral("media")).toObject().value(QStringLiteral("foldersByPlatform")).toObject();
    QCOMPARE(byPlatform.value(QStringLiteral("windows")).toString(), QStringLiteral("D:/K"));
    QCOMPARE(byPlatform.value(QStringLiteral("linux")).toString(), QStringLiteral("/new"));
    QCOMPARE(merged.value(QStringLiteral("media")).toObject().value(QStringLiteral("folder")).toString(),
             QStringLiteral("/old"));
    // An empty section replaces the one on disk.
    QVERIFY(merged.value(QStringLiteral("audience")).toObject().isEmpty());
    QCOMPARE(merged.value(QStringLiteral("hand")).toString(), QStringLiteral("made"));
  }
};

// The GUI form of the macro is needed because the screen table asks QGuiApplication for its
// screens. The moc file is included after it because the Q_OBJECT class is defined in this source
// file.
QTEST_MAIN(SettingsSaveCycleTest)
#include "tst_settings_save_cycle.moc"
