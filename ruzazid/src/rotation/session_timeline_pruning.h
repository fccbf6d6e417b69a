// Dropping timeline entries whose core step is gone: only cart edits, which
// need nothing from the core, survive.
#pragma once

#include "rotation/session_timeline_entry.h"

namespace zarn::qtquick {

// Removes every entry that is not a cart edit, keeping the others in order.
// Answers how many were removed.
qsizetype pruneTimelineEntries(SessionTimelineList& entries);

// Removes the entries that are not cart edits from the front of the undo
// list up to and including its oldest core step; later entries stay. False
// (nothing removed) when the list holds no core step.
bool trimTimelineToOldestCoreStep(SessionTimelineList& undoEntries);

}  // namespace zarn::qtquick
