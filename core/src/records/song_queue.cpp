// The one queue of LibraryState for all singers: a singer's queue is the
// subsequence of entries with that singer's id, in list order.
#include <algorithm>

#include "records/library_state.h"

namespace zarn::core {

// Scans from the front and gives the first entry with this id. The index holds only until the list
// changes, so each method looks it up anew and uses it before it erases, inserts or moves
// anything.
std::optional<size_t> LibraryState::queuePosition(int32_t entryId) const noexcept {
    for (size_t i = 0; i < queue.size(); ++i)
        if (queue[i].id == entryId) return i;
    return std::nullopt;
}

// The lowest index with this singer's id is the head of that singer's queue, even when entries of
// other singers stand before it.
std::optional<size_t> LibraryState::firstEntryOf(int32_t singerId) const noexcept {
    for (size_t i = 0; i < queue.size(); ++i)
        if (queue[i].singerId == singerId) return i;
    return std::nullopt;
}

// The entry gets its own song and singer name, and songStamp keeps the songRevision at which the
// song was taken. Partners are left at their defaults.
QueueEntry LibraryState::newPerformance(int32_t entryId, const Song& song, const Singer& singer) const {
    QueueEntry entry;
    entry.id = entryId;
    entry.singerId = singer.id;
    entry.song = song;
    entry.songStamp = songRevision;
    entry.singerName = singer.name;
    return entry;
}

// Returns the new entry's id, or 0 for a full queue, an unknown song or singer, or an unusable id.
// queueRevision has risen by then even when nothing is added.
int32_t LibraryState::enqueueForSinger(int32_t songId, int32_t singerId) {
    RotationEdit edit(*this);
    ++queueRevision;
    if (queue.size() >= kQueueLimit) return 0;
    const Song* song = findSongById(songId);
    const Singer* singer = findSinger(singerId);
    if (song == nullptr || singer == nullptr) return 0;
    int32_t id = nextQueueEntryId;
    if (!idUsable(id)) return 0;
    // Built before the list and the id counter change, so an exception while copying leaves both
    // as they were.
    QueueEntry entry = newPerformance(id, *song, *singer);
    // Here and below, noteQueue runs before the list changes and takes a position, the number of
    // entries leaving there and the number taking their place.
    noteQueue(queue.size(), 0, 1);
    queue.push_back(std::move(entry));
    nextQueueEntryId = id + 1;
    return id;
}

bool LibraryState::removeQueuedEntry(int32_t entryId) {
    RotationEdit edit(*this);
    ++queueRevision;
    auto position = queuePosition(entryId);
    if (!position) return false;
    noteQueue(*position, 1, 0);
    queue.erase(queue.begin() + static_cast<ptrdiff_t>(*position));
    return true;
}

// Only the sign of `direction` counts. The entry swaps with the singer's nearest entry on that
// side, so other singers keep their places: moving A2 up in A1 B1 A2 gives A2 B1 A1.
bool LibraryState::moveQueuedEntry(int32_t entryId, int32_t direction) {
    RotationEdit edit(*this);
    ++queueRevision;
    if (direction == 0) return false;
    auto position = queuePosition(entryId);
    if (!position) return false;
    int32_t singerId = queue[*position].singerId;
    std::optional<size_t> partner;
    if (direction < 0) {
        // The test reads i before the decrement, so index 0 is still visited and the unsigned
        // counter ends the loop without wrapping into the body.
        for (size_t i = *position; i-- > 0;)
            if (queue[i].singerId == singerId) {
                partner = i;
                break;
            }
    } else {
        for (size_t i = *position + 1; i < queue.size(); ++i)
            if (queue[i].singerId == singerId) {
                partner = i;
                break;
            }
    }
    if (!partner) return false;
    noteQueue(*position, 1, 1);
    noteQueue(*partner, 1, 1);
    std::swap(queue[*position], queue[*partner]);
    return true;
}

bool LibraryState::moveQueuedEntryToTop(int32_t entryId) {
    // One step over the nearest earlier entry of the singer per pass; the
    // revision rises once per pass, the last pass being the one that stops.
    RotationEdit edit(*this);
    ++queueRevision;
    auto position = queuePosition(entryId);
    if (!position) return false;
    size_t at = *position;
    int32_t singerId = queue[at].singerId;
    bool moved = false;
    // Stepwise swaps keep the order of the singer's other entries: A1 B1 A2 A3 with A3 raised
    // becomes A1 B1 A3 A2, then A3 B1 A1 A2. One swap with the first entry would leave A2 ahead of
    // A1.
    while (true) {
        std::optional<size_t> earlier;
        for (size_t i = at; i-- > 0;)
            if (queue[i].singerId == singerId) {
                earlier = i;
                break;
            }
        if (!earlier) break;
        noteQueue(at, 1, 1);
        noteQueue(*earlier, 1, 1);
        std::swap(queue[at], queue[*earlier]);
        at = *earlier;
        moved = true;
        ++queueRevision;
    }
    return moved;
}

bool LibraryState::moveQueuedEntryToSingerBefore(int32_t entryId, int32_t targetSingerId, int32_t beforeEntryId) {
    RotationEdit edit(*this);
    ++queueRevision;
    const Singer* target = findSinger(targetSingerId);
    if (target == nullptr) return false;
    // Placing an entry before itself counts as done, and this is decided before the entry is
    // looked up.
    if (entryId == beforeEntryId) return true;
    auto position = queuePosition(entryId);
    if (!position) return false;
    std::optional<size_t> before;
    if (beforeEntryId != 0) {
        before = queuePosition(beforeEntryId);
        if (!before || queue[*before].singerId != targetSingerId) return false;
    }
    // The place the entry takes, counted as if it had already left its own:
    // before the given entry, else after the target singer's last one.
    const size_t from = *position;
    // Used when the target singer has no other entry: the entry goes to the end. The queue holds
    // at least this entry, so the subtraction cannot wrap.
    size_t to = queue.size() - 1;
    if (before) {
        // From 1 to before 4 gives 3, because leaving place 1 shifts the given entry down by one;
        // from 4 to before 1 gives 1.
        to = *before > from ? *before - 1 : *before;
    } else {
        for (size_t i = queue.size(); i-- > 0;)
            if (i != from && queue[i].singerId == targetSingerId) {
                // With the singer's last other entry at 4 and the moved one at 1, the result is 4;
                // with them at 1 and 4 it is 2.
                to = i > from ? i : i + 1;
                break;
            }
    }
    // Covers both ends, so it is 1 when the place stays the same; the entry must be noted even
    // then, as its singer changes.
    const size_t span = std::max(from, to) - std::min(from, to) + 1;
    noteQueue(std::min(from, to), span, span);
    std::string name = target->name;  // copied before anything moves
    QueueEntry& entry = queue[from];
    entry.singerId = targetSingerId;
    entry.singerName = std::move(name);
    dropPartner(entry.partnerIds, entry.partnerNames, targetSingerId);
    // Only the entries between the two places shift, each by one.
    auto at = [&](size_t i) { return queue.begin() + static_cast<ptrdiff_t>(i); };
    if (to != from) {
        QueueEntry moving = std::move(queue[from]);
        // The source and destination ranges overlap, so a shift towards the front must run
        // forwards and a shift towards the back must run backwards, or entries would be
        // overwritten before they are moved.
        if (to > from) std::move(at(from + 1), at(to + 1), at(from));
        else std::move_backward(at(to), at(from), at(from + 1));
        queue[to] = std::move(moving);
    }
    return true;
}

// Unless loading is asked for while playback is stopped, this only swaps the entry with its
// singer's first one. Otherwise the entry becomes `current`. The revision rises only when
// something changed.
bool LibraryState::readyQueuedSong(int32_t entryId, bool loadNow, bool keepCurrent) {
    RotationEdit edit(*this);
    auto position = queuePosition(entryId);
    if (!position) return false;
    size_t at = *position;
    // Has a value whenever this is reached, since the entry at `at` belongs to that singer.
    size_t first = *firstEntryOf(queue[at].singerId);
    if (!loadNow || playbackState != kStopped) {
        if (first == at) return false;
        noteQueue(first, 1, 1);
        noteQueue(at, 1, 1);
        std::swap(queue[first], queue[at]);
        ++queueRevision;
        return true;
    }
    noteCurrent();
    // For the same singer the two entries trade places, so the queue keeps its length and the
    // former current song takes the slot of the loaded one.
    if (current && keepCurrent && queue[at].singerId == current->singerId) {
        noteQueue(at, 1, 1);
        std::swap(queue[at], *current);
    } else {
        if (first != at) {
            noteQueue(at, 1, 1);
            std::swap(queue[first], queue[at]);
        }
        noteQueue(first, 1, 0);
        QueueEntry loaded = std::move(queue[first]);
        queue.erase(queue.begin() + static_cast<ptrdiff_t>(first));
        // Another singer's current entry returns to the very front of the queue. Without
        // keepCurrent it is overwritten by the assignment below and does not return.
        if (current && keepCurrent) {
            noteQueue(0, 0, 1);
            queue.insert(queue.begin(), std::move(*current));
        }
        current = std::move(loaded);
    }
    playbackState = kStopped;
    ++queueRevision;
    return true;
}

void LibraryState::clearQueue() {
    RotationEdit edit(*this);
    ++queueRevision;
    // The size must be read before the clear. `current` is not part of the list and stays loaded.
    noteQueue(0, queue.size(), 0);
    queue.clear();
}

}  // namespace zarn::core
