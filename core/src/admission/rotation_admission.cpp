/*
 * Decides whether a whole rotation is consistent enough to be admitted. An event state copy is
 * reduced to small items holding ids and flags, with each song looked up on the way, and the items
 * then go to the library's state check in one call. Counts are tested before any list is built, so
 * oversized input costs neither memory nor lookups. Nothing here changes the state it judges; a
 * refusal by count or by the state check is recorded and answered with false.
 */
#include "admission/rotation_admission.h"

#include <cctype>

#include "boundary/boundary_rejection.h"

namespace zarn::core {
namespace {

bool visibleName(const std::string& name) noexcept {
    for (char c : name) {
        // std::isspace is undefined for negative values, which a plain char can hold for the bytes
        // of non-ASCII UTF-8 text.
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F && !std::isspace(byte)) return true;
    }
    return false;
}

void recordStateRejection(uint32_t reason, uint64_t offset, uint64_t length, uint64_t expected,
                          uint64_t actual) noexcept {
    recordBoundaryRejection(BoundaryTarget::CoreStateRecords, reason, offset, length, expected, actual);
}

}  // namespace

bool admitRotationCounts(uint64_t singers, uint64_t queueEntries, std::optional<uint64_t> historyEntries) noexcept {
    struct Count {
        uint64_t value, limit;
    };
    // An absent history counts as 0 and so passes.
    const Count counts[] = {{singers, kSingerLimit},
                            {queueEntries, kQueueLimit},
                            {historyEntries.value_or(0), kHistoryLimit}};
    for (const Count& count : counts) {
        // A count equal to its limit passes. 10,001 singers are recorded with 10,000 as expected
        // and 10,001 as actual.
        if (count.value > count.limit) {
            recordStateRejection(ZARN_REASON_COUNT_LIMIT, 0, count.value, count.limit, count.value);
            return false;
        }
    }
    return true;
}

zarn_state_singer_item singerItem(const Singer& singer) noexcept {
    return zarn_state_singer_item{singer.id, visibleName(singer.name) ? 1 : 0};
}

zarn_state_performance_item performanceItem(const QueueEntry& entry, bool found) noexcept {
    return zarn_state_performance_item{entry.id, entry.singerId, found ? 1 : 0, 0};
}

zarn_state_history_item historyItem(const HistoryEntry& entry, bool found) noexcept {
    return zarn_state_history_item{entry.id, entry.singerId, found ? 1 : 0, 0, entry.playedAt};
}

bool admitRotationItems(const RotationItems& items) {
    const uint64_t historyCount = items.history ? items.history->size() : 0;
    // Repeated here because callers can come with ready-made items, and the sizes below rely on
    // it.
    if (!admitRotationCounts(items.singers.size(), items.queue.size(),
                             items.history ? std::optional<uint64_t>(historyCount) : std::nullopt))
        return false;
    std::vector<zarn_state_performance_item> performances;
    performances.reserve(items.queue.size() + 1);
    performances.assign(items.queue.begin(), items.queue.end());
    // The current performance goes last, after the queue; the first parameter below tells the
    // check that it is there.
    if (items.current) performances.push_back(*items.current);
    const uint64_t total = items.singers.size() + performances.size() + historyCount;
    // One zeroed integer for each record: 3 singers, 5 queue entries, a current performance and 4
    // history entries make 13.
    std::vector<int32_t> scratch(total, 0);
    // Without history the second flag is set and the next history id is passed as 1, so the value
    // left in `items` has no effect.
    zarn_state_check_parameters parameters{items.current ? 1u : 0u,
                                           items.history ? 0u : 1u,
                                           items.nextSingerId,
                                           items.nextQueueEntryId,
                                           items.history ? items.nextHistoryEntryId : 1,
                                           static_cast<uint32_t>(items.playbackState),
                                           items.musicVolume};
    AdmissionResult result = zarn_lib_state_records_check(
        items.singers.data(), items.singers.size(), performances.data(), performances.size(),
        items.history ? items.history->data() : nullptr, historyCount, &parameters, scratch.data(), scratch.size());
    if (result.reason != ZARN_REASON_ACCEPTED) {
        recordStateRejection(result.reason, result.offset, total, result.expected, result.actual);
        return false;
    }
    return true;
}

bool songMatchesLibrary(const LibraryState& library, const Song& song) noexcept {
    const Song* byId = library.findSongById(song.id);
    // An id match alone is not enough: if the library's song 7 has another path, the lookup by
    // path decides.
    if (byId != nullptr && byId->path == song.path) return true;
    return library.findSongByPath(song.path) != nullptr;
}

// `songFound` runs at least once for each queue, current and history entry, so its cost grows with
// the size of the state.
bool admitEventState(const EventStateCopy& copy, const std::function<bool(const Song&)>& songFound) {
    if (!admitRotationCounts(copy.singers.size(), copy.queue.size(), copy.history.size())) return false;
    RotationItems items;
    items.singers.reserve(copy.singers.size());
    for (const Singer& singer : copy.singers) items.singers.push_back(singerItem(singer));
    items.queue.reserve(copy.queue.size());
    for (const QueueEntry& entry : copy.queue) items.queue.push_back(performanceItem(entry, songFound(entry.song)));
    if (copy.current) items.current = performanceItem(*copy.current, songFound(copy.current->song));
    std::vector<zarn_state_history_item> history;
    history.reserve(copy.history.size());
    for (const HistoryEntry& entry : copy.history) {
        // A played song that is gone from the library still passes if its record has a path and a
        // title. Queue entries get no such allowance.
        bool found = songFound(entry.song) || (!entry.song.path.empty() && !entry.song.title.empty());
        history.push_back(historyItem(entry, found));
    }
    // Set even when the list is empty, since a present history is what turns the history checks
    // on.
    items.history = std::move(history);
    items.nextSingerId = copy.nextSingerId;
    items.nextQueueEntryId = copy.nextQueueEntryId;
    items.nextHistoryEntryId = copy.nextHistoryEntryId;
    items.playbackState = copy.playbackState;
    items.musicVolume = copy.musicVolume;
    return admitRotationItems(items);
}

bool admitEventState(const EventStateCopy& copy, const LibraryState& library) {
    // Capturing by reference is enough, as the function is used only during this call.
    return admitEventState(copy, [&](const Song& song) { return songMatchesLibrary(library, song); });
}

}  // namespace zarn::core
