// The portable settings document's life in the operator state: read and
// applied over the native settings at start-up and whenever someone else
// changes the file, written (merged over the file) on every save.
#include "state/zarn_qt_quick_operator_state.h"

#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QSettings>
#include <QTimer>

#include "settings/portable_members.h"
#include "settings/portable_settings_file.h"

namespace zarn::qtquick {
namespace {

// Set in the native store while the document on disk is older than the
// native values: a save could not replace it (over the cap, a failed write).
const QString kPortableDocumentUnwritten = QStringLiteral("settings/portableDocumentUnwritten");

}  // namespace

// Keeps the portable settings file and the live settings in step in both directions. Saves build
// one document and write it either at once or on the background lane, with a shared generation
// counter letting the newest save win and a mutex keeping writes apart. A remembered modification
// time lets the poll tell a foreign change from the program's own write. The marker handled here
// survives restarts: it is set when a save fails and removed, if present, when one succeeds.
void ZarnQtQuickOperatorState::notePortableDocumentWritten(bool written) {
  QSettings store;
  if (!written) {
    store.setValue(kPortableDocumentUnwritten, true);
  } else if (store.contains(kPortableDocumentUnwritten)) {
    store.remove(kPortableDocumentUnwritten);
  }
}

bool ZarnQtQuickOperatorState::portableDocumentIsStale() const {
  return QSettings().value(kPortableDocumentUnwritten, false).toBool();
}

QString ZarnQtQuickOperatorState::portableSettingsFilePath() const { return portableSettingsPath(); }

// A file that cannot be read returns false before anything is applied. On success the modification
// time is stored, so the next poll does not take the same file for a new change.
bool ZarnQtQuickOperatorState::loadPortableSettings() {
  const QString path = portableSettingsPath();
  const std::optional<QJsonObject> root = readPortableSettingsFile(path);
  if (!root) return false;
  applyPortableSettingsSections(readPortableSettingsSections(*root), *root, QString::fromLatin1(kPortablePlatformKey));
  portableSettingsModifiedMs_ = portableSettingsModifiedMs(path);
  return true;
}

// The result depends on the mode: true from a synchronous save means the file was written, true
// from a queued one only that the write was handed over.
bool ZarnQtQuickOperatorState::savePortableSettings(bool synchronous, const QSettings* store) {
  const QJsonObject document = buildPortableSettingsDocument(store);
  const QByteArray text = QJsonDocument(document).toJson(QJsonDocument::Indented);
  if (text.isEmpty()) return false;
  // The limit applies to the indented text in bytes. The size shown rounds up, so 1,048,577 bytes
  // reads as 1025 KiB, not as a figure equal to the limit.
  if (text.size() > kPortableSettingsMaxBytes) {
    notePortableDocumentWritten(false);
    // Large playlists can outgrow the cap; a silent refusal would leave the
    // file stale and fail every forced save without a word.
    status_ = QStringLiteral("Settings file not saved: %1 KiB is over the 1024 KiB limit")
                  .arg((text.size() + 1023) / 1024);
    writeSessionTraceEvent(QStringLiteral("settings.portableTooLarge"),
                           {{QStringLiteral("bytes"), static_cast<qint64>(text.size())}});
    emit changed();
    return false;
  }
  const QString path = portableSettingsPath();
  // fetch_add returns the old value, so a counter at 4 becomes 5 and this save owns 5. Synchronous
  // saves advance it too, which cancels older queued writes that have not started.
  const quint64 generation = portableSaveGeneration_->fetch_add(1) + 1;

  if (synchronous) {
    // The callback of an overtaken job returns before clearing this flag, so it is cleared here;
    // left set, it would stop polling.
    portableSaveInFlight_ = false;
    QVariantMap result;
    {
      const QMutexLocker locker(&portableSettingsFileMutex());
      result = writePortableSettingsFile(path, document);
    }
    const bool ok = result.value(QStringLiteral("ok")).toBool();
    if (ok) portableSettingsModifiedMs_ = result.value(QStringLiteral("modified"), -1).toLongLong();
    notePortableDocumentWritten(ok);
    return ok;
  }

  // A queued write needs the work queue, which takes nothing once closed.
  if (shuttingDown_.load()) return false;
  portableSaveInFlight_ = true;
  // The job holds its own reference to the counter and so can check it without touching the
  // operator state.
  const std::shared_ptr<std::atomic<quint64>> counter = portableSaveGeneration_;
  runMediaCheck(
      [path, document, counter, generation] {
        // The lock comes before the generation check: a job that waited behind a newer save then
        // sees the new number and does not write old content over it.
        const QMutexLocker locker(&portableSettingsFileMutex());
        // A newer save supersedes this one: only the latest writes.
        if (counter->load() != generation) return QVariantMap{{QStringLiteral("cancelled"), true}};
        return writePortableSettingsFile(path, document);
      },
      [this, counter, generation](const QVariantMap& result) {
        // A newer save now owns the in-flight flag and the modification time, so this result must
        // leave both alone.
        if (counter->load() != generation) return;
        portableSaveInFlight_ = false;
        const bool ok = result.value(QStringLiteral("ok")).toBool();
        if (ok) portableSettingsModifiedMs_ = result.value(QStringLiteral("modified"), -1).toLongLong();
        if (!shuttingDown_.load()) notePortableDocumentWritten(ok);
      },
      ZarnMediaWorkQueue::Background);
  return true;
}

void ZarnQtQuickOperatorState::pollPortableSettings() {
  // While a save is running or about to run, the file's time may change through the program
  // itself, and reading it now could bring back older values.
  if (applyingPortableSettings_ || portableSaveInFlight_) return;
  if (settingsSaveTimer_ != nullptr && settingsSaveTimer_->isActive()) return;
  const QString path = portableSettingsPath();
  const QFileInfo info(path);
  // exists() follows links, so a link with a missing target looks absent; the second test keeps it
  // from being treated as a missing file.
  if (!info.exists() && !info.isSymLink()) {
    savePortableSettings(false);
    return;
  }
  const qint64 modified = portableSettingsModifiedMs(path);
  // Any difference counts, including an older time, as when a backup copy is put back.
  if (modified < 0 || modified == portableSettingsModifiedMs_) return;

  // Taken before the reload, which overwrites these members, so the steps below can act only on
  // what changed.
  const QString folderBefore = mediaFolder_;
  const int wordLimitBefore = commonSearchCacheWordLimit_;
  const bool remoteEnabledBefore = remoteQueueEnabled_;
  const int remotePortBefore = remoteQueuePort_;

  // Covers the reload and the save after it, so a poll arriving in between returns at once.
  applyingPortableSettings_ = true;
  const bool loaded = loadPortableSettings();
  if (loaded) saveSettings(false);
  applyingPortableSettings_ = false;

  if (!loaded) {
    status_ = QStringLiteral("Portable settings could not be reloaded");
    emit changed();
    return;
  }

  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(applicationFontSize_);
    QGuiApplication::setFont(font);
  }
  pushEqualizerToAudioProcessors();
  pushEffectsToAudioProcessors();
  refreshAudioOutputDevices();
  // A new port with the queue still enabled also ends in startRemoteQueue, without a stop call
  // here first.
  if (remoteQueueEnabled_ != remoteEnabledBefore || remoteQueuePort_ != remotePortBefore) {
    if (remoteQueueEnabled_) {
      startRemoteQueue();
    } else {
      stopRemoteQueue();
    }
  }
  refreshMediaLocationState();
  const bool folderChanged = mediaFolder_ != folderBefore;
  // After a change to another folder the operator is asked to rebuild instead; a cleared folder
  // still lets a new word limit rebuild the cache. The zero timer defers the work to the event
  // loop, where shutdown is checked again.
  if ((!folderChanged || mediaFolder_.isEmpty()) && commonSearchCacheWordLimit_ != wordLimitBefore)
    QTimer::singleShot(0, this, [this] {
      if (!shuttingDown_.load()) rebuildCommonSearchCache();
    });
  if (folderChanged)
    mediaIndexStatusText_ = QStringLiteral("Folders changed. Choose Rebuild Library to update the saved cache.");
  status_ = QStringLiteral("Portable settings reloaded");
  emit changed();
}

}  // namespace zarn::qtquick
