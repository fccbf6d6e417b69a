// The current performance of LibraryState: loading it from the queue,
// finishing it into the history, bringing back the previous one, returning
// it to the queue, and the playback state and music volume beside it.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_map>

#include "records/library_state.h"

namespace zarn::core {
namespace {

// Wall-clock seconds since 1970 UTC with 100-nanosecond resolution.
double wallClockSeconds() {
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
    // The system clock can be set back, so a later call may return a smaller value.
    auto ticks = std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch()).count();
    return static_cast<double>(ticks) / 1e7;
}

}  // namespace

// Swaps the chosen entry with the current performance: with X current and a queue of A, B, C,
// choosing B leaves X, A, C. Nothing goes to the history.
bool LibraryState::activateQueuedEntry(int32_t entryId) {
    RotationEdit edit(*this);
    // Raised before the lookup, so the revision moves even when the entry is not found.
    ++queueRevision;
    auto position = queuePosition(entryId);
    if (!position) return false;
    noteQueue(*position, 1, 0);
    if (current) noteQueue(0, 0, 1);
    noteCurrent();
    // The entry is moved out and erased before the old performance is inserted, because inserting
    // at the front would shift its position.
    QueueEntry chosen = std::move(queue[*position]);
    queue.erase(queue.begin() + static_cast<ptrdiff_t>(*position));
    // The old performance goes to the head of the whole queue, not back to its singer's place.
    if (current) queue.insert(queue.begin(), std::move(*current));
    current = std::move(chosen);
    playbackState = kStopped;
    return true;
}

// Gives the entry its id, overwriting any it came with, and appends it as the newest. The revision
// rises even when no usable id is left and the entry is refused.
bool LibraryState::appendHistory(HistoryEntry entry) {
    ++historyRevision;
    if (!idUsable(nextHistoryEntryId)) return false;
    entry.id = nextHistoryEntryId;
    // Drops the oldest entries until one place is free, so the push below ends at the limit
    // exactly.
    if (history.size() >= kHistoryLimit)
        history.erase(history.begin(), history.begin() + static_cast<ptrdiff_t>(history.size() - (kHistoryLimit - 1)));
    history.push_back(std::move(entry));
    ++nextHistoryEntryId;
    return true;
}

// Records the current performance in the history and leaves none loaded; choosing the next one is
// up to the callers. The recorded time is the moment of finishing, not of starting.
bool LibraryState::advance() {
    RotationEdit edit(*this);
    if (!current) return false;
    noteCurrent();
    HistoryEntry finished;
    finished.singerId = current->singerId;
    finished.song = current->song;
    finished.singerName = current->singerName;
    finished.partnerIds = current->partnerIds;
    finished.partnerNames = current->partnerNames;
    finished.playedAt = wallClockSeconds();
    // The fields above were copied, not moved, so when the history refuses the entry the current
    // performance is still whole.
    if (!appendHistory(std::move(finished))) return false;
    current.reset();
    playbackState = kStopped;
    ++queueRevision;
    return true;
}

// False does not mean that nothing happened: with an empty queue the current performance has
// already moved to the history when the call answers false.
bool LibraryState::advanceToNextQueued() {
    RotationEdit edit(*this);
    if (current && !advance()) return false;
    if (queue.empty()) return false;
    noteQueue(0, 1, 0);
    noteCurrent();
    current = std::move(queue.front());
    queue.erase(queue.begin());
    playbackState = kStopped;
    ++queueRevision;
    return true;
}

// Like advanceToNextQueued, but loads the singer's first queued entry wherever it stands. Singer
// and entry are looked up before advance(), so an unknown singer or one without entries leaves the
// current performance in place.
bool LibraryState::advanceForSinger(int32_t singerId) {
    RotationEdit edit(*this);
    ++queueRevision;
    if (findSinger(singerId) == nullptr) return false;
    auto first = firstEntryOf(singerId);
    if (!first) return false;
    // advance() takes nothing out of the queue, so the position found above still holds
    // afterwards.
    if (current && !advance()) return false;
    noteQueue(*first, 1, 0);
    noteCurrent();
    QueueEntry next = std::move(queue[*first]);
    queue.erase(queue.begin() + static_cast<ptrdiff_t>(*first));
    current = std::move(next);
    playbackState = kStopped;
    return true;
}

