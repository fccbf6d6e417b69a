// The operator state's side of event recovery: capturing the event for the
// recovery writer and showing its results, restoring a saved event through
// a fresh core, starting a new event, discarding the saved one, the guards
// that every event change passes, and the session's identity.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTimer>
#include <QUrl>

#include "library/media_folder_paths.h"
#include "music/filler_playlists.h"
#include "music/filler_track_choice.h"
#include "recovery/event_recovery_document.h"
#include "playback/ruzazid_zip_staging.h"
#include "recovery/recovery_archive.h"
#include "recovery/recovery_files.h"
#include "recovery/recovery_rebuild.h"
#include "recovery/saved_event.h"
#include "recovery/session_identity.h"
#include "service_link/zarn_catalog_upload.h"
#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/core.h"
#include "zarn/history.h"
#include "zarn/rotation.h"
#include "zarn/snapshot.h"

namespace zarn::qtquick {
namespace {

using namespace zarn::recovery;

// Carries an event between the live core and its saved files in both directions. Saving captures a
// core snapshot, adds the operator state's own values, hands both to recoveryWriter_ and takes the
// result in by sequence number. Restoring reads a document, prepares a second core through
// runMediaCheck and swaps it in once nothing reads the old one. recoveryProtected_ keeps saves off
// files that must survive, while restoringEvent_ and restoreGeneration_ mark a running restore and
// let a later step cancel it. Starting a new event passes the guard, flushes the writer and
// archives the saved files before it resets the core.
const QString kProtectedMessage = QStringLiteral("Saved session is protected; restore, archive, or discard it first");
const QString kArchiveFailed = QStringLiteral("Could not verify a recovery archive; the current session was kept");

// A key that is missing or has the wrong JSON type converts to an empty array or object, so it
// counts as empty. Volumes, filler tracks and names are not looked at; one singer with nothing
// queued already makes the event worth keeping.
bool isEmptyEvent(const QJsonObject& document) {
  return document.value(QStringLiteral("singers")).toArray().isEmpty() &&
         document.value(QStringLiteral("queue")).toArray().isEmpty() &&
         document.value(QStringLiteral("history")).toArray().isEmpty() &&
         document.value(QStringLiteral("current")).toObject().isEmpty();
}

// Whether the saved files hold nothing a night could lose: each one that
// exists reads as a valid event without singers, queue, history or song.
bool savedFilesHoldNothing(const EventRecoveryPaths& paths) {
  for (const QString& file : {paths.mainFile, paths.backupFile}) {
    if (!QFileInfo::exists(file)) continue;
    QJsonObject document;
    // An unreadable file counts as holding something, so a damaged save is not mistaken for an
    // empty one and overwritten.
    if (!readRecoveryDocumentFile(file, document) || !isEmptyEvent(document)) return false;
  }
  return true;
}

// The order is the order of preference: the document's folder, the current one, then three keys
// from each of three settings stores. That makes up to 11 values; those that normalise to nothing
// are dropped, and of equal ones the first keeps its place.
QStringList mediaFolderCandidates(const QString& documentFolder, const QString& currentFolder) {
  QStringList values{documentFolder, currentFolder};
  const auto addFrom = [&values](QSettings& settings) {
    for (const char* key : {"library/mediaFolder", "Zarn.mediaFolder.v1", "Vandrel.mediaFolder.v1"})
      values.append(settings.value(QLatin1String(key)).toString());
  };
  QSettings own;
  addFrom(own);
  QSettings zarn(QStringLiteral("zarn"), QStringLiteral("Zarn"));
  addFrom(zarn);
  QSettings quick(QStringLiteral("zarn"), QStringLiteral("Zarn.QtQuick"));
  addFrom(quick);
  QStringList candidates;
  for (const QString& value : values) {
    const QString normalized = normalizeMediaFolderPath(value);
    if (!normalized.isEmpty() && !candidates.contains(normalized)) candidates.append(normalized);
  }
  return candidates;
}

}  // namespace

// ---- Locations and start-up ----

EventRecoveryPaths ZarnQtQuickOperatorState::recoveryPaths() const { return eventRecoveryPaths(dataFolder_); }

// Needs recoveryWriter_ to exist already and should run once, since each run would add another set
// of signal connections.
void ZarnQtQuickOperatorState::detectSavedEventAtStartup() {
  // The two session settings were read with the general settings.
  const EventRecoveryPaths paths = recoveryPaths();
  recoveryAvailable_ = QFileInfo::exists(paths.mainFile) || QFileInfo::exists(paths.backupFile);
  // An event that holds nothing has nothing to bring back: the start goes
  // on fresh at once instead of waiting on a restore.
  savedEventHoldsNothing_ = recoveryAvailable_ && savedFilesHoldNothing(paths);
  // Without the event lock the recovery status is left as it stands, so these texts do not replace
  // what was set before.
  if (recoveryWriter_->ownsEventLock())
    recoveryStatus_ = recoveryAvailable_ ? QStringLiteral("Event recovery available")
                                         : QStringLiteral("Event recovery not saved");

  // Every published change of the event pushes the save back.
  for (auto signal : {&ZarnQtQuickOperatorState::singerRowsChanged, &ZarnQtQuickOperatorState::queueRowsChanged,
                      &ZarnQtQuickOperatorState::historyRowsChanged})
    connect(this, signal, this, &ZarnQtQuickOperatorState::scheduleRecoverySave);

  // Starting fresh over a saved night: two autosaves would overwrite both
  // of its files, so it is archived first; when that fails it stays
  // protected.
  if (recoveryAvailable_ && !(automaticallyLoadLastSession_) && recoveryWriter_->ownsEventLock() &&
      !archiveSavedEventBeforeReplacing()) {
    // With this flag set, scheduleRecoverySave no longer starts the timer and saveEventRecovery
    // refuses to write.
    recoveryProtected_ = true;
    recoveryStatus_ = kArchiveFailed;
    status_ = recoveryStatus_;
  }
}

// A change that arrives while saving is held off is not remembered; the next published change
// after that starts the timer.
void ZarnQtQuickOperatorState::scheduleRecoverySave() {
  if (autosaveArmed_ && !recoveryProtected_ && !shuttingDown_.load()) recoverySaveTimer_->start();
}

// True means the saved files may be replaced, also when there are none or they hold nothing. False
// means something worth keeping could not be put away, so the caller has to stop or set
// recoveryProtected_.
bool ZarnQtQuickOperatorState::archiveSavedEventBeforeReplacing() {
  const EventRecoveryPaths paths = recoveryPaths();
  if (!QFileInfo::exists(paths.mainFile) && !QFileInfo::exists(paths.backupFile)) return true;
  if (savedFilesHoldNothing(paths)) return true;
  if (!QFileInfo::exists(paths.mainFile)) {
    // A backup alone is archived as the saved event.
    if (!writeRecoveryFileAtomically(paths.mainFile, readRecoveryFile(paths.backupFile))) return false;
  }
  QString name;
  return archiveRecoveryFiles(paths, kRecoveryArchiveLimit, kRecoveryArchiveByteLimit, name);
}

// Without the lock this session must not write the saved files, so they are marked protected. The
// fields are set even during shutdown; just the signals are held back then.
void ZarnQtQuickOperatorState::showLockMessage() {
  recoveryProtected_ = true;
  recoveryStatus_ = recoveryWriter_->lockErrorMessage();
  status_ = recoveryStatus_;
  if (shuttingDown_.load()) return;
  emit recoveryStateChanged();
  publishPlaybackControlState();
}

// ---- Saving ----

QJsonObject ZarnQtQuickOperatorState::currentArchiveObject() const {
  // The core's identity first, then the archive staged for playback, then
  // what the last restore kept for the media it names.
  QJsonObject members = currentSongZipMembersJson();
  // The path comparison makes sure the staged archive belongs to the current song and not to
  // another one that was preloaded.
  if (members.isEmpty() && zipPreparation_ && preloadedMediaPath_ == currentPath_ && !currentPath_.isEmpty()) {
    members = ruzazidZipMembersJson(*zipPreparation_);
  }
  // Restored members count only while the restored path is still current, so they drop out by
  // themselves once another song is loaded.
  if (members.isEmpty() && !currentPath_.isEmpty() && currentPath_ == restoredArchivePath_) {
    members = restoredArchiveMembers_;
  }
  if (members.isEmpty()) return {};
  return QJsonObject{{QStringLiteral("path"), currentPath_}, {QStringLiteral("members"), members}};
}

// Reads back what currentArchiveObject wrote. A document without the key clears both fields, so
// nothing from an earlier restore stays attached.
void ZarnQtQuickOperatorState::restoreCurrentArchiveReference(const QJsonObject& document) {
  const QJsonObject archive = document.value(QStringLiteral("currentArchive")).toObject();
  restoredArchivePath_ = archive.value(QStringLiteral("path")).toString();
  restoredArchiveMembers_ = archive.value(QStringLiteral("members")).toObject();
}

// Skips 0 when the counter wraps: after the highest value comes 1, so a raise never yields
// revision 0.
void ZarnQtQuickOperatorState::raiseLibraryRevision() {
  if (++libraryRevision_ == 0) libraryRevision_ = 1;
}

// The caller picks the kind of save through autosaving_. An automatic save is submitted and the
// method returns; any other save also waits for the result, so it blocks until the writer is done.
// During a restore it does nothing, because the live event is about to be replaced.
void ZarnQtQuickOperatorState::saveEventRecovery() {
  if (restoringEvent_ || core() == nullptr || !recoveryWriter_) return;
  if (!recoveryWriter_->ownsEventLock()) {
    showLockMessage();
    return;
  }
  // This save covers the changes the timer was waiting to write, so a second one is not needed.
  recoverySaveTimer_->stop();
  const bool automatic = autosaving_;
  if (recoveryProtected_) {
    // Automatic saves give up without a word; otherwise every autosave would put the protection
    // message over the operator's status line.
    if (automatic) return;
    recoveryStatus_ = kProtectedMessage;
    status_ = kProtectedMessage;
    emit changed();
    return;
  }

  QElapsedTimer elapsed;
  elapsed.start();
  // The core's state is frozen here, so the writer works from the snapshot and later edits do not
  // mix into this save. On failure the reason has to be fetched from the core.
  auto snapshot = shareEventSnapshot(zarn_core_capture_event_snapshot(core()));
  if (!snapshot) {
    recoverySaveFailed_ = true;
    recoveryStatus_ = QStringLiteral("Event recovery capture failed: %1").arg(QString::fromUtf8(zarn_core_last_error(core())));
    status_ = recoveryStatus_;
    emit recoveryStateChanged();
    return;
  }
  const int singerCount = static_cast<int>(zarn_event_snapshot_singer_count(snapshot.get()));
  // 0 stands for no selection. The id is saved beside the index because a restored core can number
  // singers differently: restoring maps the old id to the new one and looks up its position.
  int selectedId = 0;
  zarn_partner selected{};
  if (selectedSingerIndex_ >= 0 && zarn_event_snapshot_singer(snapshot.get(), selectedSingerIndex_, &selected) == 1)
    selectedId = selected.singerId;

  EventInput input;
  // The snapshot is given away here, so the singer count and the selected id have to be read above
  // this line.
  input.snapshot = std::move(snapshot);
  input.base = QJsonObject{
      {QStringLiteral("schemaVersion"), kEventSchemaVersion},
      {QStringLiteral("sessionName"), sessionDisplayName()},
      {QStringLiteral("sessionCustomName"), sessionCustomName_},
      {QStringLiteral("sessionStartedAt"), sessionStartedAtIso()},
      {QStringLiteral("profileId"), QStringLiteral("default")},
      {QStringLiteral("profileName"), profileName_},
      {QStringLiteral("mediaFolder"), mediaFolder_},
      {QStringLiteral("musicVolume"), musicVolume_},
      {QStringLiteral("playbackPositionMilliseconds"), playbackPositionMilliseconds_},
      {QStringLiteral("currentPerformanceCompleted"), currentPerformanceCompleted_},
      {QStringLiteral("currentArchive"), currentArchiveObject()},
      {QStringLiteral("selectedSingerIndex"), selectedSingerIndex_},
      {QStringLiteral("selectedSingerId"), selectedId},
      {QStringLiteral("fillerMode"), fillerMode_},
      {QStringLiteral("fillerDeckMode"), fillerDeckMode_},
      {QStringLiteral("fillerVolume"), fillerVolume_},
      {QStringLiteral("fillerTracks"), QJsonArray::fromStringList(fillerTracks_)},
      {QStringLiteral("fillerCurrentIndex"), filler_.deckA.index}};
  input.singerStates = singerStates_;
  input.singerEnteredAt = enteredRotationTimes_;
  input.queuedAt = queuedAtTimes_;
  // The number lets applyRecoveryResult ignore results of earlier saves that come in after this
  // one was submitted.
  lastSubmittedRecoverySequence_ = recoveryWriter_->submitEvent(input, automatic);
  // Nanoseconds become milliseconds: 2,500,000 ns is recorded as 2.5. The time covers capture and
  // submission, not the write, which applyRecoveryResult records separately.
  recordPerformanceSample(QStringLiteral("Recovery.Capture"), static_cast<double>(elapsed.nsecsElapsed()) / 1e6,
                          QStringLiteral("%1 singers").arg(singerCount));
  // The flush passes the result to applyRecoveryResult, which sets the status, so its return value
  // is not needed here.
  if (!automatic) flushRecoveryWriter(true);
}

void ZarnQtQuickOperatorState::applyRecoveryResult(const ZarnRecoveryWriter::Result& result) {
  // Sequence 0 means there is no result. With 7 submitted last and 5 applied last, result 6 is
  // ignored as outdated, 7 is applied, and a second arrival of 7 is ignored.
  if (result.sequence == 0 || result.sequence < lastSubmittedRecoverySequence_ ||
      result.sequence <= lastAppliedRecoverySequence_)
    return;
  lastAppliedRecoverySequence_ = result.sequence;
  recordPerformanceSample(QStringLiteral("Recovery.Write"), result.milliseconds,
                          QStringLiteral("%1 singers, %2 queue").arg(result.singers).arg(result.queue));
  if (result.ok) {
    recoverySaveFailed_ = false;
    recoveryAvailable_ = true;
    recoveryStatus_ = result.automatic ? QStringLiteral("Event recovery autosaved") : QStringLiteral("Event recovery saved");
    // A successful autosave changes just the recovery status and leaves the general status line to
    // whatever the operator did last.
    if (!result.automatic) status_ = recoveryStatus_;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Autosaves are traced at most once in 30 seconds: one that ends 10 seconds after the last
    // traced save leaves no entry. Other saves are always traced and restart the interval.
    if (!result.automatic || now - lastSavedTraceMs_ >= 30000) {
      writeSessionTraceEvent(QStringLiteral("recovery.saved"), {{QStringLiteral("automatic"), result.automatic},
                                                               {QStringLiteral("singers"), result.singers},
                                                               {QStringLiteral("queue"), result.queue}});
      lastSavedTraceMs_ = now;
    }
  } else {
    recoverySaveFailed_ = true;
    // The flag is only ever raised here; a later successful result does not lift the protection.
    if (result.protectedEvent) recoveryProtected_ = true;
    recoveryStatus_ = QStringLiteral("Event recovery save failed: %1").arg(result.message);
    status_ = recoveryStatus_;
    writeSessionTraceEvent(QStringLiteral("recovery.save.error"), {{QStringLiteral("error"), result.message}});
  }
  if (!shuttingDown_.load()) emit recoveryStateChanged();
}

// Blocks until the writer has finished its last job. With requireSuccess false a failed save still
// returns true, which suits callers that just need the files to be settled; with true the caller
// learns that its changes did not reach the disk. A lost lock returns false either way.
bool ZarnQtQuickOperatorState::flushRecoveryWriter(bool requireSuccess) {
  if (!recoveryWriter_) return true;
  const ZarnRecoveryWriter::Result result = recoveryWriter_->waitForLastResult();
  if (!recoveryWriter_->ownsEventLock()) {
    showLockMessage();
    return false;
  }
  applyRecoveryResult(result);
  // Sequence 0 passes even when success is required, since no save was made that could have
  // failed.
  return !(requireSuccess && result.sequence != 0 && !result.ok);
}

// ---- Guards ----

bool ZarnQtQuickOperatorState::ensureEventChangeAllowed() {
  if (shuttingDown_.load() || core() == nullptr) return false;
  if (recoveryWriter_ && !recoveryWriter_->ownsEventLock()) {
    showLockMessage();
    return false;
  }
  // A running restore blocks changes to the whole event, whereas ensureRotationEditAllowed cancels
  // it and lets the edit go on.
  if (restoringEvent_ || importingSingerSongs_) {
    status_ = QStringLiteral("Restoring session...");
    emit changed();
    return false;
  }
  if (mediaIndexing_) {
    status_ = QStringLiteral("Wait for the current media library operation before changing the event");
    emit changed();
    return false;
  }
  return true;
}

// Looser than ensureEventChangeAllowed: media indexing does not block an edit, and a running
// restore is given up for it. Because of that side effect, call it only when the edit is really
// going to follow.
bool ZarnQtQuickOperatorState::ensureRotationEditAllowed() {
  if (shuttingDown_.load() || core() == nullptr) return false;
  if (recoveryWriter_ && !recoveryWriter_->ownsEventLock()) {
    showLockMessage();
    return false;
  }
  if (importingSingerSongs_) {
    status_ = QStringLiteral("Checking imported media...");
    emit changed();
    return false;
  }
  if (restoringEvent_) {
    // Raising the number cancels the restore without stopping its work: if it started as 4 and
    // this makes it 5, the result for 4 is dropped when it arrives.
    ++restoreGeneration_;
    restoringEvent_ = false;
    // The edit goes ahead on the live event; the saved night it replaces is
    // archived first, and stays protected when that fails.
    recoveryProtected_ = !archiveSavedEventBeforeReplacing();
    recoveryStatus_ = recoveryProtected_ ? kArchiveFailed : QStringLiteral("Session restore skipped; keeping current event");
    status_ = recoveryStatus_;
    emit recoveryStateChanged();
    showToast(recoveryStatus_);
  }
  return true;
}

// ---- Restoring ----

void ZarnQtQuickOperatorState::restoreEventRecovery() { restoreSavedEvent(false); }

void ZarnQtQuickOperatorState::restoreSavedEvent(bool atStartup) {
  writeSessionTraceEvent(QStringLiteral("recovery.restore.request"), {});
  // The flush comes before the read so that no write is still changing the files. A failed last
  // save is no obstacle, as an older file can still be restored.
  if (!ensureEventChangeAllowed() || !flushRecoveryWriter(false)) return;
  recoverySaveTimer_->stop();
  const SavedEventRead read = readSavedEvent(recoveryPaths());
  if (!read.loaded) {
    writeSessionTraceEvent(QStringLiteral("recovery.restore.unavailable"), {});
    // Files that exist but cannot be loaded are reported as available and protected, so autosaves
    // leave them alone. With no files at all, both flags are cleared and saving can go on.
    recoveryAvailable_ = read.filesExist;
    recoveryProtected_ = read.filesExist;
    recoveryStatus_ = read.filesExist ? QStringLiteral("Saved session is corrupt and protected from overwrite")
                                      : QStringLiteral("No event recovery file");
    status_ = recoveryStatus_;
    emit changed();
    return;
  }
  QJsonObject document = read.document;
  // Changes the copy in memory so that the restore uses the start-up volume; the saved file is not
  // touched here.
  if (atStartup) document.insert(QStringLiteral("musicVolume"), masterVolumeAtStartup_);
  // True means the restore was started, not that it succeeded, and the trace entry below records
  // the same.
  const bool started = restoreEventRecoveryDocument(document, read.fromBackup, {}, atStartup);
  writeSessionTraceEvent(QStringLiteral("recovery.restore.result"), {{QStringLiteral("ok"), started},
                                                                     {QStringLiteral("backup"), read.fromBackup},
                                                                     {QStringLiteral("protected"), recoveryProtected_}});
}

// Returns as soon as the preparation is queued, and the live event stays in use until
// publishRestoredRecoveryCandidate swaps the cores. The completion runs only after that swap; a
// failed or skipped restore never calls it.
bool ZarnQtQuickOperatorState::restoreEventRecoveryDocument(const QJsonObject& document, bool fromBackup,
                                                            std::function<void()> completion, bool atStartup) {
  if (shuttingDown_.load() || mediaIndexing_ || restoringEvent_ || importingSingerSongs_) return false;
  if (!flushRecoveryWriter(false)) return false;
  recoverySaveTimer_->stop();
  // Shared by both lambdas below: the first fills it, the second reads it, and the last one to let
  // go frees it.
  auto prepared = std::make_shared<PreparedRecovery>();
  const QString indexFolder = indexDirectory();
  const QStringList candidates =
      mediaFolderCandidates(document.value(QStringLiteral("mediaFolder")).toString(), mediaFolder_);
  restoringEvent_ = true;
  // Keeps the autosave timer off while the restore runs. After a failed preparation the flag stays
  // set, so the saved files are still there for another try.
  recoveryProtected_ = true;
  const quint64 generation = ++restoreGeneration_;
  status_ = atStartup
                ? QStringLiteral("Restoring your last session. This may take a few moments because Zarn closed unexpectedly.")
                : QStringLiteral("Restoring your saved session. This may take a few moments while Zarn checks the media.");
  emit changed();
  // The work gets a pointer to the flag instead of this, so shutdown can stop it while it touches
  // no other operator state. The flag has to outlive the work.
  const std::atomic_bool* shuttingDown = &shuttingDown_;
  runMediaCheck(
      [document, prepared, indexFolder, candidates, shuttingDown] {
        return prepareRecoveryCandidate(document, *prepared, indexFolder, candidates, *shuttingDown);
      },
      [this, document, fromBackup, prepared, completion = std::move(completion), generation](const QVariantMap& result) {
        finishRecoveryPreparation(document, fromBackup, prepared, completion, generation, result);
      },
      ZarnMediaWorkQueue::Background);
  return true;
}

void ZarnQtQuickOperatorState::finishRecoveryPreparation(const QJsonObject& document, bool fromBackup,
                                                         const std::shared_ptr<PreparedRecovery>& prepared,
                                                         const std::function<void()>& completion, quint64 generation,
                                                         const QVariantMap& result) {
  // A mismatch means an edit skipped this restore or a newer one began. Nothing is reset here,
  // because the flags now belong to whatever came after.
  if (generation != restoreGeneration_) return;
  restoringEvent_ = false;
  if (result.contains(QStringLiteral("error"))) {
    recoveryStatus_ = result.value(QStringLiteral("error")).toString();
    status_ = recoveryStatus_;
    // If the restore fails while the core has no songs, the saved library index is loaded instead.
    // The zero timer runs it from the event loop, after this method has published the error.
    if ((core() == nullptr || zarn_core_song_count(core()) < 1) && !mediaFolder_.isEmpty() && QFileInfo(mediaFolder_).isDir())
      QTimer::singleShot(0, this, &ZarnQtQuickOperatorState::loadSavedLibraryIndex);
    emit changed();
    return;
  }
  // The folder reported by the preparation wins over the one named in the document; the latter is
  // used only when no folder was reported.
  const QString folder = result.value(QStringLiteral("mediaFolder"), document.value(QStringLiteral("mediaFolder")).toString())
                             .toString();
  publishRestoredRecoveryCandidate(document, fromBackup, prepared, folder, completion);
}

void ZarnQtQuickOperatorState::publishRestoredRecoveryCandidate(const QJsonObject& document, bool fromBackup,
                                                                const std::shared_ptr<PreparedRecovery>& prepared,
                                                                const QString& mediaFolder,
                                                                const std::function<void()>& completion) {
  // Catalogue snapshots still reading the live core keep it in place; the
  // publish is tried again shortly, unless the restore was skipped by then.
  auto* upload = qobject_cast<ZarnCatalogUpload*>(catalogUpload());
  if ((upload != nullptr && upload->snapshotPreparationsInFlight() > 0) || libraryPdfReadsPending_->load() > 0) {
    // Set again so that the guards go on seeing a restore during the 20 ms wait. The generation is
    // copied, not raised, so the retry still belongs to the same restore.
    restoringEvent_ = true;
    const quint64 generation = restoreGeneration_;
    QTimer::singleShot(20, this, [this, document, fromBackup, prepared, mediaFolder, completion, generation] {
      if (generation != restoreGeneration_ || shuttingDown_.load()) return;
      publishRestoredRecoveryCandidate(document, fromBackup, prepared, mediaFolder, completion);
    });
    return;
  }
  // Must be cleared before the repair save further down, because saveEventRecovery returns at once
  // while it is set.
  restoringEvent_ = false;
  if (upload != nullptr) upload->setLibraryRebuilding(!prepared->libraryFromIndex);

  // The old core is freed only after the new one is in place and the timeline has been reset, so
  // core() never returns a freed pointer in between.
  zarn_core* replaced = core_.context;
  core_.context = prepared->takeCore();
  resetSessionTimeline();
  zarn_core_free(replaced);
  ++singerRowsRevision_;
  ++queueRowsRevision_;
  ++historyRowsRevision_;

  // Cleared before filling, so that no entry of the replaced event survives beside the restored
  // ones.
  singerStates_.clear();
  for (auto it = prepared->singerStates.cbegin(); it != prepared->singerStates.cend(); ++it)
    singerStates_.insert(it.key(), it.value());
  enteredRotationTimes_.clear();
  for (auto it = prepared->singerEnteredAt.cbegin(); it != prepared->singerEnteredAt.cend(); ++it)
    enteredRotationTimes_.insert(it.key(), it.value());
  queuedAtTimes_.clear();
  ++enteredRotationRevision_;
  mediaFolder_ = mediaFolder;
  const QString source = normalizeMediaFolderPath(mediaFolder);
  if (!source.isEmpty()) {
    // The folder joins the known list once, but becomes active only when no other folder is
    // active, which keeps an existing selection.
    if (!mediaFolders_.contains(source)) mediaFolders_.append(source);
    if (activeMediaFolders_.isEmpty()) activeMediaFolders_.append(source);
  }

  // If the document names singer 17 and the map holds 17 as 3, the position of singer 3 in the new
  // core is looked up. An id missing from the map becomes 0, the value saved for no selection.
  const int selectedId = prepared->singerIdMap.value(document.value(QStringLiteral("selectedSingerId")).toInt(0), 0);
  const RestoredPlayerState player = readRestoredPlayerState(document, singerIndexOf(core(), selectedId), fillerMode_,
                                                             fillerDeckMode_, fillerVolume_, fillerTracks_);
  selectedSingerIndex_ = player.selectedSingerIndex;
  playbackPositionMilliseconds_ = player.playbackPositionMilliseconds;
  currentPerformanceCompleted_ = player.currentPerformanceCompleted;
  currentPerformanceArmed_ = false;
  currentPerformanceReadied_ = false;
  fillerMode_ = player.fillerMode;
  fillerDeckMode_ = player.fillerDeckMode;
  fillerVolume_ = player.fillerVolume;
  fillerTracks_ = player.fillerTracks;
  // filler_ and the separate filler fields hold the same values twice, so both have to be set
  // together.
  filler_.mode = player.fillerMode;
  filler_.deckMode = player.fillerDeckMode;
  filler_.volume = player.fillerVolume;
  filler_.tracks = player.fillerTracks;
  filler_.deckA.index = player.fillerCurrentIndex;
  // Read back from the new core rather than from the document, so that the shown volume is the one
  // in effect.
  musicVolume_ = zarn_core_music_volume(core());

  const QDateTime started =
      QDateTime::fromString(document.value(QStringLiteral("sessionStartedAt")).toString(), Qt::ISODateWithMs);
  // A missing or unreadable start time falls back to now, which keeps the session's start valid.
  sessionStartedAt_ = started.isValid() ? started : QDateTime::currentDateTime();
  sessionCustomName_ = cleanSessionText(document.value(QStringLiteral("sessionCustomName")).toString());

  recoveryAvailable_ = true;
  // Has to be lifted before the repair below, or saveEventRecovery would refuse to write.
  recoveryProtected_ = false;
  recoveryStatus_ = QStringLiteral("Restored %1 singers, %2 queued, %3 history%4")
                        .arg(prepared->singerIdMap.size())
                        .arg(prepared->queuedCount)
                        .arg(prepared->historyCount)
                        .arg(fromBackup ? QStringLiteral(" from backup") : QString());
  status_ = recoveryStatus_;
  // The main file is repaired by the writer, under its rules: a newer-schema
  // file is never overwritten.
  if (fromBackup) {
    // Saving as an autosave avoids waiting for the writer here and leaves the restore message in
    // the status line. The previous value is put back in case an autosave was already under way.
    const bool wasAutosaving = autosaving_;
    autosaving_ = true;
    saveEventRecovery();
    autosaving_ = wasAutosaving;
  }
  raiseLibraryRevision();
  restoreCurrentArchiveReference(document);
  saveSettings(false);
  refreshPublishedState();
  emit sessionMetadataChanged();
  emit recoveryStateChanged();
  // Sent after the restored state has been published, so a listener that seeks to the position
  // finds the restored song in place.
  if (player.resumeCurrent) emit restorePlaybackPositionRequested(player.playbackPositionMilliseconds);
  if (completion) completion();
}

// ---- New event and discard ----

void ZarnQtQuickOperatorState::resetFillerForNewEvent() {
  for (FillerDeck* deck : {&filler_.deckA, &filler_.deckB}) {
    deck->status = fillerIdle();
    deck->positionMilliseconds = 0;
    deck->durationMilliseconds = 0;
    deck->manual = false;
  }
  filler_.automaticTransitionInProgress = false;
  // The night's track list goes back into its playlist, and every playlist
  // that was shuffled tonight returns to its own order.
  filler_.playlists = planStoreFillerPlaylist(filler_.playlistName, filler_.tracks, filler_.playlists).playlists;
  // Runs after the current tracks were stored in their playlist, since that list may be shuffled
  // too and is put back in order here with the others.
  for (auto it = filler_.unshuffledPlaylists.cbegin(); it != filler_.unshuffledPlaylists.cend(); ++it) {
    // A playlist that no longer exists is skipped; inserting it would bring it back.
    if (!filler_.playlists.contains(it.key())) continue;
    filler_.playlists.insert(it.key(),
                             restoreUnshuffledFillerOrder(filler_.playlists.value(it.key()), it.value(), -1, -1).tracks);
  }
  filler_.unshuffledPlaylists.clear();

  // The plan is worked out from the playlists as restored above, so this call must stay behind
  // both steps.
  const FillerNewEventPlan plan = planFillerNewEventReset(filler_.playlists, filler_.consumedB);
  filler_.playlistName = plan.playlistName;
  filler_.playlists = plan.playlists;
  filler_.tracks = plan.tracks;
  filler_.deckA.index = plan.deckAIndex;
  filler_.deckB.index = plan.deckBIndex;
  filler_.deckB.positionMilliseconds = plan.deckBPositionMilliseconds;
  filler_.deckB.durationMilliseconds = plan.deckBDurationMilliseconds;
  filler_.mode = plan.mode;
  filler_.shuffle = plan.shuffle;
  filler_.volume = plan.volume;

  // Copies the finished filler_ state to the published fields; leaving one out would show the
  // previous event's value.
  fillerTracks_ = filler_.tracks;
  fillerPlaylistName_ = filler_.playlistName;
  fillerPlaylistNames_ = sortedFillerPlaylistNames(filler_.playlists);
  fillerDeckAIndex_ = filler_.deckA.index;
  fillerDeckBIndex_ = filler_.deckB.index;
  fillerDeckAStatus_ = filler_.deckA.status;
  fillerDeckBStatus_ = filler_.deckB.status;
  fillerMode_ = filler_.mode;
  fillerShuffle_ = filler_.shuffle;
  fillerVolume_ = filler_.volume;
}

void ZarnQtQuickOperatorState::startNewEvent() {
  if (!ensureEventChangeAllowed() || !flushRecoveryWriter(false)) return;
  // Checked ahead of the save below, because an automatic save returns silently when protected and
  // the flush would then judge an older result.
  if (recoveryProtected_) {
    recoveryStatus_ = kProtectedMessage;
    status_ = kProtectedMessage;
    emit recoveryStateChanged();
    publishPlaybackControlState();
    return;
  }
  // The night being ended is saved with its last changes and archived
  // before the empty event can overwrite its files.
  {
    const bool wasAutosaving = autosaving_;
    autosaving_ = true;
    saveEventRecovery();
    autosaving_ = wasAutosaving;
  }
  // Automatic saves do not wait, so this flush does. Up to here a failure leaves the live event as
  // it was; the core is reset only once the old night is both written and archived.
  if (!flushRecoveryWriter(true) || !archiveSavedEventBeforeReplacing()) {
    status_ = kArchiveFailed;
    emit changed();
    return;
  }
  recoverySaveTimer_->stop();
  zarn_core_reset_event(core());
  ++singerRowsRevision_;
  ++queueRowsRevision_;
  ++historyRowsRevision_;
  resetSessionTimeline();
  singerStates_.clear();
  enteredRotationTimes_.clear();
  queuedAtTimes_.clear();
  ++enteredRotationRevision_;
  currentPerformanceArmed_ = false;
  currentPerformanceReadied_ = false;
  currentPerformanceCompleted_ = false;
  playbackPositionMilliseconds_ = 0;
  resetFillerForNewEvent();
  sessionCustomName_.clear();
  sessionStartedAt_ = QDateTime::currentDateTime();
  sessionReadyConfirmed_ = false;
  selectedSingerIndex_ = -1;
  status_ = QStringLiteral("Started a new event");
  saveSettings(false);
  refreshPublishedState();
  emit sessionMetadataChanged();
  emit changed();
  // Writes the new, empty event at once, so that a restart does not bring back the night that was
  // just ended. The flush then waits for it.
  const bool wasAutosaving = autosaving_;
  autosaving_ = true;
  saveEventRecovery();
  autosaving_ = wasAutosaving;
  flushRecoveryWriter(true);
}

// Skips the event guards and works on protected files as well, as discarding is one of the ways
// out of protection.
void ZarnQtQuickOperatorState::discardEventRecovery() {
  // The writer has to be idle and the timer stopped before the files are removed, or a late save
  // could create them again.
  if (!flushRecoveryWriter(false)) return;
  recoverySaveTimer_->stop();
  const EventRecoveryPaths paths = recoveryPaths();
  // The backup is tried only after the main file is gone. If either removal fails, the saved event
  // still counts as available and protected.
  const bool removed = removeRecoveryFile(paths.mainFile) && removeRecoveryFile(paths.backupFile);
  recoveryAvailable_ = !removed;
  recoveryProtected_ = !removed;
  recoveryStatus_ = removed ? QStringLiteral("Event recovery discarded")
                            : QStringLiteral("Saved session could not be discarded; recovery files remain protected");
  status_ = recoveryStatus_;
  emit changed();
}

// ---- Session identity and settings ----

QString ZarnQtQuickOperatorState::sessionDisplayName() const {
  // The full name is needed: inside the class, the bare name would find this method instead of the
  // free function.
  return zarn::recovery::sessionDisplayName(sessionCustomName_, profileName_, sessionStartedAt_);
}

QString ZarnQtQuickOperatorState::sessionStartText() const { return zarn::recovery::sessionStartText(sessionStartedAt_); }

QString ZarnQtQuickOperatorState::sessionStartedAtIso() const {
  return zarn::recovery::sessionStartedAtIso(sessionStartedAt_);
}

bool ZarnQtQuickOperatorState::renameSession(const QString& name) {
  if (!ensureEventChangeAllowed() || recoveryProtected_) return false;
  const QString cleaned = cleanSessionText(name);
  // An unchanged name counts as success without a save. The comparison uses the cleaned text, so a
  // difference that cleaning removes is no change.
  if (cleaned == sessionCustomName_) return true;
  sessionCustomName_ = cleaned;
  emit sessionMetadataChanged();
  emit changed();
  saveEventRecovery();
  // A save that was not automatic has already been waited for and applied, so this call mostly
  // supplies the return value: false when the new name did not reach the disk.
  return flushRecoveryWriter(true);
}

// Goes one way and signals once; startNewEvent takes the confirmation back.
void ZarnQtQuickOperatorState::confirmSessionReady() {
  if (sessionReadyConfirmed_) return;
  sessionReadyConfirmed_ = true;
  emit changed();
}

// detectSavedEventAtStartup reads this value: when it is off, the saved event is archived at
// start-up, before autosaves can replace it.
void ZarnQtQuickOperatorState::setAutomaticallyLoadLastSession(bool value) {
  if (automaticallyLoadLastSession_ == value) return;
  automaticallyLoadLastSession_ = value;
  status_ = value ? QStringLiteral("Last session will load automatically")
                  : QStringLiteral("Automatic session loading disabled");
  scheduleSettingsSave(false);
  emit changed();
}

void ZarnQtQuickOperatorState::setSaveSessionOnQuit(bool value) {
  if (saveSessionOnQuit_ == value) return;
  saveSessionOnQuit_ = value;
  status_ = value ? QStringLiteral("Session will save when Zarn closes") : QStringLiteral("Save on quit disabled");
  scheduleSettingsSave(false);
  emit changed();
}

void ZarnQtQuickOperatorState::showSessionDialog() {
  sessionDialogVisible_ = true;
  // Refreshed before changed() is emitted, so the dialog opens with the current list of archives.
  refreshRecoveryArchives();
  status_ = QStringLiteral("Session management visible");
  emit changed();
}

void ZarnQtQuickOperatorState::hideSessionDialog() {
  sessionDialogVisible_ = false;
  status_ = QStringLiteral("Session management hidden");
  emit changed();
}

void ZarnQtQuickOperatorState::openSessionVault() {
  // Starts this same program again with a switch that asks for the vault window. Being detached,
  // that process keeps running when this one closes.
  QProcess::startDetached(QCoreApplication::applicationFilePath(), {QStringLiteral("--session-vault-window")},
                          QDir::currentPath());
}

}  // namespace zarn::qtquick
