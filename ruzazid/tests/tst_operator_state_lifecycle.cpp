// The operator state from construction to destruction: the values a first
// start leaves, the per-event lock against another process, the one-time
// shutdown, and a teardown that saves synchronously and frees the core after
// everything that may still call it.
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "operator_state_probe.h"
#include "service_link/zarn_catalog_upload.h"
#include "state/string_from_core_text.h"
#include "statistics/zarn_nhl_monitor.h"
#include "zarn/core.h"
#include "zarn/rotation.h"

using zarn::qtquick::FillerState;
using zarn::qtquick::stringFromCoreText;

namespace {

// Compared in full with both recoveryStatus() and status(), so a change of wording in the state
// has to be repeated here.
const QString kLockHeldElsewhere =
    QStringLiteral("Another Zarn process owns this event; close it before editing or saving");

// Calls the core while it is destroyed, as a child controller may.
class CoreCallerAtExit : public QObject {
 public:
  // The state as parent deletes this object during its own teardown. The integer behind
  // singerIdOut must outlive the state, because it is written at that moment.
  CoreCallerAtExit(QObject* parent, zarn_core* core, int* singerIdOut)
      : QObject(parent), core_(core), singerIdOut_(singerIdOut) {}
  // The id goes out through the pointer because the object is gone by the time the case can look.
  // An id of 1 or more shows that the core still answered.
  ~CoreCallerAtExit() override { *singerIdOut_ = zarn_core_add_singer(core_, "Late"); }

 private:
  zarn_core* core_;
  int* singerIdOut_;
};

// Counts the key presses that reach it.
class KeyWindow : public QWindow {
 public:
  int presses = 0;

 protected:
  // Does not pass the event on to QWindow; a key held back by a filter leaves the count unchanged.
  void keyPressEvent(QKeyEvent*) override { ++presses; }
};

}  // namespace

// Cases share one temporary data root, and each builds its own state in it. Destroying a state
// inside an inner block is how a case tests teardown, with the checks placed after the block.
class OperatorStateLifecycleTest : public QObject {
  Q_OBJECT

  QTemporaryDir dataRoot_;

  // Must name the same file the state locks, since the flock tool is pointed at it from outside.
  QString lockPath() const { return dataRoot_.filePath(QStringLiteral("event-recovery.json.lock")); }

 private slots:
  // The names decide where a default QSettings reads and writes, so they are set before init()
  // first uses one.
  void initTestCase() {
    QVERIFY(dataRoot_.isValid());
    QCoreApplication::setOrganizationName(QStringLiteral("Zarn"));
    QCoreApplication::setApplicationName(QStringLiteral("Zarn Ruzazid"));
  }

  // Runs before every data row too. It points the data root back to the folder after
  // recoveryFolderCannotBeMade() has aimed it at a plain file, and empties the settings so that
  // first-start values apply. The data folder itself is not emptied.
  void init() {
    qputenv("ZARN_UI_SMOKE_DATA_ROOT", dataRoot_.path().toUtf8());
    QSettings().clear();
  }

