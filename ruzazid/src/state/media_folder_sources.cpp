// The operator's media folder sources: the ordered list, the active ones a
// rebuild scans and the primary folder, and the background check that says
// whether the primary folder is reachable and keeps the watcher on the
// active folders. A change of the sources never rebuilds by itself.
#include <QFileInfo>
#include <QFileSystemWatcher>

#include "library/media_folder_sources.h"
#include "state/zarn_qt_quick_operator_state.h"

namespace zarn::qtquick {
namespace {

const QString kChooseFolder = QStringLiteral("Choose an existing media folder");
const QString kFoldersChanged = QStringLiteral("Folders changed. Choose Rebuild Library to update the saved cache.");

// Picks the primary folder's replacement: the first active folder, else the first source, else an
// empty string for no folder.
QString firstOr(const QStringList& first, const QStringList& second) {
  if (!first.isEmpty()) return first.first();
  if (!second.isEmpty()) return second.first();
  return {};
}

}  // namespace

QVariantList ZarnQtQuickOperatorState::mediaFolderSources() const {
  return buildMediaFolderSourceRows(mediaFolders_, activeMediaFolders_, mediaFolder_);
}

int ZarnQtQuickOperatorState::activeMediaFolderSourceCount() const {
  return countNormalizedMediaFolders(activeMediaFolders_);
}

void ZarnQtQuickOperatorState::addMediaFolderSource(const QString& folderPath) {
  const QString path = normalizeMediaFolderPath(folderPath);
  if (path.isEmpty()) {
    status_ = kChooseFolder;
    showToast(kChooseFolder);
    emit changed();
    return;
  }
  if (!mediaFolders_.contains(path, Qt::CaseSensitive)) mediaFolders_.append(path);
  if (!activeMediaFolders_.contains(path, Qt::CaseSensitive)) activeMediaFolders_.append(path);
  // The list cannot be empty here because the path was just appended or was already in it. A new
  // folder becomes primary only when no other was active before it.
  mediaFolder_ = activeMediaFolders_.first();
  saveSettings(false);
  refreshMediaLocationState();
  emit changed();
  status_ = kFoldersChanged;
  emit changed();
}

// Replaces a source in its place in the list. Nothing happens while an index run is under way, and
// a path that another source already has is refused, which keeps the list free of duplicates.
void ZarnQtQuickOperatorState::updateMediaFolderSource(int index, const QString& folderPath) {
  if (index < 0 || index >= mediaFolders_.size() || mediaIndexing_) return;
  const QString path = normalizeMediaFolderPath(folderPath);
  if (path.isEmpty()) {
    status_ = kChooseFolder;
    showToast(kChooseFolder);
    emit changed();
    return;
  }
  const QString old = mediaFolders_.at(index);
  if (path == old) return;
  if (mediaFolders_.contains(path, Qt::CaseSensitive)) {
    status_ = QStringLiteral("Media source already exists");
    showToast(status_);
    emit changed();
    return;
  }
  // Has to be read before the old path is taken out of the active list below.
  const bool wasActive = activeMediaFolders_.contains(old, Qt::CaseSensitive);
  mediaFolders_[index] = path;
  activeMediaFolders_.removeAll(old);
  // The new path joins the end of the active list: replacing A by C in active A, B gives B, C. If
  // A was primary, C becomes primary all the same.
  if (wasActive) activeMediaFolders_.append(path);
  if (mediaFolder_ == old) mediaFolder_ = wasActive ? path : firstOr(activeMediaFolders_, {});
  saveSettings(false);
  refreshMediaLocationState();
  emit changed();
  status_ = kFoldersChanged;
  emit changed();
}

void ZarnQtQuickOperatorState::removeMediaFolderSource(int index) {
  if (index < 0 || index >= mediaFolders_.size() || mediaIndexing_) return;
  const QString removed = mediaFolders_.takeAt(index);
  activeMediaFolders_.removeAll(removed);
  // A folder that was not primary can go without changing the primary one. Otherwise an active
  // folder is preferred, and an inactive source is taken only when none is active.
  if (mediaFolder_ == removed) mediaFolder_ = firstOr(activeMediaFolders_, mediaFolders_);
  saveSettings(false);
  refreshMediaLocationState();
  emit changed();
}

void ZarnQtQuickOperatorState::setMediaFolderSourceActive(int index, bool active) {
  if (index < 0 || index >= mediaFolders_.size() || mediaIndexing_) return;
  const QString path = mediaFolders_.at(index);
  if (active) {
    if (!activeMediaFolders_.contains(path, Qt::CaseSensitive)) activeMediaFolders_.append(path);
  } else {
    activeMediaFolders_.removeAll(path);
  }
  // With A and B active, switching A off makes B primary. Switching B off as well makes the first
  // source primary although it is inactive.
  mediaFolder_ = firstOr(activeMediaFolders_, mediaFolders_);
  saveSettings(false);
  refreshMediaLocationState();
  emit changed();
  status_ = kFoldersChanged;
  emit changed();
}

void ZarnQtQuickOperatorState::scanMediaFolder(const QString& folderPath) {
  const QString path = normalizeMediaFolderPath(folderPath);
  // An empty path or a folder already active needs no change of the sources.
  // startMediaIndexRebuild then scans all active folders, and the given one only if there are
  // none.
  if (path.isEmpty() || (mediaFolders_.contains(path, Qt::CaseSensitive) &&
                         activeMediaFolders_.contains(path, Qt::CaseSensitive))) {
    startMediaIndexRebuild(path);
    return;
  }
  // Must come before the rebuild, which reads activeMediaFolders_ and would otherwise miss the new
  // folder.
  addMediaFolderSource(path);
  startIndexRebuild(normalizeMediaFolderPaths(activeMediaFolders_), false, true);
}

void ZarnQtQuickOperatorState::refreshMediaLocationState() {
  // One check at a time. A call made during a check is dropped without loss, because
  // finishMediaLocationCheck compares the folder and asks again if it has changed.
  if (shuttingDown_.load() || mediaLocationCheckPending_) return;
  mediaLocationCheckPending_ = true;
  // The job works on this copy, and the same copy goes to the completion to tell whether the
  // answer still fits.
  const QString folder = mediaFolder_.trimmed();
  runMediaCheck(
      [folder] {
        return QVariantMap{{QStringLiteral("available"), !folder.isEmpty() && QFileInfo(folder).isDir()}};
      },
      [this, folder](const QVariantMap& answer) { finishMediaLocationCheck(folder, answer); },
      ZarnMediaWorkQueue::Background);
}

void ZarnQtQuickOperatorState::finishMediaLocationCheck(const QString& folder, const QVariantMap& answer) {
  // Cleared first, because the repeat below would otherwise return at once and no later check
  // could start.
  mediaLocationCheckPending_ = false;
  // The primary folder changed meanwhile: this answer is stale.
  if (mediaFolder_.trimmed() != folder) {
    refreshMediaLocationState();
    return;
  }
  const bool available = answer.value(QStringLiteral("available")).toBool();
  const QString text = mediaFolderAttentionTextFor(folder, available);

  // Comes before the early return: the active folders can change while availability and text stay
  // the same, and the watcher still has to follow them.
  if (mediaFolderWatcher_ != nullptr) watchMediaFolders(folder, available);
  if (mediaFolderAvailable_ == available && mediaFolderAttentionText_ == text) return;
  mediaFolderAvailable_ = available;
  mediaFolderAttentionText_ = text;
  refreshDiagnosticsRows();
  emit changed();
}

// Changes only the difference between wanted and watched folders. With A, B watched and B, C
// wanted, A is removed, C is added and the watch on B goes on without a gap.
void ZarnQtQuickOperatorState::watchMediaFolders(const QString& folder, bool available) {
  const QStringList wanted = watchedMediaFolderPaths(folder, activeMediaFolders_, available);
  const QStringList watched = mediaFolderWatcher_->directories();
  QStringList stale;
  for (const QString& path : watched) {
    if (!wanted.contains(path, Qt::CaseSensitive)) stale.append(path);
  }
  if (!stale.isEmpty()) mediaFolderWatcher_->removePaths(stale);
  QStringList fresh;
  for (const QString& path : wanted) {
    if (!watched.contains(path, Qt::CaseSensitive)) fresh.append(path);
  }
  // A refused watch (a network mount, the watch limit) is covered by the
  // 5000 ms check.
  if (!fresh.isEmpty()) mediaFolderWatcher_->addPaths(fresh);
}

}  // namespace zarn::qtquick
