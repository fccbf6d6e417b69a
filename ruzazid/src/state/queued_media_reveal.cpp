// Opening queued songs' media (or the folder that should hold them) on the
// desktop, so the operator can inspect or fix a file.
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/rotation.h"

namespace zarn::qtquick {
namespace {

// The file when it exists, else the folder that would hold it.
QString revealTarget(const QString& mediaPath) {
  // An empty path gives an empty target, which both callers take as nothing to open.
  if (mediaPath.isEmpty()) return {};
  const QFileInfo file(mediaPath);
  if (file.exists()) return file.absoluteFilePath();
  // For a missing /songs/a.mp3 this gives /songs. The folder itself isn't checked for existence.
  return file.absolutePath();
}

}  // namespace

void ZarnQtQuickOperatorState::revealQueueEntry(int index) {
  if (core() == nullptr || index < 0 || index >= zarn_core_queue_count(core())) return;
  const QString target = revealTarget(QString::fromUtf8(zarn_core_queue_entry_path(core(), index)));
  if (!target.isEmpty()) QDesktopServices::openUrl(QUrl::fromLocalFile(target));
  status_ = tr("Opened queued media location");
  emit changed();
}

void ZarnQtQuickOperatorState::revealQueueEntries(const QVariantList& queueIds) {
  // A negative id stands for the loaded song, which is opened by its current path and not looked
  // up in the queue.
  bool loadedMeant = false;
  for (const QVariant& value : queueIds)
    if (value.toDouble() < 0) loadedMeant = true;
  const QList<int> ids = orderedQueueIds(queueIds);
  if (ids.isEmpty() && (!loadedMeant || currentPath_.isEmpty())) return;
  QSet<QString> opened;
  const auto open = [&opened](const QString& target) {
    // Each target opens once. Two missing files from the same folder both resolve to that folder,
    // so it opens a single time and counts as one in the status.
    if (target.isEmpty() || opened.contains(target)) return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(target));
    opened.insert(target);
  };
  if (loadedMeant && !currentPath_.isEmpty()) open(revealTarget(currentPath_));
  if (!ids.isEmpty()) {
    const QSet<int> wanted(ids.cbegin(), ids.cend());
    const int count = zarn_core_queue_count(core());
    // Walking the queue opens the files in queue order, whatever order the ids came in, and passes
    // over ids that are no longer queued.
    for (int n = 0; n < count; ++n)
      if (wanted.contains(zarn_core_queue_entry_id(core(), n)))
        open(revealTarget(QString::fromUtf8(zarn_core_queue_entry_path(core(), n))));
  }
  // With nothing opened, the earlier status stays as it was.
  if (opened.isEmpty()) return;
  status_ = opened.size() == 1 ? tr("Opened queued media location")
                               : tr("Opened %1 queued media locations").arg(opened.size());
  emit changed();
}

}  // namespace zarn::qtquick
