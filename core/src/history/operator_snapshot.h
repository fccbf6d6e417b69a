// What an operator history transaction compares: the rotation (singers,
// queue, current performance) reduced to ids, counters and guest texts.
// Names of queue entries, their songs and their singer partners' names are
// left out; restoring derives them again from the singers and the library.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "records/queue_entry.h"
#include "records/singer.h"

namespace zarn::core {

class LibraryState;

struct QueueSlot {
    int32_t id = 0;
    int32_t singerId = 0;
    int32_t songId = 0;
    std::array<int32_t, 4> partnerIds{};  // 0 empty, -1 guest, else a singer id

    // By hand: the defaulted form calls memcmp for the array, a call per
    // slot in passes over a whole queue.
    friend bool operator==(const QueueSlot& a, const QueueSlot& b) noexcept {
        return a.id == b.id && a.singerId == b.singerId && a.songId == b.songId && a.partnerIds[0] == b.partnerIds[0] &&
               a.partnerIds[1] == b.partnerIds[1] && a.partnerIds[2] == b.partnerIds[2] &&
               a.partnerIds[3] == b.partnerIds[3];
    }
};

// The current performance: a slot when present.
struct CurrentSlot {
    bool present = false;
    QueueSlot slot;

    friend bool operator==(const CurrentSlot& a, const CurrentSlot& b) noexcept {
        return a.present == b.present && (!a.present || a.slot == b.slot);
    }
};

// The name of an entry's guest partner (a queue entry or the current one).
struct GuestPartnerText {
    int32_t entryId = 0;
    std::string text;
};

struct OperatorSnapshot {
    int32_t singerCounter = 1;  // nextSingerId
    int32_t queueCounter = 1;   // nextQueueEntryId
    std::vector<Singer> singers;
    std::vector<QueueSlot> queue;
    CurrentSlot current;
    std::vector<GuestPartnerText> guestTexts;  // by ascending entry id
    // Not content: the songStamp every queued and current entry carried,
    // 0 when they differed or nobody looked.
    uint64_t songStamp = 0;

    bool sameCounters(const OperatorSnapshot& other) const noexcept {
        return singerCounter == other.singerCounter && queueCounter == other.queueCounter;
    }
    // Equal lists and current; the counters are not compared.
    bool sameContent(const OperatorSnapshot& other) const noexcept;
    // The bytes this snapshot counts for in the history's byte figures.
    uint64_t countedBytes() const noexcept;
};

// The id and equality of the items of each list.
inline int32_t itemId(const Singer& singer) noexcept { return singer.id; }
inline int32_t itemId(const QueueSlot& slot) noexcept { return slot.id; }
inline int32_t itemId(const GuestPartnerText& text) noexcept { return text.entryId; }
inline bool sameItem(const Singer& a, const Singer& b) noexcept { return a.id == b.id && a.name == b.name; }
inline bool sameItem(const QueueSlot& a, const QueueSlot& b) noexcept { return a == b; }
inline bool sameItem(const GuestPartnerText& a, const GuestPartnerText& b) noexcept {
    return a.entryId == b.entryId && a.text == b.text;
}

QueueSlot slotOf(const QueueEntry& entry) noexcept;
// The name in the entry's first guest slot, none when it has no guest slot.
const std::string* guestTextOf(const QueueEntry& entry) noexcept;

OperatorSnapshot captureOperatorSnapshot(const LibraryState& state);

// A singer's name as a restore stores it, and whether a name already is.
bool singerNameIsClean(const std::string& name) noexcept;
std::string restoredSingerName(const std::string& name);

// Whether capturing the state now would give a snapshot with the same
// counters and content, without making the copy.
bool snapshotMatchesState(const OperatorSnapshot& snapshot, const LibraryState& state);

// What a caller knows of the live rotation: it equals `live` in content.
// An entry that keeps its place, song, singer and name then needs no look
// at all when its song copy is current (songStamp matches the library).
struct RestoreHint {
    const OperatorSnapshot* live = nullptr;
};

// Replaces singers, queue and current performance from the snapshot, all or
// nothing. Raises rotationRevision and queueRevision on every call. On
// success every entry's songStamp is the library's songRevision.
bool restoreOperatorSnapshot(LibraryState& state, const OperatorSnapshot& snapshot, RestoreHint hint = {});

// Whether restoreOperatorSnapshot of `snapshot`, equal in content and
// counters to the state, would succeed and leave the rotation exactly as it
// is (every entry untouched), without changing anything. The snapshot's
// songStamp must be the library's songRevision (as a capture finds it when
// every entry's song copy is current). False also when it cannot tell
// without the restore itself: guest partners.
bool restoreKeepsState(const LibraryState& state, const OperatorSnapshot& snapshot);

}  // namespace zarn::core
