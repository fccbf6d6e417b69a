// Admission of a whole rotation (singers, queue, current performance and,
// optionally, history) before it replaces the live one: the counts first,
// then the consistency check of the state records. A refusal is recorded as
// target CoreStateRecords in the thread's rejection scope and answered false.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "records/event_state_copy.h"
#include "records/library_state.h"
#include "zarn/state.h"

namespace zarn::core {

struct RotationItems {
    std::vector<zarn_state_singer_item> singers;
    std::vector<zarn_state_performance_item> queue;      // queue entries, in queue order
    std::optional<zarn_state_performance_item> current;  // the current performance
    std::optional<std::vector<zarn_state_history_item>> history;  // absent: no history checks
    int32_t nextSingerId = 1;
    int32_t nextQueueEntryId = 1;
    int32_t nextHistoryEntryId = 1;
    int32_t playbackState = 0;
    double musicVolume = 0.85;
};

// At most 10,000 singers, 100,000 queue entries and, when given, 100,000
// history entries; the first count above its limit is recorded (reason 9).
bool admitRotationCounts(uint64_t singers, uint64_t queueEntries, std::optional<uint64_t> historyEntries) noexcept;

bool admitRotationItems(const RotationItems& items);

// The items of one record. A singer's name is visible when it holds a byte
// that is not a control byte, DEL or white space.
zarn_state_singer_item singerItem(const Singer& singer) noexcept;
zarn_state_performance_item performanceItem(const QueueEntry& entry, bool found) noexcept;
zarn_state_history_item historyItem(const HistoryEntry& entry, bool found) noexcept;

// Whether a library song has the song's id and path, or its path.
bool songMatchesLibrary(const LibraryState& library, const Song& song) noexcept;

// The rotation admission of an event state copy, history checks on. Queue
// and current entries count as found when `songFound` accepts their song;
// history entries also when their song has a path and a title.
bool admitEventState(const EventStateCopy& copy, const std::function<bool(const Song&)>& songFound);
bool admitEventState(const EventStateCopy& copy, const LibraryState& library);

}  // namespace zarn::core
