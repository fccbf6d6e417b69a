// A working copy of the event part of LibraryState. Library replacement
// reconciles it with the new song list and installs it whole, so a refused
// replacement only discards the copy.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "records/history_entry.h"
#include "records/queue_entry.h"
#include "records/singer.h"

namespace zarn::core {

struct EventStateCopy {
    int32_t nextSingerId = 1;
    int32_t nextQueueEntryId = 1;
    int32_t nextHistoryEntryId = 1;
    std::vector<Singer> singers;
    std::vector<QueueEntry> queue;
    std::optional<QueueEntry> current;
    std::vector<HistoryEntry> history;
    int32_t playbackState = 0;
    double musicVolume = 0.85;
};

}  // namespace zarn::core
