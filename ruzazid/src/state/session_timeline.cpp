// The Session Timeline: the operator's undo and redo. Every local entry that
// changed the core owns exactly one step of the core's operator history;
// what the core does not keep (selection, singer states, times) travels in
// the entry's snapshots. When the two histories disagree in a way that
// cannot be explained, both are dropped rather than undo the wrong step.

#include <algorithm>
#include <vector>

#include "rotation/session_timeline_pruning.h"
#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/core.h"
#include "zarn/history.h"
#include "zarn/operations.h"
#include "zarn/rotation.h"

namespace zarn::qtquick {
namespace {

qint32 coreStepCount(const SessionTimelineList& entries) {
  return static_cast<qint32>(
      std::count_if(entries.cbegin(), entries.cend(), [](const SessionTimelineEntry& e) { return e.coreStep; }));
}

bool changesLocalState(const RotationSnapshot& before, const RotationSnapshot& after) {
  return before.selectedId != after.selectedId || before.singerStates != after.singerStates;
}

}  // namespace

bool ZarnQtQuickOperatorState::reconcileSessionTimeline() {
  if (core() == nullptr) return false;
  const qint32 undoSteps = zarn_core_undo_count(core());
  const qint32 redoSteps = zarn_core_redo_count(core());
  const qint32 localUndo = coreStepCount(undoEntries_);
  const qint32 localRedo = coreStepCount(redoEntries_);
  if (undoSteps < localUndo || redoSteps < localRedo) return false;
  coreUndoSurplus_ = undoSteps - localUndo;
  coreRedoSurplus_ = redoSteps - localRedo;
  coreUndoFloor_ = std::min(coreUndoFloor_, coreUndoSurplus_);
  coreRedoFloor_ = std::min(coreRedoFloor_, coreRedoSurplus_);
  return true;
}

bool ZarnQtQuickOperatorState::beginTimelineActionOrReport() {
  if (beginTimelineAction()) return true;
  status_ = tr("Session Timeline History is unavailable");
  emit changed();
  return false;
}

bool ZarnQtQuickOperatorState::beginTimelineAction() {
  if (core() == nullptr || timelineActionOpen_) return false;
  if (!reconcileSessionTimeline()) resetSessionTimeline();
  actionBaseUndoCount_ = zarn_core_undo_count(core());
  actionBaseRedoCount_ = zarn_core_redo_count(core());
  actionBeforeSnapshot_ = captureRotationSnapshot();
  // Opening may empty a core history that an outside change made stale.
  if (zarn_core_begin_operator_transaction(core()) != 1 || zarn_core_undo_count(core()) != actionBaseUndoCount_ ||
      zarn_core_redo_count(core()) != actionBaseRedoCount_) {
    resetSessionTimeline();
    return false;
  }
  timelineActionOpen_ = true;
  return true;
}

bool ZarnQtQuickOperatorState::commitTimelineAction(const QString& label) {
  if (core() == nullptr || !timelineActionOpen_) return false;
  const int committed = zarn_core_commit_operator_transaction(core());
  RotationSnapshot after = captureRotationSnapshot();
  timelineActionOpen_ = false;
  if (committed < 0) {
    resetSessionTimeline();
    return false;
  }
  if (committed == 0 && !changesLocalState(actionBeforeSnapshot_, after)) return false;
  SessionTimelineEntry entry;
  entry.label = label;
  entry.coreStep = committed == 1;
  entry.before = actionBeforeSnapshot_;
  entry.after = std::move(after);
  if (!appendTimelineEntry(std::move(entry))) {
    resetSessionTimeline();
    return false;
  }
  return true;
}

void ZarnQtQuickOperatorState::cancelTimelineAction() {
  if (core() != nullptr && zarn_core_operator_transaction_open(core()) != 0)
    zarn_core_cancel_operator_transaction(core());
  timelineActionOpen_ = false;
}

void ZarnQtQuickOperatorState::resetSessionTimeline() {
  if (core() != nullptr) {
    if (zarn_core_operator_transaction_open(core()) != 0) zarn_core_cancel_operator_transaction(core());
    zarn_core_clear_operator_history(core());
  }
  pruneTimelineEntries(undoEntries_);
  pruneTimelineEntries(redoEntries_);
  coreUndoSurplus_ = 0;
  coreRedoSurplus_ = 0;
  coreUndoFloor_ = 0;
  coreRedoFloor_ = 0;
  timelineActionOpen_ = false;
}

bool ZarnQtQuickOperatorState::appendTimelineEntry(SessionTimelineEntry entry) {
  const qint32 undoSteps = core() != nullptr ? zarn_core_undo_count(core()) : 0;
  const qint32 redoSteps = core() != nullptr ? zarn_core_redo_count(core()) : 0;
  if (entry.coreStep) {
    const qint32 base = actionBaseUndoCount_;
    if (redoSteps != 0 || undoSteps < 1 || undoSteps > base + 1) return false;
    // The core drops its oldest steps to stay within its capacity; the
    // entries that stood for them go too, unless nobody stood for them.
    const qint32 dropped = undoSteps <= base ? base - undoSteps + 1 : 0;
    const qint32 lost = std::max(0, dropped - coreUndoSurplus_);
    coreUndoFloor_ = std::max(0, coreUndoFloor_ - dropped);
    for (qint32 n = 0; n < lost; ++n)
      if (!trimTimelineToOldestCoreStep(undoEntries_)) break;
  } else if (!entry.cartEdit) {
    if (undoSteps != actionBaseUndoCount_ || redoSteps != actionBaseRedoCount_) return false;
  } else {
    // The core keeps the redo steps of the entries dropped here; they stay
    // under every later redo entry.
    coreRedoFloor_ += coreStepCount(redoEntries_);
  }
  redoEntries_.clear();
  undoEntries_.append(std::move(entry));
  const qsizetype capacity = std::max(1, kSessionTimelineCapacity);
  while (undoEntries_.size() + redoEntries_.size() > capacity) {
    if (!undoEntries_.isEmpty()) {
      if (undoEntries_.constFirst().coreStep) ++coreUndoFloor_;
      undoEntries_.removeFirst();
    } else {
      redoEntries_.removeFirst();
    }
  }
  return reconcileSessionTimeline();
}

RotationSnapshot ZarnQtQuickOperatorState::captureRotationSnapshot() const {
  RotationSnapshot snapshot;
  if (core() != nullptr && selectedSingerIndex_ >= 0 && selectedSingerIndex_ < zarn_core_singer_count(core()))
    snapshot.selectedId = zarn_core_singer_id(core(), selectedSingerIndex_);
  snapshot.singerStates = singerStates_;
  snapshot.enteredRotationTimes = enteredRotationTimes_;
  snapshot.queuedAtTimes = queuedAtTimes_;
  return snapshot;
}

void ZarnQtQuickOperatorState::restoreRotationSnapshot(const RotationSnapshot& snapshot) {
  if (core() == nullptr) return;
  int index = -1;
  const int count = zarn_core_singer_count(core());
  std::vector<int> ids;
  ids.reserve(static_cast<size_t>(std::max(count, 0)));
  int largest = 0;
  for (int n = 0; n < count; ++n) {
    const int id = zarn_core_singer_id(core(), n);
    if (id < 1) continue;  // the list shrank meanwhile
    ids.push_back(id);
    largest = std::max(largest, id);
    if (id == snapshot.selectedId && index < 0) index = n;
  }
  // The core hands ids out in order, so they are usually dense: a table by
  // id then answers "still there" at the price of a few bits per singer.
  std::vector<bool> present;
  const bool dense = static_cast<size_t>(largest) <= 8 * ids.size() + 1024;
  if (dense) {
    present.assign(static_cast<size_t>(largest) + 1, false);
    for (const int id : ids) present[static_cast<size_t>(id)] = true;
  } else {
    std::sort(ids.begin(), ids.end());
  }
  const auto there = [&](int id) {
    if (dense) return id > 0 && id <= largest && present[static_cast<size_t>(id)];
    return std::binary_search(ids.cbegin(), ids.cend(), id);
  };
  // Usually every singer the states name is still there: the snapshot's
  // table is then taken as it is, shared rather than copied.
  const auto gone = std::find_if(snapshot.singerStates.keyBegin(), snapshot.singerStates.keyEnd(),
                                 [&there](int id) { return !there(id); });
  if (gone == snapshot.singerStates.keyEnd()) {
    singerStates_ = snapshot.singerStates;
  } else {
    QMap<int, QString> states;
    for (auto it = snapshot.singerStates.cbegin(); it != snapshot.singerStates.cend(); ++it)
      if (there(it.key())) states.insert(states.cend(), it.key(), it.value());
    singerStates_ = std::move(states);
  }
  enteredRotationTimes_ = snapshot.enteredRotationTimes;
  queuedAtTimes_ = snapshot.queuedAtTimes;
  if (index < 0 && snapshot.selectedId != 0 && !ids.empty()) index = 0;
  selectedSingerIndex_ = index;
}

void ZarnQtQuickOperatorState::recordCartEdit(const QString& description, const SoundboardEditState& before,
                                              const SoundboardEditState& after) {
  if (core() == nullptr || shuttingDown_.load()) return;
  if (!reconcileSessionTimeline()) resetSessionTimeline();
  SessionTimelineEntry entry;
  entry.label = description;
  entry.cartEdit = SoundboardEditPair{before, after};
  entry.cartSerial = soundboardController_.editSerial();
  appendTimelineEntry(std::move(entry));
  refreshCoreCounters();
}

int ZarnQtQuickOperatorState::runRecordedCoreOperation(const QString& operation) {
  if (core() == nullptr) return 0;
  const QByteArray name = operation.toUtf8();
  // Operations never return with an action open; should one be, the core
  // refuses the named operation's own transaction and nothing is recorded.
  if (timelineActionOpen_) return zarn_core_api_execute(core(), name.constData());
  if (!reconcileSessionTimeline()) resetSessionTimeline();
  const qint32 undoBefore = zarn_core_undo_count(core());
  const qint32 redoBefore = zarn_core_redo_count(core());
  const quint64 rotationBefore = zarn_core_rotation_revision(core());
  const quint64 queueBefore = zarn_core_queue_revision(core());
  RotationSnapshot before = captureRotationSnapshot();
  const int answer = zarn_core_api_execute(core(), name.constData());
  const qint32 undoAfter = zarn_core_undo_count(core());
  const qint32 redoAfter = zarn_core_redo_count(core());
  const bool untouched =
    zarn_core_rotation_revision(core()) == rotationBefore && zarn_core_queue_revision(core()) == queueBefore;

  bool step = false;
  if (undoAfter == undoBefore + 1 && redoAfter == 0) {
    step = true;
  } else if (undoAfter == undoBefore && redoAfter == redoBefore &&
             (redoBefore > 0 || untouched || undoBefore < kSessionTimelineCapacity)) {
    // No step: a step empties the redo stack, needs a change, and below
    // the capacity raises the undo count.
    step = false;
  } else if (undoAfter == undoBefore && undoAfter >= 1 && redoBefore > 0 && redoAfter == 0) {
    step = true;  // recorded at capacity: the oldest step made room
  } else {
    resetSessionTimeline();
    return answer;
  }
  if (!step) return answer;
  actionBaseUndoCount_ = undoBefore;
  actionBaseRedoCount_ = redoBefore;
  SessionTimelineEntry entry;
  entry.label = operation;
  entry.coreStep = true;
  entry.before = std::move(before);
  entry.after = captureRotationSnapshot();
  if (!appendTimelineEntry(std::move(entry))) resetSessionTimeline();
  return answer;
}

void ZarnQtQuickOperatorState::undo() { stepSessionTimeline(false); }

void ZarnQtQuickOperatorState::redo() { stepSessionTimeline(true); }

void ZarnQtQuickOperatorState::stepSessionTimeline(bool forward) {
  if (applyTimelineStep(forward)) publishTimelineStep();
}

bool ZarnQtQuickOperatorState::applyTimelineStep(bool forward) {
  writeSessionTraceEvent(forward ? QStringLiteral("operator.redo") : QStringLiteral("operator.undo"),
                         {{QStringLiteral("playback"), playbackStatus_},
                          {QStringLiteral("queue"), queueRows_.size()},
                          {QStringLiteral("selected"), selectedSingerIndex_}});
  if (shuttingDown_.load() || core() == nullptr) return false;
  SessionTimelineList& from = forward ? redoEntries_ : undoEntries_;
  SessionTimelineList& to = forward ? undoEntries_ : redoEntries_;
  if (from.isEmpty()) {
    status_ = forward ? tr("Nothing to redo") : tr("Nothing to undo");
    emit changed();
    return false;
  }
  const SessionTimelineEntry entry = from.constLast();
  // A core step that no entry explains and that is not known to lie under
  // every entry may be the one the core would take back now.
  const bool inStep = reconcileSessionTimeline();
  const bool unexplained = entry.coreStep && (forward ? coreRedoSurplus_ > coreRedoFloor_
                                                      : coreUndoSurplus_ > coreUndoFloor_);
  if (!inStep || unexplained) {
    resetSessionTimeline();
    status_ = tr("Session Timeline History was reset after a synchronization error");
    return true;
  }
  if (entry.cartEdit) {
    if (!restoreCartEdit(forward ? entry.cartEdit->after : entry.cartEdit->before))
      return false;
    from.removeLast();
    to.append(entry);
    status_ = (forward ? tr("Redid: %1") : tr("Undid: %1")).arg(entry.label);
    refreshCoreCounters();
    emit changed();
    return false;
  }
  if (!ensureEventChangeAllowed()) return false;
  if (entry.coreStep && (forward ? zarn_core_redo(core()) : zarn_core_undo(core())) == 0) {
    const bool stopped = playbackStatus_ == QLatin1String("stopped");
    if (forward) {
      status_ = (stopped ? tr("Could not redo %1; Session Timeline History was kept")
                         : tr("Stop playback before redoing %1")).arg(entry.label);
    } else {
      status_ = (stopped ? tr("Could not undo %1; Session Timeline History was kept")
                         : tr("Stop playback before undoing %1")).arg(entry.label);
    }
    emit changed();
    return false;
  }
  restoreRotationSnapshot(forward ? entry.after : entry.before);
  from.removeLast();
  to.append(entry);
  if (reconcileSessionTimeline()) {
    status_ = (forward ? tr("Redid: %1") : tr("Undid: %1")).arg(entry.label);
  } else {
    resetSessionTimeline();
    status_ = forward ? tr("Redo completed, but Session Timeline History was reset after a count conflict")
                      : tr("Undo completed, but Session Timeline History was reset after a count conflict");
  }
  saveSettings(false);
  return true;
}

void ZarnQtQuickOperatorState::publishTimelineStep() { refreshPublishedState(); }

}  // namespace zarn::qtquick
