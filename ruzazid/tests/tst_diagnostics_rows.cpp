// The Diagnostics rows: every section built from a hand-made snapshot (row
// order, filled texts, sizes in the locale's IEC form, the absent and
// empty cases), the two published forms, and the operator state's rows
// rebuilt from its own snapshot.
#include <QJsonObject>
#include <QLocale>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "diagnostics/diagnostics_rows.h"
#include "diagnostics/diagnostics_sink.h"
#include "operator_state_probe.h"

using namespace zarn::qtquick;

namespace {

// Checks the Diagnostics rows as plain data: a test fills or alters a snapshot, has the row
// builders turn it into section, name, value and detail, and looks the texts up by row name.
// Expected sizes go through the same locale formatting as the rows, so the tests hold in any
// locale. Two tests leave the snapshots aside: one works on the sample sink that the whole process
// shares, the other waits for an operator state to measure its disk and then compares the rows it
// publishes.
QString size(qint64 bytes) { return QLocale().formattedDataSize(bytes, 2, QLocale::DataSizeIecFormat); }

// Only the counts vary; the device names stay filled in. With zero outputs the rows must therefore
// report a missing device because of the count, although "Speakers" is still there.
QJsonObject inventory(int outputs, int inputs, int displays, int cameras) {
  return {{"audio", QJsonObject{{"outputCount", outputs},
                                {"inputCount", inputs},
                                {"defaultOutput", "Speakers"},
                                {"defaultInput", "Mic"},
                                {"decodedSinkFormat", "PCM float32"}}},
          {"video", QJsonObject{{"displayCount", displays}, {"videoInputCount", cameras}}}};
}

// A snapshot with nearly every source present, which the tests alter one field at a time. The
// filler buffers and the playback status are left at their defaults, which is why the rows show
// "No sink" and "idle" for them.
DiagnosticsSnapshot fullSnapshot() {
  DiagnosticsSnapshot s;
  s.diskUsageTarget = "/media/songs";
  // The path equals diskUsageTarget, otherwise the record would be ignored. 10 GiB total less 3
  // GiB available gives the 7 GiB shown as used. The LL suffix matters: 3 << 30 does not fit in a
  // 32-bit int.
  s.diskUsageRecord = {{"path", "/media/songs"}, {"valid", true}, {"available", 3LL << 30}, {"total", 10LL << 30}};
  s.mediaFolder = "/media/songs";
  s.mediaIndexStatusText = "Library ready";
  s.diagnosticsEnabled = true;
  s.timingPointCount = 4;
  s.hardwareInventory = inventory(2, 1, 2, 0);
  // Filled by position, so a field added to or moved within the struct shifts the values after it.
  // Read back from the rows: 100 rows on page 2 of 12, 1200 in total, 3 issues, then cache
  // generation 77, 2048 bytes, 12.345 ms and the target of 25000 words.
  s.library = {1200, "3 issues", 100, 2, 12, 1200, 3, false, "Ready", true, 77, 2048, 12.345, 25000};
  s.session.traceFileName = "session-1.jsonl";
  s.session.singerCount = 5;
  // Counted from 0, while the row counts from 1: index 2 is shown as "selected 3".
  s.session.selectedSingerIndex = 2;
  s.session.queuedSongs = 9;
  s.session.historyEntries = 14;
  s.session.undoCount = 3;
  s.session.redoCount = 1;
  s.session.recoveryStatus = "Saved";
  s.session.musicTracks = 40;
  s.session.fillerMode = "shuffle";
  s.session.soundboardClips = 20;
  // The inner braces are the job queue: present, then 10 submitted, 7 completed, 1 failed, 1
  // active, 1 pending, 4 retained and 2 workers.
  s.remote = {true, "Listening on 8080", 2, 1, 0, {true, 10, 7, 1, 1, 1, 4, 2}};
  s.configuration = {"Friday", "classic", "compact", true, false, "idle", "Ready"};
  // The figures agree with each other: 65536 bytes less 4096 pending leaves 61440 free.
  s.karaokeBuffers = {{"bufferBytes", 65536}, {"pendingBytes", 4096}, {"bytesFree", 61440},
                      {"idleTransitions", 2}, {"sampleRate", 48000}, {"channels", 2}};
  // Totals from which the rows work out averages. 602.0 ms of rendering over 301 frames is 2.00 ms
  // each, but 301 frames have only 300 gaps between them, so 12000 ms gives an average gap of 40.0
  // ms. The maximum cost of 4.126 is rounded to 4.13.
  s.cdg = {301, 602.0, 12000, 55.5, 4.126, 3};
  return s;
}

// Returns the first row of that name, whatever its section, so names must stay unique across
// sections. The marker text keeps a missing row apart from one whose detail is empty.
QString detailOf(const DiagnosticsRowList& rows, const QString& name) {
  for (const DiagnosticsRow& row : rows)
    if (row.name == name) return row.detail;
  return QStringLiteral("<no row>");
}

QString valueOf(const DiagnosticsRowList& rows, const QString& name) {
  for (const DiagnosticsRow& row : rows)
    if (row.name == name) return row.value;
  return QStringLiteral("<no row>");
}

}  // namespace