  void firstStartDefaults_data() {
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("expected");
    QTest::addRow("status") << QByteArray("status") << QVariant(QStringLiteral("Qt Quick parity shell ready"));
    QTest::addRow("font size from the core") << QByteArray("applicationFontSize") << QVariant(13);
    QTest::addRow("jog from the core") << QByteArray("jogSeconds") << QVariant(5);
    QTest::addRow("music deck volume from the core") << QByteArray("fillerVolume") << QVariant(0.45);
    QTest::addRow("request port from the core") << QByteArray("remoteQueuePort") << QVariant(8080);
    QTest::addRow("library page size") << QByteArray("libraryPageSize") << QVariant(250);
    QTest::addRow("word cache limit") << QByteArray("commonSearchCacheWordLimit") << QVariant(25000);
    QTest::addRow("snapshot limit") << QByteArray("statisticsSnapshotLimit") << QVariant(500);
    QTest::addRow("crash dumps on") << QByteArray("diagnosticCrashDumpsEnabled") << QVariant(true);
    QTest::addRow("diagnostics off") << QByteArray("diagnosticsEnabled") << QVariant(false);
    QTest::addRow("start-up volume held") << QByteArray("masterVolumeAtStartup") << QVariant(0.85);
    QTest::addRow("music volume") << QByteArray("musicVolume") << QVariant(0.85);
    QTest::addRow("marquee speed") << QByteArray("audienceMarqueeSpeed") << QVariant(36);
    QTest::addRow("marquee direction") << QByteArray("audienceMarqueeDirection") << QVariant(QStringLiteral("rightToLeft"));
    QTest::addRow("shadow") << QByteArray("audienceTextShadowStrength") << QVariant(0.72);
    QTest::addRow("audience language") << QByteArray("audienceLanguage") << QVariant(QStringLiteral("follow"));
    QTest::addRow("event not protected") << QByteArray("recoveryProtected") << QVariant(false);
    QTest::addRow("profile gate closed") << QByteArray("startupProfileSelectionRequired") << QVariant(true);
    QTest::addRow("local request server off") << QByteArray("remoteQueueEnabled") << QVariant(false);
    // Read straight after construction. Once the event loop turns, the text changes to the one
    // savedIndexMissingAfterTheLoopTurns() waits for.
    QTest::addRow("index status before the loop turns") << QByteArray("mediaIndexProgressText")
        << QVariant(QStringLiteral("Library uses the saved cache. Choose Rebuild Library to update it."));
  }

  void firstStartDefaults() {
    QFETCH(QByteArray, property);
    QFETCH(QVariant, expected);
    OperatorStateProbe state;
    const QVariant actual = state.property(property.constData());
    // An unknown property name gives an invalid QVariant, so a misspelt row fails here and not as
    // an odd text mismatch.
    QVERIFY(actual.isValid());
    // Compared as text, so a row checks the value and not the property's numeric type: 36 matches
    // whether it is held as an int or as a double.
    QCOMPARE(actual.toString(), expected.toString());
  }

  void firstStartEqualiserAndCore() {
    OperatorStateProbe state;
    QCOMPARE(state.equalizerGains(), QVariantList(15, 0.0));
    QCOMPARE(state.fillerDeckBEqualizerMeterLevels(), QVariantList(15, 0.0));
    QCOMPARE(zarn_core_music_volume(state.core()), 0.85);
    QVERIFY(state.autosaveArmed());
    QVERIFY(state.holdsEventLock());
    QVERIFY(state.library() != nullptr);
    QVERIFY(state.catalogUpload() != nullptr);
    QVERIFY(state.lyricPresentation()->parent() == &state);
  }

  // The music state exists both as a struct and as published properties; this holds the two to the
  // same starting values.
  void musicStateMatchesThePublishedDefaults() {
    OperatorStateProbe state;
    const FillerState& filler = state.fillerState();
    QCOMPARE(filler.playlistName, state.property("fillerPlaylistName").toString());
    QCOMPARE(filler.volume, state.property("fillerVolume").toDouble());
    QCOMPARE(filler.deckA.index, state.property("fillerDeckAIndex").toInt());
    QCOMPARE(filler.deckB.index, state.property("fillerDeckBIndex").toInt());
    QVERIFY(filler.tracks.isEmpty());
    QCOMPARE(filler.mode, QStringLiteral("off"));
  }

  void savedIndexMissingAfterTheLoopTurns() {
    OperatorStateProbe state;
    // The retry turns the event loop, which the check of the earlier text in firstStartDefaults()
    // does not.
    QTRY_COMPARE(state.mediaIndexProgressText(),
                 QStringLiteral("No saved library cache. Choose Rebuild Library to create it."));
  }