// Reloads a past performance under a new queue id and removes it from the history. All refusals
// come before the first move out of the history entry; past that point the call must run to its
// end.
bool LibraryState::previous() {
    ++queueRevision;
    ++historyRevision;
    if (history.empty()) return false;
    std::optional<size_t> chosen;
    // Searches from the newest entry back. An entry is skipped, and stays in the history, when its
    // singer or song is gone or the song's path has changed.
    for (size_t i = history.size(); i-- > 0;) {
        const HistoryEntry& entry = history[i];
        const Song* song = findSongById(entry.song.id);
        if (findSinger(entry.singerId) != nullptr && song != nullptr && song->path == entry.song.path) {
            chosen = i;
            break;
        }
    }
    if (!chosen) return false;
    // The current performance goes back into the queue and needs a place there; with none loaded,
    // a full queue is no obstacle.
    if (current && queue.size() >= kQueueLimit) return false;
    int32_t id = nextQueueEntryId;
    if (!idUsable(id)) return false;

    HistoryEntry entry = std::move(history[*chosen]);
    QueueEntry restored;
    restored.id = id;
    restored.singerId = entry.singerId;
    restored.song = std::move(entry.song);
    // The singer's present name is used, since the recorded one may be out of date. The search
    // above has shown that the singer exists.
    restored.singerName = findSinger(entry.singerId)->name;
    // Partners: the guest keeps its recorded name; a singer stays when it
    // still exists and is not the performance's own singer, under its
    // present name; the rest are dropped and the slots packed.
    int filled = 0;
    // The filled index trails slot, so kept partners close the gaps in order: a deleted singer,
    // singer 9 and a guest become singer 9 and the guest.
    for (int slot = 0; slot < kPartnerSlotCount; ++slot) {
        int32_t partnerId = entry.partnerIds[slot];
        if (partnerId == kGuestPartnerId) {
            restored.partnerIds[filled] = partnerId;
            restored.partnerNames[filled++] = std::move(entry.partnerNames[slot]);
        } else if (partnerId > 0 && partnerId != entry.singerId) {
            if (const Singer* partner = findSinger(partnerId)) {
                restored.partnerIds[filled] = partnerId;
                restored.partnerNames[filled++] = partner->name;
            }
        }
    }

    if (current) queue.insert(queue.begin(), std::move(*current));
    history.erase(history.begin() + static_cast<ptrdiff_t>(*chosen));
    current = std::move(restored);
    // The id is used up only on success; the refusals above leave the counter alone.
    nextQueueEntryId = id + 1;
    playbackState = kStopped;
    return true;
}

// Loads a fresh performance of the song by the singer. One already loaded is replaced, going
// neither to the queue nor to the history.
bool LibraryState::restoreCurrent(int32_t songId, int32_t singerId) {
    RotationEdit edit(*this);
    const Song* song = findSongById(songId);
    const Singer* singer = findSinger(singerId);
    if (song == nullptr || singer == nullptr) return false;
    int32_t id = nextQueueEntryId;
    if (!idUsable(id)) return false;
    noteCurrent();
    current = newPerformance(id, *song, *singer);
    nextQueueEntryId = id + 1;
    playbackState = kStopped;
    // The current performance changed: hosts watching the queue revision must see it.
    ++queueRevision;
    return true;
}

// The revision rises even when nothing was loaded.
void LibraryState::clearCurrent() {
    RotationEdit edit(*this);
    noteCurrent();
    current.reset();
    playbackState = kStopped;
    ++queueRevision;
}

