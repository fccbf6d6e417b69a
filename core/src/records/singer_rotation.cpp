// Singers of LibraryState in rotation order: add, rename, delete, move and
// applying a whole new order in one checked step.
#include <algorithm>
#include <utility>

#include "records/event_text.h"
#include "records/library_state.h"

namespace zarn::core {

const Singer* LibraryState::findSinger(int32_t singerId) const noexcept {
    for (const Singer& singer : singers)
        if (singer.id == singerId) return &singer;
    return nullptr;
}

Singer* LibraryState::singerById(int32_t singerId) noexcept {
    return const_cast<Singer*>(std::as_const(*this).findSinger(singerId));
}

// Appends at the end of the rotation and returns the new id, or 0 on refusal. A name that is empty
// after cleaning becomes "Singer" instead of being refused, unlike in updateSinger.
int32_t LibraryState::addSinger(std::string name) {
    RotationEdit edit(*this);
    ++rotationRevision;
    if (singers.size() >= kSingerLimit) return 0;
    name = eventText(std::move(name));
    if (name.empty()) name = "Singer";
    int32_t id = nextSingerId;
    if (!idUsable(id)) return 0;
    // Noted before the push, because the log measures its tail from the list's old size.
    noteSingers(singers.size(), 0, 1);
    singers.push_back(Singer{id, std::move(name)});
    // Cannot overflow: idUsable stops at 2147483646, so the counter rests at 2147483647 and later
    // calls are refused.
    nextSingerId = id + 1;
    return id;
}

// The queue revision rises as well, since queue entries and the current performance hold copies of
// the name. History is left alone and keeps the names it was recorded with.
bool LibraryState::updateSinger(int32_t singerId, std::string name) {
    RotationEdit edit(*this);
    ++rotationRevision;
    ++queueRevision;
    name = eventText(std::move(name));
    if (name.empty()) return false;
    Singer* singer = singerById(singerId);
    if (singer == nullptr) return false;
    noteSingers(static_cast<size_t>(singer - singers.data()), 1, 1);
    singer->name = name;
    // The singer can appear as an entry's main singer or as a partner in someone else's entry, so
    // both places are renamed.
    auto follow = [&](QueueEntry& entry) {
        if (entry.singerId == singerId) entry.singerName = name;
        renamePartner(entry.partnerIds, entry.partnerNames, singerId, name);
    };
    for (QueueEntry& entry : queue) follow(entry);
    if (current) follow(*current);
    return true;
}

// Removes the singer, their queued entries and their partner slots in other singers' entries. It
// opens no RotationEdit and writes no notes, so when it runs on its own, an attached log no longer
// matches the revisions and complete() answers false.
bool LibraryState::deleteSinger(int32_t singerId) {
    ++rotationRevision;
    ++queueRevision;
    auto it = std::find_if(singers.begin(), singers.end(), [&](const Singer& s) { return s.id == singerId; });
    if (it == singers.end()) return false;
    singers.erase(it);
    for (QueueEntry& entry : queue) dropPartner(entry.partnerIds, entry.partnerNames, singerId);
    if (current) dropPartner(current->partnerIds, current->partnerNames, singerId);
    std::erase_if(queue, [&](const QueueEntry& entry) { return entry.singerId == singerId; });
    // A current performance of the deleted singer goes too, and playback stops with it; one where
    // they were only a partner carries on.
    if (current && current->singerId == singerId) {
        current.reset();
        playbackState = kStopped;
    }
    return true;
}

// Moves one singer directly before another; a beforeSingerId of 0 means the end. Equal ids return
// true before any lookup.
bool LibraryState::moveSingerBefore(int32_t singerId, int32_t beforeSingerId) {
    RotationEdit edit(*this);
    ++rotationRevision;
    if (singerId == beforeSingerId) return true;
    auto moving = std::find_if(singers.begin(), singers.end(), [&](const Singer& s) { return s.id == singerId; });
    if (moving == singers.end()) return false;
    const Singer* target = beforeSingerId == 0 ? nullptr : findSinger(beforeSingerId);
    if (beforeSingerId != 0 && target == nullptr) return false;
    // Only the singers between the old and the new place move.
    const size_t from = static_cast<size_t>(moving - singers.begin());
    // limit is the target's place before the removal; moving forward, the removal shifts it down
    // by one. In A B C D, moving A before D gives from 0, limit 3, to 2, so positions 0 to 2 are
    // noted. Moving D before B gives from 3, to 1, so positions 1 to 3.
    const size_t limit = target == nullptr ? singers.size() : static_cast<size_t>(target - singers.data());
    const size_t to = limit > from ? limit - 1 : limit;
    const size_t span = std::max(from, to) - std::min(from, to) + 1;
    noteSingers(std::min(from, to), span, span);
    Singer singer = std::move(*moving);
    singers.erase(moving);
    // Looked up again by id because the erase shifted the elements and invalidated the earlier
    // pointer and iterators.
    auto before = beforeSingerId == 0
                      ? singers.end()
                      : std::find_if(singers.begin(), singers.end(), [&](const Singer& s) { return s.id == beforeSingerId; });
    singers.insert(before, std::move(singer));
    return true;
}

// Installs a complete new order, and optionally a new current performance, only if the state is
// still what the caller saw. All checks come before the first change, and a refusal here raises no
// revision.
bool LibraryState::applySingerOrder(std::span<const int32_t> order, uint64_t expectedRotationRevision,
                                    int32_t activateEntryId, int32_t expectedCurrentSingerId,
                                    int32_t expectedCurrentSongId, int32_t expectedPlaybackState, bool keepCurrent) {
    if (order.empty() || order.size() != singers.size()) return false;
    if (rotationRevision != expectedRotationRevision) return false;
    int32_t currentSinger = current ? current->singerId : 0;
    int32_t currentSong = current ? current->song.id : 0;
    if (currentSinger != expectedCurrentSingerId || currentSong != expectedCurrentSongId) return false;
    if (playbackState != expectedPlaybackState) return false;

    std::vector<int32_t> sorted(order.begin(), order.end());
    std::sort(sorted.begin(), sorted.end());
    // Equal size, no duplicates and every id found together prove that the order is a permutation
    // of the present singers.
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return false;
    std::vector<Singer> rotation;
    rotation.reserve(order.size());
    for (int32_t id : order) {
        const Singer* singer = findSinger(id);
        if (singer == nullptr) return false;
        rotation.push_back(*singer);
    }

    if (activateEntryId != -1) {
        std::optional<size_t> first = firstEntryOf(rotation.front().id);
        // -1 leaves queue and current alone. 0 requires that the new first singer has nothing
        // queued; another value must be the id of that singer's first queued entry.
        if (activateEntryId == 0 ? first.has_value() : (!first || queue[*first].id != activateEntryId)) return false;
        bool keep = current && keepCurrent;
        // With 5 entries, one activated and the current one kept, the size is 5 - 1 + 1 = 5.
        size_t newSize = queue.size() - (first ? 1 : 0) + (keep ? 1 : 0);
        if (newSize > kQueueLimit) return false;
        std::vector<QueueEntry> newQueue;
        newQueue.reserve(newSize);
        // The kept performance goes to the front of the queue with its id unchanged.
        if (keep) newQueue.push_back(*current);
        std::optional<QueueEntry> activated;
        for (size_t i = 0; i < queue.size(); ++i) {
            if (first && i == *first)
                activated = queue[i];
            else
                newQueue.push_back(queue[i]);
        }
        // The new lists are fully built by now, so a failed allocation above leaves the state as
        // it was. With an activateEntryId of 0, activated is empty and the current performance is
        // cleared.
        queue = std::move(newQueue);
        current = std::move(activated);
        playbackState = kStopped;
        ++queueRevision;
    }
    singers = std::move(rotation);
    ++rotationRevision;
    return true;
}

}  // namespace zarn::core