  void storedAudienceSettings_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QString>("expected");
    // The stored "de" is not accepted and falls back to "follow", while "es_MX" is kept as stored.
    // The name format is matched by case, so "Full" falls back to "display".
    QTest::addRow("unsupported language") << "application/audienceLanguage" << "de" << QByteArray("audienceLanguage") << "follow";
    QTest::addRow("supported language") << "application/audienceLanguage" << "es_MX" << QByteArray("audienceLanguage") << "es_MX";
    QTest::addRow("format in the wrong case") << "application/audienceSingerNameFormat" << "Full"
                                              << QByteArray("audienceSingerNameFormat") << "display";
    QTest::addRow("short format") << "application/audienceSingerNameFormat" << "short"
                                  << QByteArray("audienceSingerNameFormat") << "short";
  }

  void storedAudienceSettings() {
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QByteArray, property);
    QFETCH(QString, expected);
    // Stored before the state is built, because the state has to pick it up during construction.
    QSettings().setValue(key, stored);
    OperatorStateProbe state;
    QCOMPARE(state.property(property.constData()).toString(), expected);
  }

  // Only the untimed profile turns synchronised lyrics off; an empty profile counts as
  // synchronised.
  void lyricProfileSwitchesSynchronisedLyrics_data() {
    QTest::addColumn<QString>("profile");
    QTest::addColumn<bool>("synchronized");
    QTest::addRow("untimed lyrics") << "id3-uslt-untimed" << false;
    QTest::addRow("timed lyrics") << "lrc" << true;
    QTest::addRow("no profile") << "" << true;
  }

  void lyricProfileSwitchesSynchronisedLyrics() {
    QFETCH(QString, profile);
    QFETCH(bool, synchronized);
    OperatorStateProbe state;
    // Starts from the opposite value, so the comparison below cannot pass merely because nothing
    // happened.
    state.lyricPresentation()->setSynchronizedLyrics(!synchronized);
    state.setLyricProfileValue(profile);
    state.announceLyricTimeline();
    // The projection follows the timeline through a queued handler.
    QTRY_COMPARE(state.lyricPresentation()->synchronizedLyrics(), synchronized);
  }

  // Another process, or another instance in this one: flock refuses both.
  void secondInstanceWithoutTheLock_data() {
    QTest::addColumn<bool>("otherProcess");
    QTest::addRow("lock held by another process") << true;
    QTest::addRow("lock held by another instance") << false;
  }

  void secondInstanceWithoutTheLock() {
    QFETCH(bool, otherProcess);
    QProcess holder;
    std::unique_ptr<OperatorStateProbe> first;
    if (otherProcess) {
      QVERIFY(QDir().mkpath(dataRoot_.path()));
      // No fork: the process that holds the lock is the one we end.
      holder.start(QStringLiteral("flock"), {QStringLiteral("--no-fork"), lockPath(), QStringLiteral("sh"),
                                             QStringLiteral("-c"), QStringLiteral("echo locked; exec sleep 60")});
      QVERIFY(holder.waitForStarted());
      // The word is printed by the command that flock starts once it has the lock, so reading it
      // means the lock is taken. Without this wait the second state could get there first. The
      // 5000 ms limit applies to each read.
      QByteArray output;
      while (!output.contains("locked") && holder.waitForReadyRead(5000)) output += holder.readAllStandardOutput();
      QVERIFY2(output.contains("locked"), holder.readAllStandardError().constData());
    } else {
      // A flock belongs to the opened file and not to the process, so a second open of the same
      // file conflicts even within one process.
      first = std::make_unique<OperatorStateProbe>();
      QVERIFY(first->holdsEventLock());
    }

    {
      OperatorStateProbe second;
      QVERIFY(!second.holdsEventLock());
      QCOMPARE(second.recoveryProtected(), true);
      QCOMPARE(second.recoveryStatus(), kLockHeldElsewhere);
      QCOMPARE(second.status(), kLockHeldElsewhere);
      // Shutting down an instance without the lock must leave the protection and its message as
      // they are.
      second.prepareForShutdown();
      QCOMPARE(second.recoveryProtected(), true);
      QCOMPARE(second.status(), kLockHeldElsewhere);
    }

    if (otherProcess) {
      // The kernel drops the lock when the process ends, so the end is awaited before another
      // state tries to take it.
      holder.kill();
      holder.waitForFinished();
    } else {
      first.reset();
    }
    // Checked on a new state, because the lock is taken during construction.
    OperatorStateProbe afterRelease;
    QVERIFY(afterRelease.holdsEventLock());
    QCOMPARE(afterRelease.recoveryProtected(), false);
  }

  // The lock is a real flock: another process cannot take it while the
  // state lives, and can once it is gone.
  void otherProcessesSeeTheLock() {
    // With --nonblock, flock exits with 1 when the lock is held elsewhere. Otherwise it runs
    // "true" and exits with 0, so the two results checked below mean refused and granted.
    const auto tryLock = [this] {
      return QProcess::execute(QStringLiteral("flock"), {QStringLiteral("--nonblock"), lockPath(), QStringLiteral("true")});
    };
    {
      OperatorStateProbe state;
      QVERIFY(state.holdsEventLock());
      QCOMPARE(tryLock(), 1);
    }
    QCOMPARE(tryLock(), 0);
  }

  void recoveryFolderCannotBeMade() {
    // A plain file stands where the data folder should be, so no folder can be made at that path.
    // init() restores the variable for the next case.
    const QString blocker = dataRoot_.filePath(QStringLiteral("not-a-folder"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    qputenv("ZARN_UI_SMOKE_DATA_ROOT", blocker.toUtf8());
    OperatorStateProbe state;
    QVERIFY(!state.holdsEventLock());
    QCOMPARE(state.status(), QStringLiteral("Could not create the event recovery folder"));
    QCOMPARE(state.recoveryProtected(), true);
  }

  void shutdownRunsOnce() {
    OperatorStateProbe state;
    // Both children are taken before shutdown, and their own counters show that the second call
    // did not reach them again.
    auto* upload = qobject_cast<ZarnCatalogUpload*>(state.catalogUpload());
    auto* monitor = qobject_cast<ZarnNhlMonitor*>(state.nhl());
    QVERIFY(upload != nullptr && monitor != nullptr);
    QVERIFY(state.timersRunning());
    state.prepareForShutdown();
    state.prepareForShutdown();
    QVERIFY(state.isShuttingDown());
    QCOMPARE(upload->cancelCount(), 1);
    QCOMPARE(monitor->stopCount(), 1);
    QVERIFY(!state.timersRunning());
    // Nothing reaches the state from its children any more.
    QSignalSpy changed(&state, &OperatorStateProbe::changed);
    // The spy was attached after shutdown, so it does not count signals from the shutdown itself.
    // The children are made to emit directly, and a count of 0 shows that their signals no longer
    // lead to one from the state.
    emit qobject_cast<zarn::qtquick::ZarnLibraryController*>(state.library())->changed();
    emit monitor->goalScored();
    QCOMPARE(changed.count(), 0);
  }

  // Covers both sides of the shutdown. A job queued before it may still run but must not report
  // back; a job queued after it must not even start.
  void completionsAfterShutdownAreDropped() {
    OperatorStateProbe state;
    bool completed = false;
    // Atomic because a job sets it on a worker thread while this thread reads it.
    std::atomic_bool ranLate{false};
    state.runJob([] { return QVariantMap{{QStringLiteral("ok"), true}}; },
                 [&completed](const QVariantMap&) { completed = true; });
    state.prepareForShutdown();
    state.runJob(
        [&ranLate] {
          ranLate = true;
          return QVariantMap();
        },
        [&completed](const QVariantMap&) { completed = true; });
    // Turns the event loop for 50 ms, so a completion still waiting in the queue would be
    // delivered and noticed.
    QTest::qWait(50);
    QVERIFY(!completed);
    QVERIFY(!ranLate.load());
  }

  // After shutdown the work queue takes nothing: a queued save would lose
  // the document, a synchronous one writes it.
  void settingsSaveAfterShutdown() {
    OperatorStateProbe state;
    QVERIFY(state.saveSettingsNow(false));
    state.prepareForShutdown();
    // The argument asks for a synchronous save. The same queued call that succeeded before
    // shutdown has to report failure now.
    QVERIFY(!state.saveSettingsNow(false));
    QVERIFY(state.saveSettingsNow(true));
  }

  void teardownWritesAPendingSettingsChange() {
    {
      OperatorStateProbe state;
      state.setAudienceLanguageValue(QStringLiteral("fr_CA"));
      // The state is destroyed straight away without an event loop turn, so the timer cannot fire.
      // The stored value can only come from the teardown.
      state.startSettingsSaveTimer();
    }
    QCOMPARE(QSettings().value(QStringLiteral("application/audienceLanguage")).toString(), QStringLiteral("fr_CA"));
    OperatorStateProbe nextStart;
    QCOMPARE(nextStart.audienceLanguage(), QStringLiteral("fr_CA"));
  }

  void coreOutlivesTheChildren() {
    // Starts at -1, which is no valid id, so a child whose destructor did not run would also fail
    // the check.
    int singerId = -1;
    {
      OperatorStateProbe state;
      new CoreCallerAtExit(&state, state.core(), &singerId);
    }
    QVERIFY(singerId >= 1);
  }

  void coreOutlivesRunningJobs() {
    // Declared outside the block because the job writes it while the state is being destroyed.
    std::atomic_int singers{-1};
    {
      OperatorStateProbe state;
      zarn_core* core = state.core();
      std::atomic_bool started{false};
      state.runJob(
          [core, &singers, &started] {
            started = true;
            // Keeps the job busy while the block ends, so its core call comes during the teardown.
            // The teardown has to wait for the job before it frees the core.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            singers = zarn_core_singer_count(core);
            return QVariantMap();
          },
          [](const QVariantMap&) {});
      // Without this wait the state could be destroyed before the job began, and the case would
      // test nothing. It also lets "started" go out of scope, since the job does not touch it
      // again.
      QTRY_VERIFY(started.load());
    }
    // A new core has no singers, so 0 means the late call got an answer, while -1 would mean that
    // it was not made.
    QCOMPARE(singers.load(), 0);
  }

  // The state filters the keys of every window: while a profile must be
  // chosen at start-up (the first start's default), Escape goes nowhere.
  void eventFilterWiring_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("shutDown");
    QTest::addColumn<int>("presses");
    QTest::addRow("Escape during the profile choice") << int(Qt::Key_Escape) << false << 0;
    QTest::addRow("another key") << int(Qt::Key_A) << false << 1;
    QTest::addRow("Escape after shutdown") << int(Qt::Key_Escape) << true << 1;
  }

  void eventFilterWiring() {
    QFETCH(int, key);
    QFETCH(bool, shutDown);
    QFETCH(int, presses);
    KeyWindow window;
    window.show();
    OperatorStateProbe state;
    QVERIFY(state.startupProfileSelectionRequired());
    // After shutdown Escape reaches the window even though no profile has been chosen, so the
    // filter must have stopped acting.
    if (shutDown) state.prepareForShutdown();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    // sendEvent() delivers at once and passes the application's event filters first, so the count
    // is final on the next line.
    QGuiApplication::sendEvent(&window, &press);
    QCOMPARE(window.presses, presses);
  }

  void coreTexts_data() {
    QTest::addColumn<QByteArray>("text");
    // A separate column is needed because constData() of a null QByteArray points to an empty
    // string and is not a null pointer.
    QTest::addColumn<bool>("null");
    QTest::addColumn<QString>("expected");
    QTest::addRow("null") << QByteArray() << true << QString();
    QTest::addRow("empty") << QByteArray("") << false << QString();
    // The last two bytes form one character, so four bytes have to become three characters.
    // Reading the text as Latin-1 would give four.
    QTest::addRow("UTF-8") << QByteArray("Zo\xc3\xab") << false << QString::fromUtf8("Zo\xc3\xab");
  }

  void coreTexts() {
    QFETCH(QByteArray, text);
    QFETCH(bool, null);
    QFETCH(QString, expected);
    // QString compares null and empty as equal, so the first two rows require only that the result
    // is empty.
    QCOMPARE(stringFromCoreText(null ? nullptr : text.constData()), expected);
  }
};

QTEST_MAIN(OperatorStateLifecycleTest)
#include "tst_operator_state_lifecycle.moc"
