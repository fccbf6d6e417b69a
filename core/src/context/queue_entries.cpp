// C entries of the song queue.
#include "context/core_context.h"
#include "context/core_thread_state.h"
#include "context/entry_guard.h"
#include "zarn/rotation.h"

using namespace zarn::core;

namespace {

// The sign is tested before the cast, because -1 as size_t would be a huge position. With three
// entries, positions 0 to 2 give a pointer and 3 gives null. The pointer is good only while the
// lock is held and the queue is unchanged.
const QueueEntry* entryAt(const zarn_core& core, int32_t n) noexcept {
    if (n < 0 || static_cast<size_t>(n) >= core.library.queue.size()) return nullptr;
    return &core.library.queue[static_cast<size_t>(n)];
}

// Shared body of the numeric getters. It looks up position n and applies read to the entry under
// the same lock, so read never sees a null entry. A position outside the queue gives 0.
template <typename Read>
int32_t entryNumber(zarn_core* core, int32_t n, Read read) noexcept {
    return lockedEntry(core, int32_t{0}, [&](zarn_core& c) {
        const QueueEntry* entry = entryAt(c, n);
        return entry ? read(*entry) : 0;
    });
}

// Text counterpart of entryNumber. The chosen string is passed to returnText while the lock is
// still held, and a position outside the queue gives an empty string rather than null.
template <typename Read>
const char* entryText(zarn_core* core, int32_t n, Read read) noexcept {
    return lockedEntry(core, "", [&](zarn_core& c) {
        const QueueEntry* entry = entryAt(c, n);
        return entry ? returnText(read(*entry)) : "";
    });
}

}  // namespace

extern "C" {

int32_t zarn_core_enqueue_for_singer(zarn_core* core, int32_t song_id, int32_t singer_id) noexcept {
    return lockedEntry(core, int32_t{0}, [&](zarn_core& c) { return c.library.enqueueForSinger(song_id, singer_id); });
}

int zarn_core_remove_queue_entry(zarn_core* core, int32_t entry_id) noexcept {
    return lockedEntry(core, 0, [&](zarn_core& c) { return c.library.removeQueuedEntry(entry_id) ? 1 : 0; });
}

// The direction is passed on unchecked; what counts as a valid step is decided by the library, and
// a refusal comes back as 0.
int zarn_core_move_queue_entry(zarn_core* core, int32_t entry_id, int32_t direction) noexcept {
    return lockedEntry(core, 0, [&](zarn_core& c) { return c.library.moveQueuedEntry(entry_id, direction) ? 1 : 0; });
}

int zarn_core_move_queue_entry_to_top(zarn_core* core, int32_t entry_id) noexcept {
    return lockedEntry(core, 0, [&](zarn_core& c) { return c.library.moveQueuedEntryToTop(entry_id) ? 1 : 0; });
}

// All three ids go into a single library call, so the change of singer and the new place in the
// order are requested under one lock.
int zarn_core_move_queue_entry_to_singer_before(zarn_core* core, int32_t entry_id, int32_t target_singer_id,
                                                int32_t before_entry_id) noexcept {
    return lockedEntry(core, 0, [&](zarn_core& c) {
        return c.library.moveQueuedEntryToSingerBefore(entry_id, target_singer_id, before_entry_id) ? 1 : 0;
    });
}

// The two flags are C integers; any nonzero value counts as true, so 2 works the same as 1.
int zarn_core_ready_queued_song(zarn_core* core, int32_t entry_id, int load_now, int keep_current) noexcept {
    return lockedEntry(core, 0, [&](zarn_core& c) {
        return c.library.readyQueuedSong(entry_id, load_now != 0, keep_current != 0) ? 1 : 0;
    });
}

void zarn_core_clear_queue(zarn_core* core) noexcept {
    lockedAction(core, [](zarn_core& c) { c.library.clearQueue(); });
}

// The count is a snapshot. The queue may change between this call and a getter that uses a
// position, so a loop over positions must cope with 0 or empty answers.
int32_t zarn_core_queue_count(zarn_core* core) noexcept {
    return lockedEntry(core, int32_t{0}, [](zarn_core& c) { return static_cast<int32_t>(c.library.queue.size()); });
}

// Callers that read the queue through several calls can compare this number before and after,
// since each getter takes the lock on its own.
uint64_t zarn_core_queue_revision(zarn_core* core) noexcept {
    return lockedEntry(core, uint64_t{0}, [](zarn_core& c) { return c.library.queueRevision; });
}

// Returns how many songs the singer has queued, not how many ids were written. With five matches
// and a capacity of 2, the first two ids are stored and 5 is returned. The ids follow queue order,
// and a song queued twice appears twice.
int32_t zarn_core_queue_song_ids_for_singer(zarn_core* core, int32_t singer_id, int32_t* song_ids,
                                            int32_t capacity) noexcept {
    return lockedEntry(core, int32_t{0}, [&](zarn_core& c) {
        int32_t found = 0;
        for (const QueueEntry& entry : c.library.queue) {
            if (entry.singerId != singer_id) continue;
            // A null buffer turns the call into a pure count. A capacity of 0 or less also writes
            // nothing, because found starts at 0.
            if (song_ids != nullptr && found < capacity) song_ids[found] = entry.song.id;
            // Counted outside the capacity test, so that the caller learns the size it needs for a
            // second call.
            ++found;
        }
        return found;
    });
}

int32_t zarn_core_queue_entry_id(zarn_core* core, int32_t n) noexcept {
    return entryNumber(core, n, [](const QueueEntry& e) { return e.id; });
}
int32_t zarn_core_queue_entry_singer_id(zarn_core* core, int32_t n) noexcept {
    return entryNumber(core, n, [](const QueueEntry& e) { return e.singerId; });
}
const char* zarn_core_queue_entry_singer_name(zarn_core* core, int32_t n) noexcept {
    // The explicit reference return type matters: without it the lambda would deduce std::string
    // and copy the name before returnText gets it.
    return entryText(core, n, [](const QueueEntry& e) -> const std::string& { return e.singerName; });
}
int32_t zarn_core_queue_entry_song_id(zarn_core* core, int32_t n) noexcept {
    return entryNumber(core, n, [](const QueueEntry& e) { return e.song.id; });
}
const char* zarn_core_queue_entry_title(zarn_core* core, int32_t n) noexcept {
    return entryText(core, n, [](const QueueEntry& e) -> const std::string& { return e.song.title; });
}
const char* zarn_core_queue_entry_artist(zarn_core* core, int32_t n) noexcept {
    return entryText(core, n, [](const QueueEntry& e) -> const std::string& { return e.song.artist; });
}
const char* zarn_core_queue_entry_path(zarn_core* core, int32_t n) noexcept {
    return entryText(core, n, [](const QueueEntry& e) -> const std::string& { return e.song.path; });
}
const char* zarn_core_queue_entry_cdg_path(zarn_core* core, int32_t n) noexcept {
    return entryText(core, n, [](const QueueEntry& e) -> const std::string& { return e.song.cdgPath; });
}
const char* zarn_core_queue_entry_ruzazid_provider(zarn_core* core, int32_t n) noexcept {
    return entryText(core, n, [](const QueueEntry& e) -> const std::string& { return e.song.ruzazidProvider; });
}

}  // extern "C"