class DiagnosticsRowsTest : public QObject {
  Q_OBJECT

 private slots:
  void everySectionInOrderWithItsTexts() {
    // The whole list is compared at once, so an added, dropped or moved row fails here even if its
    // texts are not checked below.
    const DiagnosticsRowList rows = buildDiagnosticsRows(fullSnapshot());
    QStringList names;
    for (const DiagnosticsRow& row : rows) names << row.section + "/" + row.name;
    QCOMPARE(names, (QStringList{"System/Platform", "System/Shell", "System/Disk Usage", "System/Media Folder",
                                 "System/Diagnostics", "Hardware/Audio Outputs", "Hardware/Audio Inputs",
                                 "Hardware/Displays", "Hardware/Video Inputs", "Hardware/Media Input Formats",
                                 "Library/Media Library Size", "Library/Published Page", "Library/Media Issues",
                                 "Library/Filename CommonCache", "Session/Session Log", "Session/Singers",
                                 "Session/Queue", "Session/Recent History", "Session/Recovery", "Session/Music Tracks",
                                 "Session/Soundboard Clips", "Remote and Jobs/Remote Queue",
                                 "Remote and Jobs/Remote Requests", "Remote and Jobs/Remote Jobs",
                                 "Remote and Jobs/Core Job Queue", "Configuration/Profile", "Configuration/Equalizer",
                                 "Configuration/Performance Probe", "Audio/Ruzazid Buffer", "Audio/Filler A Buffer",
                                 "Audio/Filler B Buffer", "Playback/CDG Frames", "Playback/CDG Render Cost"}));

    // Rows left out of this table, such as Platform and Session Log, are checked for their
    // presence and place only.
    const struct {
      const char* name;
      QString value, detail;
    } expected[] = {
        {"Disk Usage", size(7LL << 30), size(3LL << 30) + " available of " + size(10LL << 30)},
        {"Media Folder", "/media/songs", "Library ready"},
        {"Diagnostics", "Enabled", "4 timing points"},
        {"Audio Outputs", "2 detected", "default Speakers; output route PCM float32"},
        {"Audio Inputs", "1 detected", "default Mic"},
        {"Displays", "2 detected", "audience display available; usable geometry tracked"},
        {"Video Inputs", "Missing", "camera capture optional; MP4 karaoke uses decoded media video"},
        {"Published Page", "100 rows", "page 2 of 12, 1200 total"},
        {"Media Issues", "3", "stored issue rows"},
        {"Filename CommonCache", "Ready", "generation 77, " + size(2048) + ", 12.3 ms build"},
        {"Singers", "5", "selected 3"},
        {"Queue", "9", "playback idle"},
        {"Recent History", "14", "undo 3, redo 1"},
        {"Recovery", "Saved", "writable"},
        {"Music Tracks", "40", "mode shuffle"},
        {"Soundboard Clips", "20", "idle"},
        {"Remote Queue", "Listening", "Listening on 8080"},
        {"Remote Requests", "2", "1 active connections"},
        {"Core Job Queue", "10 submitted, 7 completed", "1 failed, 1 active, 1 pending, 4 retained, 2 workers"},
        {"Profile", "Friday", "skin classic, chrome compact"},
        {"Equalizer", "DSP active", "ruzazid route"},
        {"Performance Probe", "idle", "Ready"},
        {"Ruzazid Buffer", size(4096) + " pending, " + size(61440) + " free", size(65536) + " buffer, 2 idle, 48000 Hz/2 ch"},
        {"Filler A Buffer", "No sink", size(0) + " buffer, 0 idle, 0 Hz/0 ch"},
        {"CDG Frames", "301 rendered", "40.0 ms avg gap, 55.5 ms max gap"},
        {"CDG Render Cost", "2.00 ms avg", "4.13 ms max, 3 sync changes"},
    };
    // Value and detail are looked up separately by name; a name that is not found yields "<no
    // row>" and fails the comparison.
    for (const auto& row : expected) {
      QCOMPARE(valueOf(rows, row.name), row.value);
      QCOMPARE(detailOf(rows, row.name), row.detail);
    }
  }

