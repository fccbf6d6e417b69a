// Event recovery as the operator drives it: a save reaches the disk, the
// next start restores it through a fresh core, a new event or a skipped
// restore archives the saved night before anything can overwrite it, and
// the session's identity and settings.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

#include "operator_state_probe.h"
#include "recovery/event_recovery_paths.h"
#include "service_link/zarn_catalog_upload.h"
#include "zarn/core.h"
#include "zarn/rotation.h"

namespace {

// A missing, unreadable or malformed file gives an empty object rather than an error. In such an
// object toInt() reads 0, toString() reads an empty text and toArray() an empty list, which is
// what the comparisons then see.
QJsonObject readDocument(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object();
}

// Gives bare folder names, not paths, so callers join them to recovery-archives again. The result
// is empty while that folder does not exist, and the Dirs filter leaves plain files out.
QStringList archives(const QString& root) {
  return QDir(QDir(root).filePath(QStringLiteral("recovery-archives")))
      .entryList({QStringLiteral("recovery-*")}, QDir::Dirs);
}

// Reaches the guards and the catalogue the recovery paths consult.
class RecoveryStateProbe : public OperatorStateProbe {
 public:
  using ZarnQtQuickOperatorState::ensureRotationEditAllowed;
  using ZarnQtQuickOperatorState::resetFillerForNewEvent;
  using ZarnQtQuickOperatorState::restoreEventRecoveryDocument;
  bool restoring() const { return restoringEvent_; }
  // A reference into the live state, so a test can set up playlists and decks in place and read
  // the same object after the reset.
  zarn::qtquick::FillerState& filler() { return filler_; }
  quint64 libraryRevision() const { return libraryRevision_; }
  // Lets a case start from the highest revision, where the next increment wraps round.
  void setLibraryRevision(quint64 value) { libraryRevision_ = value; }
  QStringList mediaFolderList() const { return mediaFolders_; }
  QJsonObject archiveObject() const { return currentArchiveObject(); }
};

}  // namespace

