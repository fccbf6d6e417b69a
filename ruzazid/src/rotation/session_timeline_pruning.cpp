/*
 * Drops timeline entries that hold no cart edit, either from the whole list or just from the front
 * stretch ending at the oldest core step. Both functions change the caller's list in place.
 */
#include "rotation/session_timeline_pruning.h"

#include <algorithm>

namespace zarn::qtquick {
namespace {

bool lacksCartEdit(const SessionTimelineEntry& entry) { return !entry.cartEdit.has_value(); }

}  // namespace

qsizetype pruneTimelineEntries(SessionTimelineList& entries) {
  const qsizetype before = entries.size();
  entries.removeIf(lacksCartEdit);
  return before - entries.size();
}

bool trimTimelineToOldestCoreStep(SessionTimelineList& undoEntries) {
  const auto oldest = std::find_if(undoEntries.cbegin(), undoEntries.cend(),
                                   [](const SessionTimelineEntry& entry) { return entry.coreStep; });
  if (oldest == undoEntries.cend()) return false;
  // For A, x, core, B, where A and B alone hold cart edits, stretch is 3, kept ends at 1 and
  // remove(1, 2) leaves A, B.
  const qsizetype stretch = std::distance(undoEntries.cbegin(), oldest) + 1;
  // Survivors of the stretch close up at its front, in their order.
  qsizetype kept = 0;
  for (qsizetype i = 0; i < stretch; ++i) {
    if (lacksCartEdit(undoEntries.at(i))) continue;
    if (kept != i) undoEntries[kept] = std::move(undoEntries[i]);
    ++kept;
  }
  undoEntries.remove(kept, stretch - kept);
  return true;
}

}  // namespace zarn::qtquick