  // The cases where a source is missing, empty or not current.
  void absentAndEmptySources() {
    // Starts from the full snapshot, so whatever differs in the rows comes from the fields changed
    // below.
    DiagnosticsSnapshot s = fullSnapshot();
    s.hardwareInventory = inventory(0, 0, 1, 0);
    s.remote.jobQueue.present = false;
    // No selection: -1 plus 1 gives "selected 0".
    s.session.selectedSingerIndex = -1;
    s.session.playbackStatus = "playing";
    s.session.recoveryProtected = true;
    s.session.activeSoundboardClip = "Air horn";
    // Without a cache the detail falls back from generation, size and build time to the word
    // target, 25000 in this snapshot.
    s.library.hasCommonCache = false;
    // While the check runs, the detail reads "checking" instead of "stored issue rows"; the stored
    // count is not touched.
    s.library.preflightInProgress = true;
    s.mediaFolder.clear();
    // The two flags are the reverse of the full snapshot's: gains inactive gives "Flat bypass",
    // and filler routing gives "Music route".
    s.configuration = {"", "", "", false, true, "measuring", "Writing 1 GiB"};
    // A single frame has no gap, so the average must come out as 0.0 instead of dividing by 1 - 1.
    // The render cost still has one frame to divide by: 3.5 / 1 is 3.50.
    s.cdg = {1, 3.5, 0, 18.25, 3.5, 0};
    DiagnosticsRowList rows = buildDiagnosticsRows(s);
    // The full list has 33 rows. An absent job queue removes its row altogether, while the other
    // missing sources keep theirs with a replacement text.
    QCOMPARE(rows.size(), 32);  // no Core Job Queue row
    QCOMPARE(valueOf(rows, "Core Job Queue"), QStringLiteral("<no row>"));
    QCOMPARE(valueOf(rows, "Audio Outputs"), QStringLiteral("Missing"));
    QCOMPARE(detailOf(rows, "Audio Outputs"), QStringLiteral("No default output; playback cannot start"));
    QCOMPARE(detailOf(rows, "Audio Inputs"), QStringLiteral("No microphone/input device"));
    QCOMPARE(valueOf(rows, "Displays"), QStringLiteral("1 detected"));
    QCOMPARE(detailOf(rows, "Displays"), QStringLiteral("single-display fallback; usable geometry tracked"));
    QCOMPARE(detailOf(rows, "Singers"), QStringLiteral("selected 0"));
    QCOMPARE(detailOf(rows, "Queue"), QStringLiteral("playback playing"));
    QCOMPARE(detailOf(rows, "Recovery"), QStringLiteral("protected"));
    QCOMPARE(detailOf(rows, "Soundboard Clips"), QStringLiteral("Air horn"));
    QCOMPARE(detailOf(rows, "Filename CommonCache"), QStringLiteral("target 25000 words"));
    QCOMPARE(detailOf(rows, "Media Issues"), QStringLiteral("checking"));
    QCOMPARE(valueOf(rows, "Media Folder"), QStringLiteral("Not set"));
    QCOMPARE(valueOf(rows, "Equalizer"), QStringLiteral("Flat bypass"));
    QCOMPARE(detailOf(rows, "Equalizer"), QStringLiteral("Music route"));
    QCOMPARE(valueOf(rows, "Performance Probe"), QStringLiteral("measuring"));
    QCOMPARE(detailOf(rows, "CDG Frames"), QStringLiteral("0.0 ms avg gap, 18.25 ms max gap"));
    QCOMPARE(valueOf(rows, "CDG Render Cost"), QStringLiteral("3.50 ms avg"));
    // An inventory with no keys at all reads as zero devices. Value and detail use different
    // limits: one display is enough for "detected", but an audience display takes two.
    s.hardwareInventory = {};
    rows = buildDiagnosticsRows(s);
    QCOMPARE(valueOf(rows, "Displays"), QStringLiteral("Missing"));
    QCOMPARE(detailOf(rows, "Displays"), QStringLiteral("single-display fallback; usable geometry tracked"));
    // With no frames neither average may divide by zero. The maximum gap is printed without
    // padding, hence "0 ms" beside "0.0 ms".
    s.cdg = {};
    QCOMPARE(detailOf(buildDiagnosticsRows(s), "CDG Frames"), QStringLiteral("0.0 ms avg gap, 0 ms max gap"));

    // A disk record counts only for the current target, and only when valid.
    const QVariantMap records[] = {
        {{"path", "/media/old"}, {"valid", true}, {"available", 1}, {"total", 2}},
        {{"path", "/Media/Songs"}, {"valid", true}, {"available", 1}, {"total", 2}},
        {{"path", "/media/songs"}, {"valid", false}, {"available", 1}, {"total", 2}},
        {},
    };
    // In turn: a record for another folder, one whose path differs only in letter case, one marked
    // invalid, and an empty one. The second shows that paths are compared exactly. Each must give
    // "Updating" for the used, available and total figures alike.
    for (const QVariantMap& record : records) {
      s.diskUsageRecord = record;
      rows = buildDiagnosticsRows(s);
      QCOMPARE(valueOf(rows, "Disk Usage"), QStringLiteral("Updating"));
      QCOMPARE(detailOf(rows, "Disk Usage"), QStringLiteral("Updating available of Updating"));
    }
  }