// Qt Test runs init() before each case and each data row, so a case starts in an empty data root.
// Within a case, states built one after another share that root, and this is how a restart is
// played out: one state saves and is destroyed, and the next finds its files.
class EventRecoveryStateTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> dataRoot_;

  QString mainFile() const { return dataRoot_->filePath(QStringLiteral("event-recovery.json")); }

  // The state lives only inside this helper. When it returns, the files in the data root are what
  // is left of the night, ready for the caller's own state to find.
  void saveNight(const QStringList& singers) {
    OperatorStateProbe state;
    for (const QString& name : singers) QVERIFY(zarn_core_add_singer(state.core(), name.toUtf8().constData()) > 0);
    state.saveEventRecovery();
    QCOMPARE(state.recoveryStatus(), QStringLiteral("Event recovery saved"));
  }

 private slots:
  // QSettings() without arguments finds its store by these two names, so they have to be set
  // before init() first clears it. Qt Test runs this once, ahead of the first init().
  void initTestCase() {
    QCoreApplication::setOrganizationName(QStringLiteral("Zarn"));
    QCoreApplication::setApplicationName(QStringLiteral("Zarn Ruzazid Recovery"));
  }

  // Assigning the new folder destroys the previous QTemporaryDir, which removes that case's files.
  // Both variables must be set before the case builds its first state, since mainFile() looks in
  // this root for what the state has written.
  void init() {
    dataRoot_ = std::make_unique<QTemporaryDir>();
    qputenv("ZARN_UI_SMOKE_DATA_ROOT", dataRoot_->path().toUtf8());
    // Each case's settings document lives in its own data root.
    qputenv("ZARN_PORTABLE_SETTINGS_PATH", dataRoot_->filePath(QStringLiteral("zarn.json")).toUtf8());
    // Drops keys that an earlier case set through QSettings(), such as
    // recovery/automaticallyLoadLastSession. Left in place, that one would stop the restore which
    // the restart cases wait for.
    QSettings().clear();
  }

  void manualSaveWritesTheEvent() {
    OperatorStateProbe state;
    QCOMPARE(state.recoveryStatus(), QStringLiteral("Event recovery not saved"));
    zarn_core_add_singer(state.core(), "Ann");
    state.saveEventRecovery();
    QCOMPARE(state.status(), QStringLiteral("Event recovery saved"));
    QVERIFY(state.recoveryAvailable());
    const QJsonObject document = readDocument(mainFile());
    QCOMPARE(document.value(QStringLiteral("schemaVersion")).toInt(), 2);
    QCOMPARE(document.value(QStringLiteral("singers")).toArray().at(0).toObject().value(QStringLiteral("name")).toString(),
             QStringLiteral("Ann"));
    // Compared with what the state shows rather than with a fixed text, because this case gives
    // the session no name of its own.
    QCOMPARE(document.value(QStringLiteral("sessionName")).toString(), state.sessionDisplayName());
  }

  void nextStartRestoresTheSavedEvent() {
    saveNight({QStringLiteral("Ann"), QStringLiteral("Bo")});
    OperatorStateProbe state;
    // The restore finishes through the event loop, so the status is polled for up to 10 seconds.
    // The count below is read only once the status has reported the two singers.
    QTRY_COMPARE_WITH_TIMEOUT(state.recoveryStatus(), QStringLiteral("Restored 2 singers, 0 queued, 0 history"), 10000);
    QCOMPARE(zarn_core_singer_count(state.core()), 2);
    QVERIFY(!state.recoveryProtected());
  }

  void corruptMainRestoresFromBackup() {
    {
      OperatorStateProbe first;
      zarn_core_add_singer(first.core(), "Ann");
      first.saveEventRecovery();
      // The second save is there so that a backup exists beside the main file. Once the main file
      // is cut short below, the one singer has to come from that backup.
      first.saveEventRecovery();
    }
    {
      QFile main(mainFile());
      // WriteOnly truncates the file, so the unclosed object written next is its whole content and
      // cannot be parsed.
      QVERIFY(main.open(QIODevice::WriteOnly));
      main.write("{\"schemaVersion\":2,");
    }
    OperatorStateProbe state;
    // Waits for the autosave that follows the restore, not for the restore's own message. Only
    // then has the main file been written again and can be read back.
    QTRY_COMPARE_WITH_TIMEOUT(state.recoveryStatus(), QStringLiteral("Event recovery autosaved"), 10000);
    // The writer repaired the main file from the restored event.
    QCOMPARE(readDocument(mainFile()).value(QStringLiteral("singers")).toArray().size(), 1);
  }

  void bothFilesCorruptStayProtected() {
    for (const char* name : {"event-recovery.json", "event-recovery.backup.json"}) {
      QFile file(dataRoot_->filePath(QLatin1String(name)));
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("not json");
    }
    OperatorStateProbe state;
    // Read without polling: the corruption has to be known by the time the constructor returns,
    // before anything could save over the files.
    QCOMPARE(state.recoveryStatus(), QStringLiteral("Saved session is corrupt and protected from overwrite"));
    QVERIFY(state.recoveryProtected());
    // An explicit save by the operator must not get past the protection either, so the bytes read
    // below are still the unparsable ones.
    state.saveEventRecovery();
    QFile main(mainFile());
    QVERIFY(main.open(QIODevice::ReadOnly));
    QCOMPARE(main.readAll(), QByteArray("not json"));
  }

  void startingFreshArchivesTheSavedNight() {
    saveNight({QStringLiteral("Ann")});
    // With automatic loading off, the next state starts empty and its first save would replace
    // Ann's night. The archive is therefore expected as soon as the constructor returns, and with
    // the copy made the live files need no protection.
    QSettings().setValue(QStringLiteral("recovery/automaticallyLoadLastSession"), false);
    OperatorStateProbe state;
    QCOMPARE(archives(dataRoot_->path()).size(), 1);
    QVERIFY(!state.recoveryProtected());
  }

  void newEventArchivesAndSavesAnEmptyEvent() {
    OperatorStateProbe state;
    zarn_core_add_singer(state.core(), "Ann");
    // Outer blanks are dropped and each inner run of white space becomes one space, so the space,
    // tab and space between the words end up as a single space.
    state.renameSession(QStringLiteral("  Friday \t night "));
    QCOMPARE(state.sessionCustomName(), QStringLiteral("Friday night"));
    state.confirmSessionReady();
    QVERIFY(state.sessionReadyConfirmed());
    state.startNewEvent();
    QCOMPARE(zarn_core_singer_count(state.core()), 0);
    QVERIFY(state.sessionCustomName().isEmpty());
    QVERIFY(!state.sessionReadyConfirmed());
    QCOMPARE(archives(dataRoot_->path()).size(), 1);
    const QString archived = QDir(dataRoot_->filePath(QStringLiteral("recovery-archives")))
                                 .filePath(archives(dataRoot_->path()).first() + QStringLiteral("/event-recovery.json"));
    // This case never asks for a save, so finding the name here shows that the running event was
    // put in the archive, not just an older file.
    QCOMPARE(readDocument(archived).value(QStringLiteral("sessionCustomName")).toString(), QStringLiteral("Friday night"));
    QCOMPARE(readDocument(mainFile()).value(QStringLiteral("singers")).toArray().size(), 0);
  }

  // An edit during a restore keeps the live event; the saved night it
  // would let autosaves overwrite is archived first, and when that fails
  // the saved files stay protected.
  void skippedRestoreArchivesTheSavedNight_data() {
    QTest::addColumn<bool>("archivable");
    QTest::newRow("archived") << true;
    QTest::newRow("archive fails") << false;
  }

  void skippedRestoreArchivesTheSavedNight() {
    QFETCH(bool, archivable);
    saveNight({QStringLiteral("Ann"), QStringLiteral("Bo")});
    if (!archivable) {
      // A file where the archives folder belongs: no archive can be made.
      QFile blocker(dataRoot_->filePath(QStringLiteral("recovery-archives")));
      QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    RecoveryStateProbe state;
    // Automatic loading is left on here, so the restore is already pending when the constructor
    // returns. The edit below has to come before control goes back to the event loop, or the
    // restore might finish first.
    QVERIFY(state.restoring());
    // The guard does two things: it answers that the edit may go ahead, and it cancels the pending
    // restore. Both results are checked, along with what became of the saved night.
    QVERIFY(state.ensureRotationEditAllowed());
    QVERIFY(!state.restoring());
    QCOMPARE(state.recoveryProtected(), !archivable);
    QCOMPARE(state.recoveryStatus(), archivable ? QStringLiteral("Session restore skipped; keeping current event")
                                                : QStringLiteral("Could not verify a recovery archive; the current session was kept"));
    if (archivable) {
      QCOMPARE(archives(dataRoot_->path()).size(), 1);
      const QString archived = QDir(dataRoot_->filePath(QStringLiteral("recovery-archives")))
                                   .filePath(archives(dataRoot_->path()).first() + QStringLiteral("/event-recovery.json"));
      QCOMPARE(readDocument(archived).value(QStringLiteral("singers")).toArray().size(), 2);
    }
    // The prepared night never arrives.
    QTest::qWait(300);
    // The live core was empty when the edit came. If the cancelled restore still published its
    // work during the wait, the count would be 2.
    QCOMPARE(zarn_core_singer_count(state.core()), 0);
    if (!archivable) {
      // The live event has no singers, so a save that went through would leave an empty list. Two
      // singers in the file show that it was not touched.
      state.saveEventRecovery();
      QCOMPARE(readDocument(mainFile()).value(QStringLiteral("singers")).toArray().size(), 2);
    }
  }

  // The restore hands the rest of the program what it rebuilt: the media
  // folder among the sources and a raised library revision (never 0).
  void restorePublishesLibraryAndArchiveBookkeeping() {
    QTemporaryDir media;
    const QString song = QDir(media.path()).filePath(QStringLiteral("Abba - Waterloo.mp3"));
    QProcess ffmpeg;
    // Makes a real 0.3 second tone, so that the current song in the document names a file that
    // exists and can be opened. The case is skipped when ffmpeg is absent, fails or takes over 30
    // seconds.
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                                            QStringLiteral("lavfi"), QStringLiteral("-i"),
                                            QStringLiteral("sine=frequency=440:duration=0.3"), QStringLiteral("-y"), song});
    if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0) QSKIP("ffmpeg cannot make a song here");
    // The media folder is written with a trailing slash on purpose. The state is expected to list
    // it in the cleaned form, without the slash.
    QJsonObject document{
        {QStringLiteral("schemaVersion"), 2},
        {QStringLiteral("mediaFolder"), media.path() + QStringLiteral("/")},
        {QStringLiteral("singers"), QJsonArray{QJsonObject{{QStringLiteral("id"), 4}, {QStringLiteral("name"), QStringLiteral("Ann")}}}},
        {QStringLiteral("queue"), QJsonArray()},
        {QStringLiteral("history"), QJsonArray()},
        {QStringLiteral("current"), QJsonObject{{QStringLiteral("singerId"), 4}, {QStringLiteral("path"), song},
                                                {QStringLiteral("title"), QStringLiteral("Waterloo")},
                                                {QStringLiteral("artist"), QStringLiteral("Abba")}}},
        {QStringLiteral("currentArchive"), QJsonObject()}};
    QSettings().setValue(QStringLiteral("recovery/automaticallyLoadLastSession"), false);
    RecoveryStateProbe state;
    // One more than the highest 64-bit value wraps to 0. Since 0 must not be used as a revision,
    // the expected result after the restore is 1.
    state.setLibraryRevision(std::numeric_limits<quint64>::max());
    bool completed = false;
    // The call only starts the restore; the callback marks its end. The library and the current
    // song are read after the flag is set, and on a timeout the status text becomes the failure
    // message.
    QVERIFY(state.restoreEventRecoveryDocument(document, false, [&completed] { completed = true; }, false));
    QTRY_VERIFY2_WITH_TIMEOUT(completed, qPrintable(state.recoveryStatus()), 10000);
    QCOMPARE(state.libraryRevision(), quint64(1));
    QVERIFY(state.mediaFolderList().contains(QDir::cleanPath(media.path())));
    QCOMPARE(QString::fromUtf8(zarn_core_current_path(state.core())), song);
    // An MP3 has no archive record to hand on.
    QVERIFY(state.archiveObject().isEmpty());
  }

  // The live core stays while catalogue snapshots read it: the publish
  // waits, and a restore skipped meanwhile never lands.
  void publishWaitsForCatalogueSnapshots_data() {
    QTest::addColumn<bool>("skipped");
    QTest::newRow("published after the snapshot") << false;
    QTest::newRow("skipped while waiting") << true;
  }

  void publishWaitsForCatalogueSnapshots() {
    QFETCH(bool, skipped);
    saveNight({QStringLiteral("Ann"), QStringLiteral("Bo")});
    // Keeps the constructor from starting a restore of its own. The one under test has to begin
    // after the snapshot preparation has been opened.
    QSettings().setValue(QStringLiteral("recovery/automaticallyLoadLastSession"), false);
    RecoveryStateProbe state;
    auto* upload = qobject_cast<ZarnCatalogUpload*>(state.catalogUpload());
    QVERIFY(upload != nullptr);
    // Stands for a catalogue snapshot still reading the live core. It stays open until
    // endSnapshotPreparation(), so the restore can be prepared but not published.
    upload->beginSnapshotPreparation();
    state.restoreEventRecovery();
    QVERIFY(state.restoring());
    // Half a second gives the restore time to get ready. It must still count as running, with the
    // live core untouched.
    QTest::qWait(500);
    QVERIFY(state.restoring());
    QCOMPARE(zarn_core_singer_count(state.core()), 0);
    // Skipped while the snapshot is still open, so ending the snapshot below must not release the
    // night that was waiting.
    if (skipped) QVERIFY(state.ensureRotationEditAllowed());
    upload->endSnapshotPreparation();
    if (skipped) {
      QTest::qWait(200);
      QCOMPARE(zarn_core_singer_count(state.core()), 0);
      QVERIFY(!state.restoring());
      return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(zarn_core_singer_count(state.core()), 2, 5000);
    QVERIFY(!state.restoring());
    // The saved library was not read from an index.
    QVERIFY(upload->libraryRebuilding());
  }

  // A new event returns the background music to the default playlist in
  // manual mode, with tonight's shuffled playlists back in their order.
  void newEventResetsTheBackgroundMusic() {
    RecoveryStateProbe state;
    zarn::qtquick::FillerState& filler = state.filler();
    filler.playlists.insert(QStringLiteral("Default"), {QStringLiteral("/m/d1.mp3")});
    filler.playlists.insert(QStringLiteral("Party"), {QStringLiteral("/m/b.mp3"), QStringLiteral("/m/a.mp3")});
    // The order Party had before shuffling. The track c.mp3 is left out of it: it is in tonight's
    // tracks only, so it has no earlier place and is expected after a.mp3 and b.mp3.
    filler.unshuffledPlaylists.insert(QStringLiteral("Party"), {QStringLiteral("/m/a.mp3"), QStringLiteral("/m/b.mp3")});
    // An order kept for a playlist that no longer exists. Putting the orders back must not bring
    // that playlist into being.
    filler.unshuffledPlaylists.insert(QStringLiteral("Gone"), {QStringLiteral("/m/x.mp3")});
    filler.playlistName = QStringLiteral("Party");
    filler.tracks = {QStringLiteral("/m/b.mp3"), QStringLiteral("/m/a.mp3"), QStringLiteral("/m/c.mp3")};
    filler.deckA.status = QStringLiteral("playing");
    filler.mode = QStringLiteral("continuous");
    filler.shuffle = true;
    filler.volume = 0.9;
    state.resetFillerForNewEvent();
    QCOMPARE(filler.deckA.status, QStringLiteral("idle"));
    QCOMPARE(filler.playlistName, QStringLiteral("Default"));
    QCOMPARE(filler.tracks, QStringList{QStringLiteral("/m/d1.mp3")});
    QCOMPARE(filler.deckA.index, 0);
    // Tonight's list was stored, then given its own order back.
    QCOMPARE(filler.playlists.value(QStringLiteral("Party")),
             (QStringList{QStringLiteral("/m/a.mp3"), QStringLiteral("/m/b.mp3"), QStringLiteral("/m/c.mp3")}));
    QVERIFY(!filler.playlists.contains(QStringLiteral("Gone")));
    QVERIFY(filler.unshuffledPlaylists.isEmpty());
    QCOMPARE(filler.mode, QStringLiteral("manual"));
    QVERIFY(!filler.shuffle);
    QCOMPARE(filler.volume, 0.45);
    QCOMPARE(state.fillerMode(), QStringLiteral("manual"));
  }

  void discardRemovesBothFiles() {
    OperatorStateProbe state;
    zarn_core_add_singer(state.core(), "Ann");
    state.saveEventRecovery();
    // Saved twice so that there is a backup as well as a main file. Both have to go, or the next
    // start could restore the discarded event from the one left.
    state.saveEventRecovery();
    state.discardEventRecovery();
    QCOMPARE(state.status(), QStringLiteral("Event recovery discarded"));
    QVERIFY(!state.recoveryAvailable());
    QVERIFY(!QFile::exists(mainFile()));
    QVERIFY(!QFile::exists(dataRoot_->filePath(QStringLiteral("event-recovery.backup.json"))));
  }

  void sessionSettingsAnnounceOnce() {
    OperatorStateProbe state;
    state.setSaveSessionOnQuit(false);
    QCOMPARE(state.status(), QStringLiteral("Save on quit disabled"));
    // The status is emptied first, so that setting the same value again can be seen to announce
    // nothing.
    state.setStatusText(QString());
    state.setSaveSessionOnQuit(false);
    QVERIFY(state.status().isEmpty());
    QCOMPARE(QSettings().value(QStringLiteral("recovery/saveSessionOnQuit")).toBool(), false);
  }

  void sessionNameIsCleaned_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stored");
    QTest::addRow("long") << QString(200, QLatin1Char('x')) << QString(160, QLatin1Char('x'));
    // 159 letters and a two-unit emoji make 161 UTF-16 units. A plain cut at 160 would keep the
    // first half of the pair, which is not a character by itself, so the stored name stops at 159.
    QString split = QString(159, QLatin1Char('x'));
    split.append(QChar(0xD83D));
    split.append(QChar(0xDE00));
    QTest::addRow("surrogate at the cut") << split << QString(159, QLatin1Char('x'));
  }

  void sessionNameIsCleaned() {
    QFETCH(QString, name);
    QFETCH(QString, stored);
    OperatorStateProbe state;
    QVERIFY(state.renameSession(name));
    QCOMPARE(state.sessionCustomName(), stored);
    QCOMPARE(state.sessionNameMaximumLength(), 160);
  }
};

QTEST_MAIN(EventRecoveryStateTest)
#include "tst_event_recovery_state.moc"
