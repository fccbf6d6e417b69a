// The Sessions window's list of saved sessions: re-listed from disk on the
// Background lane, emptied while the listing runs, and filled only by the
// completion of the latest request.
#include "recovery/event_recovery_paths.h"
#include "recovery/session_record_catalog.h"
#include "state/zarn_qt_quick_operator_state.h"

namespace zarn::qtquick {

void ZarnQtQuickOperatorState::refreshRecoveryArchives() {
  recoveryArchiveRows_.clear();
  recoveryArchivePaths_.clear();
  const qint32 generation = ++recoveryArchiveGeneration_;
  const recovery::EventRecoveryPaths paths = recoveryPaths();
  runMediaCheck([paths] { return recovery::listRecoveryArchives(paths); },
                [this, generation](const QVariantMap& result) { applyRecoveryArchiveList(generation, result); },
                ZarnMediaWorkQueue::Background);
}

void ZarnQtQuickOperatorState::applyRecoveryArchiveList(qint32 generation, const QVariantMap& result) {
  if (generation != recoveryArchiveGeneration_) return;
  const QVariantList rows = result.value(QStringLiteral("rows")).toList();
  const QStringList paths = result.value(QStringLiteral("paths")).toStringList();
  // The two lists are read by position together: a refused listing leaves both empty.
  if (rows.size() == paths.size()) {
    recoveryArchiveRows_ = rows;
    recoveryArchivePaths_ = paths;
  }
  rebuildRecoverySessionRows();
  emit changed();
}

}  // namespace zarn::qtquick