  // Row texts can hold user data such as profile or folder names, so a percent sign followed by a
  // digit must come through unchanged in both published forms.
  void publishedFormsKeepTextsAsTheyAre() {
    const DiagnosticsRowList rows = {{"Session", "Recovery", "Saved %1 now", "writable (%2)"},
                                     {"System", "Shell", "Qt Quick", ""}};
    // An empty detail keeps its parentheses, so each line has the same shape.
    QCOMPARE(diagnosticsRowLines(rows), (QStringList{"Recovery: Saved %1 now (writable (%2))", "Shell: Qt Quick ()"}));
    const QVariantList maps = diagnosticsRowMaps(rows);
    QCOMPARE(maps.size(), 2);
    QCOMPARE(maps.at(0).toMap(), (QVariantMap{{"section", "Session"}, {"name", "Recovery"},
                                              {"value", "Saved %1 now"}, {"detail", "writable (%2)"}}));
    // A value holding a placeholder is not filled by a later number.
    DiagnosticsSnapshot s = fullSnapshot();
    s.session.fillerMode = "%1 odd";
    QCOMPARE(detailOf(sessionDiagnosticsRows(s), "Music Tracks"), QStringLiteral("mode %1 odd"));
    // Chained arg() calls would fail here: filling "skin %1, chrome %2" with "%2" first leaves two
    // %2 markers, and the next call would turn both into "compact".
    s.configuration.skinPreset = "%2";
    QCOMPARE(detailOf(configurationDiagnosticsRows(s), "Profile"), QStringLiteral("skin %2, chrome compact"));
  }

  // The limit is inclusive and applies to the size of each gain, whatever its sign. One band at
  // the limit is enough, and gains below it do not add up: 0.0099 and -0.0099 together stay
  // inactive.
  void gainsAreActiveFromAHundredthOfADecibel() {
    QVERIFY(!equalizerGainsActive(QVariantList(15, 0.0)));
    QVERIFY(!equalizerGainsActive(QVariantList{0.0099, -0.0099}));
    QVERIFY(equalizerGainsActive(QVariantList{0.0, -0.01}));
    QVERIFY(equalizerGainsActive(QVariantList{0.01}));
  }

