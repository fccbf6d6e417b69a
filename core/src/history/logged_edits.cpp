/*
 * Turns a log of touched positions into edits against a baseline snapshot, so that a history step
 * can be found without comparing whole lists. The log and the current state yield edits for
 * singers, queue and guest texts, plus the current slot; a log that doesn't fit the list sizes
 * yields nothing. From these edits the delta is computed first, and the baseline is brought up to
 * date afterwards, since that second step consumes them.
 */
#include "history/logged_edits.h"

#include <algorithm>

#include "records/library_state.h"

namespace zarn::core {
namespace {

// Builds the edits of one list; itemAt supplies the item at a position of the new list. Gives none
// when the log can't explain the sizes.
template <typename T, typename ItemAt>
std::optional<ListEdits<T>> listEdits(const ListChanges& changes, size_t beforeSize, size_t afterSize,
                                      ItemAt itemAt) {
    ListEdits<T> edits;
    edits.afterSize = afterSize;
    if (!changes.touched()) {
        if (beforeSize != afterSize) return std::nullopt;
        // With head at the full length, every position counts as unshifted.
        edits.head = beforeSize;
        return edits;
    }
    auto take = [&](size_t j) {
        edits.afterSpots.push_back(j);
        edits.afterItems.push_back(itemAt(j));
    };
    if (changes.sameLength && beforeSize == afterSize) {
        std::vector<size_t> spots = changes.spots;
        // The log may name a position repeatedly and in any order, while ListEdits needs ascending
        // spots without repeats.
        std::sort(spots.begin(), spots.end());
        spots.erase(std::unique(spots.begin(), spots.end()), spots.end());
        // After sorting, checking the last spot is enough to keep all of them inside both lists.
        if (!spots.empty() && spots.back() >= beforeSize) return std::nullopt;
        edits.afterSpots.reserve(spots.size());
        edits.afterItems.reserve(spots.size());
        for (size_t p : spots) take(p);
        edits.beforeSpots = std::move(spots);
        edits.head = beforeSize;
        return edits;
    }
    // The kept head and tail are clamped so they can't overlap in either list. With sizes 5 and 4,
    // head 1 and tail 3, the before spot is position 1 and there are no after spots: one entry was
    // removed.
    const size_t head = std::min({changes.head, beforeSize, afterSize});
    const size_t tail = std::min({changes.tail, beforeSize - head, afterSize - head});
    edits.head = head;
    for (size_t i = head; i < beforeSize - tail; ++i) edits.beforeSpots.push_back(i);
    edits.afterItems.reserve(afterSize - tail - head);
    for (size_t j = head; j < afterSize - tail; ++j) take(j);
    return edits;
}

bool byEntryId(const GuestPartnerText& a, const GuestPartnerText& b) noexcept { return a.entryId < b.entryId; }

// Guest texts are kept by entry id: every entry at a queue spot on either
// side and both currents may have gained, lost or changed one.
ListEdits<GuestPartnerText> guestEdits(const OperatorSnapshot& baseline, const ListEdits<QueueSlot>& queue,
                                       const LibraryState& state, bool currentTouched) {
    // Ids whose guest text may differ; now gathers the texts that the edited stretch will hold.
    std::vector<int32_t> candidates;
    std::vector<GuestPartnerText> now;
    for (size_t p : queue.beforeSpots) candidates.push_back(baseline.queue[p].id);
    auto collect = [&](const QueueEntry& entry) {
        candidates.push_back(entry.id);
        const std::string* text = guestTextOf(entry);
        // An empty text counts as none, so clearing a text removes its entry.
        if (text != nullptr && !text->empty()) now.push_back({entry.id, *text});
    };
    for (size_t j : queue.afterSpots) collect(state.queue[j]);
    if (currentTouched) {
        if (baseline.current.present) candidates.push_back(baseline.current.slot.id);
        if (state.current) collect(*state.current);
    }
    const std::vector<GuestPartnerText>& before = baseline.guestTexts;
    ListEdits<GuestPartnerText> edits;
    edits.afterSize = before.size();
    edits.head = before.size();
    // Nothing can have changed, so the edits keep the full length and have no spots.
    if (candidates.empty()) return edits;
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

    auto firstFrom = [&](int32_t id) {
        return static_cast<size_t>(std::lower_bound(before.begin(), before.end(), GuestPartnerText{id, {}}, byEntryId) -
                                   before.begin());
    };
    // Candidates 4 and 9 against baseline ids 2, 4, 6, 9, 12 give first = 1 and end = 4. The whole
    // stretch is replaced, so id 6, which isn't a candidate, must be carried over below or its
    // text would be lost.
    const size_t first = firstFrom(candidates.front());
    const size_t end = firstFrom(candidates.back() == INT32_MAX ? INT32_MAX : candidates.back() + 1);
    for (size_t i = first; i < end; ++i)
        if (!std::binary_search(candidates.begin(), candidates.end(), before[i].entryId)) now.push_back(before[i]);
    // Restores the order by entry id that the binary search over the baseline depends on.
    std::sort(now.begin(), now.end(), byEntryId);
    edits.head = first;
    for (size_t i = first; i < end; ++i) edits.beforeSpots.push_back(i);
    for (size_t k = 0; k < now.size(); ++k) edits.afterSpots.push_back(first + k);
    // Read before now is moved away on the next line.
    edits.afterSize = before.size() - (end - first) + now.size();
    edits.afterItems = std::move(now);
    return edits;
}

}  // namespace

// The baseline must be the snapshot from which the log started, as its sizes and contents are
// taken as the before side.
std::optional<LoggedEdits> loggedEdits(const OperatorSnapshot& baseline, const LibraryState& state,
                                       const RotationChangeLog& log) {
    auto singers = listEdits<Singer>(log.singers, baseline.singers.size(), state.singers.size(),
                                     [&](size_t j) { return state.singers[j]; });
    auto queue = listEdits<QueueSlot>(log.queue, baseline.queue.size(), state.queue.size(),
                                      [&](size_t j) { return slotOf(state.queue[j]); });
    if (!singers || !queue) return std::nullopt;
    LoggedEdits edits;
    // One differing stamp among the touched entries is enough to say that the baseline's single
    // stamp no longer holds.
    for (size_t j : queue->afterSpots)
        if (state.queue[j].songStamp != baseline.songStamp) edits.songStampsKept = false;
    if (log.current && state.current && state.current->songStamp != baseline.songStamp) edits.songStampsKept = false;
    // Must run before queue is moved into the result, because it reads the queue spots.
    edits.guestTexts = guestEdits(baseline, *queue, state, log.current);
    edits.singers = std::move(*singers);
    edits.queue = std::move(*queue);
    if (log.current) {
        if (state.current) edits.current = CurrentSlot{true, slotOf(*state.current)};
    } else {
        // Copying the baseline's slot makes deltaFrom see no change.
        edits.current = baseline.current;
    }
    return edits;
}

// Must be called before applyTo, with the baseline still in its old state, since the before side
// of the delta is read from it.
OperatorDelta LoggedEdits::deltaFrom(const OperatorSnapshot& baseline) const {
    OperatorDelta step;
    step.singers = diffListEdits(baseline.singers, singers);
    step.queue = diffListEdits(baseline.queue, queue);
    step.guestTexts = diffListEdits(baseline.guestTexts, guestTexts);
    if (!(baseline.current == current)) {
        step.currentBefore = baseline.current;
        step.currentAfter = current;
        step.currentChanged = true;
    }
    return step;
}

// Callable only on an rvalue, because the edited items are moved into the baseline and can't be
// used again.
void LoggedEdits::applyTo(OperatorSnapshot& baseline) && {
    applyListEdits(baseline.singers, std::move(singers));
    applyListEdits(baseline.queue, std::move(queue));
    applyListEdits(baseline.guestTexts, std::move(guestTexts));
    baseline.current = current;
    if (!songStampsKept) baseline.songStamp = 0;
}

// Both kinds of change are checked per list: a pure move leaves only link changes, a pure rename
// only item changes.
bool emptyDelta(const OperatorDelta& delta) noexcept {
    return !delta.currentChanged && delta.singers.itemChanges.empty() && delta.singers.linkChanges.empty() &&
           delta.queue.itemChanges.empty() && delta.queue.linkChanges.empty() &&
           delta.guestTexts.itemChanges.empty() && delta.guestTexts.linkChanges.empty();
}

}  // namespace zarn::core
