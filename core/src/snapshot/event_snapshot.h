// The event snapshot behind the C handle: copies of singers, queue and the
// current performance, and a shared reference to the context's cached copy
// of the history. Built whole before it is handed out and never changed
// afterwards, so readers on any thread need no lock.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "records/history_entry.h"
#include "records/queue_entry.h"
#include "records/singer.h"

struct zarn_core;

struct zarn_event_snapshot {
    const std::vector<zarn::core::Singer> singers;
    const std::vector<zarn::core::QueueEntry> queue;
    const std::optional<zarn::core::QueueEntry> current;
    const std::shared_ptr<const std::vector<zarn::core::HistoryEntry>> history;
};

namespace zarn::core {

// Under the context's lock: the history cache renewed when historyRevision
// has moved, then the snapshot. Throws when memory runs out.
std::unique_ptr<zarn_event_snapshot> captureEventSnapshot(zarn_core& core);

}  // namespace zarn::core