  // The timing point count follows the kept samples, also as old ones give way.
  void timingPointsCountTheNamesStillKept() {
    // The sink is shared by the whole process, so it is emptied before counting and again at the
    // end, leaving no samples for later tests.
    clearDiagnosticsSink();
    recordPerformanceSampleInSink("library.page", 1.0, "");
    recordPerformanceSampleInSink("library.page", 2.0, "");
    recordPerformanceSampleInSink("search", 3.0, "");
    // Three samples but two names: the count is of distinct names.
    QCOMPARE(performanceSampleNameCount(), 2);
    // The sink keeps the newest 20000 samples. These push out the three recorded before, and with
    // them the last "library.page", so one name is left. Counting every name ever seen would still
    // give 2.
    for (int i = 0; i < 20000; ++i) recordPerformanceSampleInSink("search", 1.0, "");
    QCOMPARE(performanceSampleNameCount(), 1);
    QCOMPARE(performanceSamples().size(), 20000);
    clearDiagnosticsSink();
    QCOMPARE(performanceSampleNameCount(), 0);
  }

  // The operator state's own rows: built after its first disk measurement,
  // both forms in step, and rebuilt from what it holds at the time.
  void operatorStateRowsFollowItsState() {
    // Declared before the state, so the folder is removed only after the state has been destroyed.
    QTemporaryDir dataRoot;
    qputenv("ZARN_UI_SMOKE_DATA_ROOT", dataRoot.path().toUtf8());
    // A QSettings made without arguments finds its store through these two names, so they are set
    // before the state exists, and the name used here keeps the test's settings apart.
    QCoreApplication::setOrganizationName(QStringLiteral("Zarn"));
    QCoreApplication::setApplicationName(QStringLiteral("Zarn Diagnostics Rows Test"));
    OperatorStateProbe state;
    // The measurement arrives through the event loop. Reading the rows earlier could still show
    // "Updating" for the disk.
    QTRY_VERIFY(!state.diskUsageRecord().isEmpty());
    QVariantList maps = state.diagnosticsStatusRows();
    // 32 rows without a job queue, 33 with one; either is accepted here.
    QVERIFY(maps.size() >= 32);
    QCOMPARE(state.diagnosticsRows().size(), maps.size());
    // Fetches the rows anew on each call, so it sees a later refresh, which the copy in maps does
    // not. An unknown name gives an empty map, whose values read as empty strings.
    const auto mapNamed = [&](const QString& name) {
      for (const QVariant& map : state.diagnosticsStatusRows())
        if (map.toMap().value("name") == name) return map.toMap();
      return QVariantMap();
    };
    QCOMPARE(mapNamed("Platform").value("section").toString(), QStringLiteral("System"));
    // A target on storage that cannot be queried has no figures to show, so the check is made only
    // where Qt reports valid storage.
    if (QStorageInfo(state.diskUsageTargetFolder()).isValid()) {
      QVERIFY(mapNamed("Disk Usage").value("value").toString() != QLatin1String("Updating"));
    }
    // An empty library still counts as one page; "page 1 of 0" must not appear.
    QCOMPARE(mapNamed("Published Page").value("detail").toString(), QStringLiteral("page 1 of 1, 0 total"));
    QCOMPARE(mapNamed("Equalizer").value("detail").toString(), QStringLiteral("ruzazid route"));
    // Index 1 is the second row, after Platform, so this line also pins the order in the published
    // text form.
    QCOMPARE(state.diagnosticsRows().at(1), QStringLiteral("Shell: Qt Quick (Operator and audience surfaces active)"));

    // A new media folder shows "Updating" until its own measurement lands.
    state.setFillerRoutingFlag(true);
    state.setMediaFolderValue(dataRoot.path());
    // Rebuilds the rows from the new folder and routing flag. No event is processed before the
    // checks below, so they see the state before a new measurement can be delivered through the
    // event loop.
    state.refreshDiagnostics();
    QCOMPARE(mapNamed("Disk Usage").value("value").toString(), QStringLiteral("Updating"));
    QCOMPARE(mapNamed("Media Folder").value("value").toString(), dataRoot.path());
    QCOMPARE(mapNamed("Equalizer").value("detail").toString(), QStringLiteral("Music route"));
    qunsetenv("ZARN_UI_SMOKE_DATA_ROOT");
  }
};

// Creates the application object whose event loop the wait for the disk measurement depends on.
// The include below is needed because a Q_OBJECT class defined in a .cpp file has its generated
// code in that .moc file.
QTEST_MAIN(DiagnosticsRowsTest)
#include "tst_diagnostics_rows.moc"