// Hands the stopped performance to the target singer's part of the queue, then loads the former
// singer's next entry. With a1 current and b1, a2, b2 queued, moving it before b2 gives b1, a1, b2
// with a2 loaded.
bool LibraryState::moveCurrentToSingerBefore(int32_t targetSingerId, int32_t beforeEntryId) {
    const Singer* target = findSinger(targetSingerId);
    if (target == nullptr || !current || playbackState != kStopped) return false;
    // The steps run on a copy because the size check comes last; a refusal there leaves the real
    // queue as it was.
    std::vector<QueueEntry> work = queue;
    size_t insertAt = work.size();
    // Zero means after the target singer's last entry, or at the end of the queue if there is
    // none. Any other id must name an entry of that singer.
    if (beforeEntryId != 0) {
        auto before = std::find_if(work.begin(), work.end(), [&](const QueueEntry& e) { return e.id == beforeEntryId; });
        if (before == work.end() || before->singerId != targetSingerId) return false;
        insertAt = static_cast<size_t>(before - work.begin());
    } else {
        for (size_t i = work.size(); i-- > 0;)
            if (work[i].singerId == targetSingerId) {
                insertAt = i + 1;
                break;
            }
    }
    int32_t formerSinger = current->singerId;
    QueueEntry returned = *current;
    returned.singerId = targetSingerId;
    returned.singerName = target->name;
    // The new singer may have been a partner, and a performer cannot partner themselves.
    dropPartner(returned.partnerIds, returned.partnerNames, targetSingerId);
    work.insert(work.begin() + static_cast<ptrdiff_t>(insertAt), std::move(returned));

    std::optional<QueueEntry> next;
    // Searched after the insertion, so when the target is the same singer the returned entry can
    // itself be chosen again. If the former singer has no entry, nothing stays loaded.
    auto first = std::find_if(work.begin(), work.end(), [&](const QueueEntry& e) { return e.singerId == formerSinger; });
    if (first != work.end()) {
        next = std::move(*first);
        work.erase(first);
    }
    // Checked after the next entry has left, so a full queue is acceptable when one was found to
    // load.
    if (work.size() > kQueueLimit) return false;
    queue = std::move(work);
    current = std::move(next);
    ++queueRevision;
    return true;
}

// The ids must name the current performance and the singer's queued entries, each once. The first
// becomes current and the rest fill the places this singer already holds, so other singers do not
// move: a1 current, a2, b1, a3 queued and the order a3, a1, a2 give a3 current and a1, b1, a2
// queued.
bool LibraryState::reorderCurrentSingerSongs(std::span<const int32_t> entryIds) {
    if (entryIds.size() > queue.size() + 1) return false;
    if (!current || playbackState != kStopped) return false;
    const int32_t singerId = current->singerId;
    const int32_t currentId = current->id;

    // Holds pointers into the queue and the current performance, so neither may change until the
    // copies below are made.
    std::unordered_map<int32_t, const QueueEntry*> members;
    members.emplace(currentId, &*current);
    for (const QueueEntry& entry : queue)
        if (entry.singerId == singerId && entry.id != currentId) members.emplace(entry.id, &entry);
    // Equal counts, no duplicates and each id a member together prove that the list is a complete
    // reordering.
    if (entryIds.size() != members.size()) return false;
    std::vector<int32_t> sorted(entryIds.begin(), entryIds.end());
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return false;
    for (int32_t id : entryIds)
        if (!members.contains(id)) return false;

    std::vector<QueueEntry> work;
    work.reserve(queue.size());
    // Index 0 is the entry to load, so the queue is filled from index 1.
    size_t next = 1;
    for (const QueueEntry& entry : queue) {
        if (entry.singerId != singerId) {
            work.push_back(entry);
        } else if (entry.id != currentId) {
            work.push_back(*members.at(entryIds[next++]));
        }
    }
    // Copied before the queue is replaced, which would leave the map's pointers dangling.
    QueueEntry loaded = *members.at(entryIds[0]);
    queue = std::move(work);
    current = std::move(loaded);
    ++queueRevision;
    return true;
}

// Starts from stopped and resumes from paused alike.
bool LibraryState::play() noexcept {
    if (!current) return false;
    playbackState = kPlaying;
    return true;
}

// Has no effect while stopped, so a stopped performance cannot become paused.
void LibraryState::pause() noexcept {
    if (playbackState == kPlaying) playbackState = kPaused;
}

void LibraryState::stop() noexcept { playbackState = kStopped; }

// The strings are literals: they stay valid for the whole run and must not be freed.
const char* LibraryState::playbackStatus() const noexcept {
    if (playbackState == kPlaying) return "playing";
    if (playbackState == kPaused) return "paused";
    return "stopped";
}

// NaN would pass through the clamp unchanged, so values that are not finite are ignored and the
// old volume stays. 1.7 becomes 1.
void LibraryState::setMusicVolume(double volume) noexcept {
    if (!std::isfinite(volume)) return;
    musicVolume = std::clamp(volume, 0.0, 1.0);
}

}  // namespace zarn::core
