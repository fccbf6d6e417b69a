/*
 * Moves the live rotation and the history's baseline across one recorded step, in either
 * direction, touching just the places the step affects. viewOf sorts the step's changes, planList
 * finds where they go, and changesFit checks them with the names SingerTable gives. restoreStep
 * then prepares new entries, name patches and the queue's new order on the side; until that is
 * done it can still return Undecided with the content unchanged. After that it moves the prepared
 * pieces into state and baseline together. stepKeepsFit runs the same view, table and checks on a
 * snapshot that already holds the step.
 */
#include "history/step_restore.h"

#include <algorithm>
#include <cmath>

#include "boundary/boundary_rejection.h"
#include "history/id_table.h"
#include "records/library_state.h"
#include "record_admission/record_admission.h"

namespace zarn::core {
namespace {

// A single guest id among the four is enough. viewOf turns the answer into guestInvolved, which
// makes the step undecided.
bool hasGuest(const QueueSlot& slot) noexcept {
    for (int32_t id : slot.partnerIds)
        if (id == kGuestPartnerId) return true;
    return false;
}

// Zero marks an empty partner position, so the OR of the four ids is zero just when none is set:
// {0, 0, 7, 0} gives 7, hence true.
bool anyPartner(const QueueSlot& slot) noexcept {
    return (slot.partnerIds[0] | slot.partnerIds[1] | slot.partnerIds[2] | slot.partnerIds[3]) != 0;
}

template <typename T>
bool emptyListDelta(const ListDelta<T>& delta) noexcept {
    return delta.linkChanges.empty() && delta.itemChanges.empty();
}

// One list of the step, read in one direction: the items the list takes,
// as patches of single positions or as the whole list when links change.
template <typename T>
struct ListPlan {
    // False with empty positions also stands for a list the step does not touch, so the patch
    // loops then run zero times.
    bool relinked = false;
    std::vector<T> after;                     // the whole list, when relinked
    // Indexes into the list as it stands before the step, parallel to items: items[k] goes to
    // positions[k].
    std::vector<size_t> positions;            // item changes only: where
    // These point into the delta, so the step must outlive the plan.
    std::vector<const T*> items;              // and what goes there
};

// Mirrors applyListDelta; false when it would fail or when the changes are
// of a kind it leaves to it (a repeated id, an item that changes its id).
template <typename T>
bool planList(const std::vector<T>& list, const ListDelta<T>& delta, Direction direction, ListPlan<T>& plan) {
    if (emptyListDelta(delta)) return true;
    if (!delta.linkChanges.empty()) {
        // Link changes can move, add or remove items, so single positions no longer describe the
        // result and the list is built whole. An empty result means the delta does not apply to
        // this list.
        std::optional<std::vector<T>> after = applyListDelta(list, delta, direction);
        if (!after) return false;
        plan.relinked = true;
        plan.after = std::move(*after);
        return true;
    }
    const bool undo = direction == Direction::Undo;
    int32_t largest = 0;
    for (const ItemChange<T>& change : delta.itemChanges) {
        if (change.id < 1) return false;
        largest = std::max(largest, change.id);
    }
    // Maps an id to the index of its change, so one walk over the list can match all changes
    // without a nested search. A refused set is how a repeated id is caught.
    IdTable changeAt(largest, delta.itemChanges.size());
    for (size_t c = 0; c < delta.itemChanges.size(); ++c)
        if (!changeAt.set(delta.itemChanges[c].id, static_cast<int32_t>(c))) return false;
    // Parallel to itemChanges; SIZE_MAX means the list has not shown that id yet.
    std::vector<size_t> found(delta.itemChanges.size(), SIZE_MAX);
    size_t seen = 0;
    // Stops once each change has its place. With changes for ids 7 and 3 and a list of ids 3, 5,
    // 7, 9, the walk sets found[1] = 0, then found[0] = 2, and ends before reading 9; positions
    // becomes {2, 0}.
    for (size_t i = 0; i < list.size() && seen < found.size(); ++i) {
        const int32_t c = changeAt.get(itemId(list[i]));
        if (c == IdTable::kAbsent) continue;
        found[static_cast<size_t>(c)] = i;
        ++seen;
    }
    plan.positions.reserve(found.size());
    plan.items.reserve(found.size());
    for (size_t c = 0; c < delta.itemChanges.size(); ++c) {
        const ItemChange<T>& change = delta.itemChanges[c];
        // Expected is the side the list should hold now, target the side to put there; undo swaps
        // the two.
        const std::optional<T>& expected = undo ? change.after : change.before;
        const std::optional<T>& target = undo ? change.before : change.after;
        // Without link changes every change keeps its item: both sides present.
        if (!expected || !target || found[c] == SIZE_MAX) return false;
        // The item must match the recorded side exactly, otherwise the step was taken from another
        // content. The target must keep the id, because the links around it stay as they are.
        if (!sameItem(*expected, list[found[c]]) || itemId(*target) != change.id) return false;
        plan.positions.push_back(found[c]);
        plan.items.push_back(&*target);
    }
    return true;
}

// What the step changes, read in one direction.
struct StepView {
    // The pointers here lead into the step's own optionals, so a view is valid only as long as the
    // step it was made from.
    std::vector<const Singer*> singerTargets;  // singers added or changed
    std::vector<const Singer*> singerExpected;  // parallel: the side replaced, null when added
    std::vector<int32_t> removedSingers;
    std::vector<const QueueSlot*> slotTargets;  // queue slots added or changed
    std::vector<bool> slotAdded;                // parallel
    bool guestInvolved = false;
};

// Walks the item changes and ignores links, since order alone needs no new names or checks. A
// removed queue slot leaves no trace in the view apart from its guest check.
StepView viewOf(const OperatorDelta& step, Direction direction) {
    const bool undo = direction == Direction::Undo;
    StepView view;
    view.guestInvolved = !emptyListDelta(step.guestTexts);
    for (const ItemChange<Singer>& change : step.singers.itemChanges) {
        const std::optional<Singer>& expected = undo ? change.after : change.before;
        const std::optional<Singer>& target = undo ? change.before : change.after;
        if (target) {
            view.singerTargets.push_back(&*target);
            // The null keeps the two vectors parallel and tells the rename pass in restoreStep
            // that no existing entry can carry an older name.
            view.singerExpected.push_back(expected ? &*expected : nullptr);
        } else {
            // The id is enough here: changesFit only has to find out whether a slot still refers
            // to it.
            view.removedSingers.push_back(change.id);
        }
    }
    for (const ItemChange<QueueSlot>& change : step.queue.itemChanges) {
        const std::optional<QueueSlot>& expected = undo ? change.after : change.before;
        const std::optional<QueueSlot>& target = undo ? change.before : change.after;
        // Both sides count, so a step that merely takes a guest out of a slot is left undecided as
        // well.
        if ((expected && hasGuest(*expected)) || (target && hasGuest(*target))) view.guestInvolved = true;
        if (target) {
            view.slotTargets.push_back(&*target);
            // changesFit needs this to tell which slots are new when the current performance stays
            // the same.
            view.slotAdded.push_back(!expected);
        }
    }
    if (step.currentChanged) {
        for (const CurrentSlot* side : {&step.currentBefore, &step.currentAfter})
            if (side->present && hasGuest(side->slot)) view.guestInvolved = true;
    }
    return view;
}

// The singers of the rotation the step leads to, by id, with the names a
// restore gives them. A name the restore would clean is left to it.
class SingerTable {
public:
    // Two lookups are built: at_ leads from an id to its index in the list, overrides_ from a
    // target's id to its index in names_. The second is needed because the list may still be the
    // one before the step, with the old names in it.
    SingerTable(const std::vector<Singer>& list, const StepView& view) : list_(list), at_(largestOf(list, view), list.size()) {
        for (size_t i = 0; i < list.size(); ++i) at_.set(list[i].id, static_cast<int32_t>(i));
        int32_t largest = 0;
        for (const Singer* singer : view.singerTargets) largest = std::max(largest, singer->id);
        overrides_ = IdTable(largest, view.singerTargets.size());
        names_.reserve(view.singerTargets.size());
        for (const Singer* singer : view.singerTargets) {
            overrides_.set(singer->id, static_cast<int32_t>(names_.size()));
            names_.push_back(restoredSingerName(singer->name));
        }
    }

    // Targets win over the list, so a changed singer answers with the new name even when the list
    // holds the old one. Null means an id below 1, an unknown id, or a listed name that is not
    // clean; callers treat it as a refusal. The pointer leads into this table or its list.
    const std::string* name(int32_t id) const {
        if (id < 1) return nullptr;
        const int32_t own = overrides_.get(id);
        if (own != IdTable::kAbsent) return &names_[static_cast<size_t>(own)];
        const int32_t at = at_.get(id);
        if (at == IdTable::kAbsent) return nullptr;
        const std::string& name = list_[static_cast<size_t>(at)].name;
        return singerNameIsClean(name) ? &name : nullptr;
    }
    // The restored name of the index-th target of the view.
    const std::string& targetName(size_t index) const { return names_[index]; }

private:
    static int32_t largestOf(const std::vector<Singer>& list, const StepView& view) {
        int32_t largest = 0;
        for (const Singer& singer : list) largest = std::max(largest, singer.id);
        for (const Singer* singer : view.singerTargets) largest = std::max(largest, singer->id);
        return largest;
    }

    // Held by reference, so the list must outlive the table and keep its content. restoreStep
    // therefore finishes its name lookups before it moves singerPlan.after away or patches the
    // baseline.
    const std::vector<Singer>& list_;
    IdTable at_;
    // Empty until the constructor body has found the largest target id, which sets its size.
    IdTable overrides_{0, 0};
    std::vector<std::string> names_;
};

// The checks of a restore for everything the step changed, given that the
// rotation before it passed them all. `singers` holds the rotation's
// singers after the step except for the targets, which SingerTable adds;
// `queue` the slots after the step, or before it when `extra` holds the
// patched ones (then every patched position is scanned on both sides).
// Fills `partners` with each target slot's names.
bool changesFit(const LibraryState& state, const SingerTable& singers, size_t singerCount,
                const std::vector<QueueSlot>& queue, const std::vector<const QueueSlot*>& extra, size_t queueCount,
                const CurrentSlot& current, bool currentChanged, const StepView& view, int32_t singerCounter,
                int32_t queueCounter, std::vector<PartnerNames>& partners) {
    if (view.guestInvolved) return false;
    if (singerCount > kSingerLimit || queueCount > kQueueLimit) return false;
    if (state.playbackState < kStopped || state.playbackState > kPaused || !std::isfinite(state.musicVolume))
        return false;
    // Playing and paused both need a performance to act on, so a step that takes the current one
    // away during either is refused here.
    if ((state.playbackState == kPlaying || state.playbackState == kPaused) && !current.present) return false;

    for (size_t k = 0; k < view.singerTargets.size(); ++k) {
        const Singer& singer = *view.singerTargets[k];
        // The counter must lie above each id in use: with a counter of 8, ids 1 to 7 fit and 8
        // does not. A name that is empty once restored is refused too.
        if (singer.id < 1 || singer.id >= singerCounter || singers.targetName(k).empty()) return false;
    }
    // A slot the step did not touch may still name a removed singer, as owner or as partner, so
    // this is the one check that reads the whole queue for singer references.
    if (!view.removedSingers.empty()) {
        int32_t largest = 0;
        for (int32_t id : view.removedSingers) largest = std::max(largest, id);
        IdTable removed(largest, view.removedSingers.size());
        for (int32_t id : view.removedSingers) removed.set(id, 0);
        auto names = [&](const QueueSlot& slot) {
            if (removed.contains(slot.singerId)) return true;
            // Only positive ids refer to singers; zero is an empty position.
            for (int32_t id : slot.partnerIds)
                if (id > 0 && removed.contains(id)) return true;
            return false;
        };
        for (const QueueSlot& slot : queue)
            if (names(slot)) return false;
        for (const QueueSlot* slot : extra)
            if (names(*slot)) return false;
        if (current.present && names(current.slot)) return false;
    }

    const SingerNameLookup lookup = [&](int32_t id) { return singers.name(id); };
    auto slotFits = [&](const QueueSlot& slot, PartnerNames& names) {
        // The song must be in the library now. entryFor later dereferences the same lookup without
        // asking again.
        if (slot.id < 1 || slot.id >= queueCounter || state.findSongById(slot.songId) == nullptr) return false;
        if (singers.name(slot.singerId) == nullptr) return false;
        // Without partners the names keep their default value, which is what the entry then takes.
        if (!anyPartner(slot)) return true;
        return resolvePartnerNames(lookup, slot.singerId, slot.partnerIds, names, false);
    };
    // One more place than there are targets: with two targets, partners[0] and partners[1] are
    // theirs and partners[2], the back, belongs to a changed current performance.
    partners.assign(view.slotTargets.size() + 1, PartnerNames{});
    for (size_t k = 0; k < view.slotTargets.size(); ++k)
        if (!slotFits(*view.slotTargets[k], partners[k])) return false;
    if (currentChanged && current.present && !slotFits(current.slot, partners.back())) return false;

    // One set of ids for the queue and the current performance.
    if (current.present) {
        // A changed current performance may collide with any queue slot, so the whole queue is
        // compared. An unchanged one was already apart from the old slots, and comparing the added
        // ones is enough.
        if (currentChanged) {
            for (const QueueSlot& slot : queue)
                if (slot.id == current.slot.id) return false;
            for (const QueueSlot* slot : extra)
                if (slot->id == current.slot.id) return false;
        } else {
            for (size_t k = 0; k < view.slotTargets.size(); ++k)
                if (view.slotAdded[k] && view.slotTargets[k]->id == current.slot.id) return false;
        }
    }
    return true;
}

// The entry a restore builds for a slot: the library's song, the singer's
// restored name and the resolved partner names.
QueueEntry entryFor(const LibraryState& state, const QueueSlot& slot, const SingerTable& singers,
                    PartnerNames&& partners) {
    // Call this only for a slot changesFit has accepted: the song and the singer's name are
    // dereferenced unchecked. The partner names are moved out of the caller's vector.
    QueueEntry entry;
    entry.id = slot.id;
    entry.singerId = slot.singerId;
    entry.song = *state.findSongById(slot.songId);
    entry.songStamp = state.songRevision;
    entry.singerName = *singers.name(slot.singerId);
    entry.partnerIds = slot.partnerIds;
    entry.partnerNames = std::move(partners);
    return entry;
}

// Names of an untouched entry whose singer or partner was renamed.
struct NamePatch {
    size_t position;  // in the queue after the step; SIZE_MAX for the current
    // An unset optional leaves that part of the entry alone, so an owner's new name does not
    // rewrite the partner names and the reverse.
    std::optional<std::string> singerName;
    std::optional<PartnerNames> partnerNames;
};

}  // namespace

StepRestore restoreStep(LibraryState& state, OperatorSnapshot& baseline, const OperatorDelta& step,
                        Direction direction) {
    const bool undo = direction == Direction::Undo;
    // A refusal found here is the whole restore's to record.
    BoundaryRejectionReport discarded;
    BoundaryRejectionScope scope(discarded);

    const StepView view = viewOf(step, direction);
    if (view.guestInvolved) return StepRestore::Undecided;
    // Worked on as a copy; the baseline's own is replaced at the very end, once nothing can return
    // Undecided.
    CurrentSlot current = baseline.current;
    if (step.currentChanged) {
        // The baseline must stand on the side the step leaves: the after side for undo, the before
        // side for redo.
        if (!(baseline.current == (undo ? step.currentAfter : step.currentBefore))) return StepRestore::Undecided;
        current = undo ? step.currentBefore : step.currentAfter;
    }
    ListPlan<Singer> singerPlan;
    ListPlan<QueueSlot> queuePlan;
    if (!planList(baseline.singers, step.singers, direction, singerPlan)) return StepRestore::Undecided;
    if (!planList(baseline.queue, step.queue, direction, queuePlan)) return StepRestore::Undecided;
    // Without link changes these are the lists before the step, with the old items still at the
    // patched positions. That is why SingerTable overrides names and changesFit gets the slot
    // targets as extra.
    const std::vector<Singer>& singerList = singerPlan.relinked ? singerPlan.after : baseline.singers;
    const std::vector<QueueSlot>& queueList = queuePlan.relinked ? queuePlan.after : baseline.queue;

    const SingerTable singers(singerList, view);
    std::vector<PartnerNames> partners;
    const std::vector<const QueueSlot*> noExtra;
    if (!changesFit(state, singers, singerList.size(), queueList, queuePlan.relinked ? noExtra : view.slotTargets,
                    queueList.size(), current, step.currentChanged, view, baseline.singerCounter,
                    baseline.queueCounter, partners))
        return StepRestore::Undecided;

    // Singers whose entries carry another name now; the entries of singers
    // that keep theirs are already what a restore would build.
    std::vector<int32_t> renamed;
    // Compares the names as restored, not as stored, so a change that ends in the same restored
    // name causes no patches.
    for (size_t k = 0; k < view.singerTargets.size(); ++k) {
        const Singer* before = view.singerExpected[k];
        if (before != nullptr && restoredSingerName(before->name) != singers.targetName(k))
            renamed.push_back(view.singerTargets[k]->id);
    }

    // Everything that allocates happens before the first change.
    int32_t largestTarget = 0;
    for (const QueueSlot* slot : view.slotTargets) largestTarget = std::max(largestTarget, slot->id);
    // Leads from a slot id to its index in fresh. It also answers whether a queue position is
    // built anew or keeps its live entry.
    IdTable targetAt(largestTarget, view.slotTargets.size());
    for (size_t k = 0; k < view.slotTargets.size(); ++k) targetAt.set(view.slotTargets[k]->id, static_cast<int32_t>(k));
    std::vector<QueueEntry> fresh;
    fresh.reserve(view.slotTargets.size());
    for (size_t k = 0; k < view.slotTargets.size(); ++k)
        fresh.push_back(entryFor(state, *view.slotTargets[k], singers, std::move(partners[k])));
    std::optional<QueueEntry> freshCurrent;
    // Stays empty both when the current performance is unchanged and when the step clears it;
    // step.currentChanged tells the two apart at the end.
    if (step.currentChanged && current.present)
        freshCurrent = entryFor(state, current.slot, singers, std::move(partners.back()));

    std::vector<NamePatch> namePatches;
    if (!renamed.empty()) {
        int32_t largest = 0;
        for (int32_t id : renamed) largest = std::max(largest, id);
        IdTable isRenamed(largest, renamed.size());
        for (int32_t id : renamed) isRenamed.set(id, 0);
        const SingerNameLookup lookup = [&](int32_t id) { return singers.name(id); };
        // Gives false only when the partner names cannot be resolved. A slot that names no renamed
        // singer returns true and adds no patch.
        auto patchFor = [&](const QueueSlot& slot, size_t position) -> bool {
            bool partnerRenamed = false;
            for (int32_t id : slot.partnerIds)
                if (id > 0 && isRenamed.contains(id)) partnerRenamed = true;
            const bool own = isRenamed.contains(slot.singerId);
            if (!own && !partnerRenamed) return true;
            NamePatch patch{position, std::nullopt, std::nullopt};
            if (own) patch.singerName = *singers.name(slot.singerId);
            if (partnerRenamed) {
                PartnerNames names{};
                if (!resolvePartnerNames(lookup, slot.singerId, slot.partnerIds, names, false)) return false;
                patch.partnerNames = std::move(names);
            }
            namePatches.push_back(std::move(patch));
            return true;
        };
        // The index counts in the queue after the step, so the patches may be applied only once
        // the queue has its new order.
        for (size_t i = 0; i < queueList.size(); ++i) {
            if (targetAt.contains(queueList[i].id)) continue;  // built afresh
            if (!patchFor(queueList[i], i)) return StepRestore::Undecided;
        }
        if (current.present && !freshCurrent && !patchFor(current.slot, SIZE_MAX)) return StepRestore::Undecided;
    }

    // The queue's new order: the entries that keep their place at both ends
    // stay, the stretch between is rebuilt from its own live entries.
    const size_t liveCount = state.queue.size();
    // Takes the live queue [1,2,3,4,5] and the wanted [1,3,4,2,5]: head and tail both become 1,
    // the stretch has three places, sources is {2, 3, 1}, and permute is true.
    const size_t wanted = queueList.size();
    size_t head = 0, tail = 0;
    std::vector<int32_t> sources;  // for each wanted position in the stretch: live position, or -1 for fresh
    bool permute = false;
    std::vector<QueueEntry> middle;
    if (queuePlan.relinked) {
        // The baseline's slots stand in for the live entries, index by index. This holds because
        // the caller guarantees that baseline and rotation are equal.
        const std::vector<QueueSlot>& live = baseline.queue;
        while (head < liveCount && head < wanted && live[head].id == queueList[head].id) ++head;
        // Counting from what head left over keeps the two ends from overlapping. Going from
        // [1,2,3] to [1,3] gives head 1 and tail 1, which leaves one live entry to erase and no
        // place to fill.
        while (tail < liveCount - head && tail < wanted - head &&
               live[liveCount - 1 - tail].id == queueList[wanted - 1 - tail].id)
            ++tail;
        int32_t largest = 0;
        for (size_t i = head; i < liveCount - tail; ++i) largest = std::max(largest, live[i].id);
        IdTable liveAt(largest, liveCount - tail - head);
        for (size_t i = head; i < liveCount - tail; ++i) liveAt.set(live[i].id, static_cast<int32_t>(i));
        sources.reserve(wanted - tail - head);
        bool allLive = true;
        for (size_t j = head; j < wanted - tail; ++j) {
            const int32_t id = queueList[j].id;
            // A changed slot is taken from fresh even if an older entry with its id is live in the
            // stretch.
            if (targetAt.contains(id)) {
                sources.push_back(-1);
                allLive = false;
                continue;
            }
            const int32_t at = liveAt.get(id);
            if (at == IdTable::kAbsent) return StepRestore::Undecided;  // an unchanged slot must be live
            sources.push_back(at);
        }
        // With no fresh entry and equal lengths the stretch only reorders its own entries, so they
        // can be moved in place without a second vector.
        permute = allLive && liveCount == wanted;
        if (!permute) middle.reserve(wanted - tail - head);
        // Growing now means the later insert needs no new storage. No return of Undecided follows,
        // and until the moves begin only the capacity differs.
        if (wanted > state.queue.capacity()) state.queue.reserve(wanted);
    }
    std::vector<size_t> singerPositions;
    std::vector<Singer> newSingers;
    std::vector<Singer> baselineSingerItems;
    if (singerPlan.relinked) {
        // Copied rather than moved, because two versions are needed: the live list gets cleaned
        // names, the baseline keeps the stored ones.
        newSingers = singerPlan.after;
        for (Singer& singer : newSingers)
            if (!singerNameIsClean(singer.name)) singer.name = restoredSingerName(singer.name);
    } else {
        baselineSingerItems.reserve(singerPlan.items.size());
        for (const Singer* singer : singerPlan.items) baselineSingerItems.push_back(*singer);
    }
    std::vector<std::string> liveSingerNames;
    liveSingerNames.reserve(singerPlan.items.size());
    for (size_t k = 0; k < singerPlan.items.size(); ++k)
        liveSingerNames.push_back(*singers.name(singerPlan.items[k]->id));
    std::vector<QueueSlot> baselineQueueItems;
    for (const QueueSlot* slot : queuePlan.items) baselineQueueItems.push_back(*slot);
    std::vector<bool> settled(permute ? wanted - tail - head : 0, false);

    // From here on only moves: the rotation changes whole or not at all.
    ++state.rotationRevision;
    ++state.queueRevision;
    if (singerPlan.relinked) {
        state.singers = std::move(newSingers);
        baseline.singers = std::move(singerPlan.after);
    } else {
        for (size_t k = 0; k < singerPlan.positions.size(); ++k) {
            const size_t at = singerPlan.positions[k];
            // The live singer takes the restored name, while the baseline takes the recorded item
            // with its name as stored.
            state.singers[at].name = std::move(liveSingerNames[k]);
            baseline.singers[at] = std::move(baselineSingerItems[k]);
        }
    }

    // Each entry of fresh can be handed out once, since the caller moves from it. Call it only
    // with an id that targetAt contains; the index is not checked.
    auto freshFor = [&](int32_t id) -> QueueEntry&& {
        return std::move(fresh[static_cast<size_t>(targetAt.get(id))]);
    };
    if (queuePlan.relinked) {
        const size_t stretch = wanted - tail - head;
        if (permute) {
            // Each cycle of the permutation: the first entry waits aside
            // while every place takes the entry it wants.
            auto source = [&](size_t i) { return static_cast<size_t>(sources[i - head]); };
            // For sources {2, 3, 1} and head 1, entry 1 waits aside, place 1 takes entry 2, place
            // 2 takes entry 3, and place 3 takes the waiting one. The settled flags keep later
            // starts from running the same cycle again.
            for (size_t start = head; start < head + stretch; ++start) {
                if (settled[start - head]) continue;
                size_t i = start;
                if (source(start) != start) {
                    QueueEntry waiting = std::move(state.queue[start]);
                    for (; source(i) != start; i = source(i)) {
                        state.queue[i] = std::move(state.queue[source(i)]);
                        settled[i - head] = true;
                    }
                    state.queue[i] = std::move(waiting);
                }
                settled[i - head] = true;
            }
        } else {
            // The stretch is gathered in full before anything is written back, otherwise a live
            // entry could be overwritten before its new place has taken it.
            for (size_t j = head; j < head + stretch; ++j) {
                const int32_t at = sources[j - head];
                if (at < 0) middle.push_back(freshFor(queueList[j].id));
                else middle.push_back(std::move(state.queue[static_cast<size_t>(at)]));
            }
            const size_t liveStretch = liveCount - tail - head;
            // Places both stretches share are assigned, and just the difference is inserted or
            // erased: from two live entries to three, two are assigned and one is inserted at head
            // + 2.
            const size_t common = std::min(stretch, liveStretch);
            auto at = [&](size_t position) { return state.queue.begin() + static_cast<ptrdiff_t>(position); };
            for (size_t i = 0; i < common; ++i) state.queue[head + i] = std::move(middle[i]);
            if (stretch > common)
                state.queue.insert(at(head + common), std::make_move_iterator(middle.begin() + static_cast<ptrdiff_t>(common)),
                                   std::make_move_iterator(middle.end()));
            else if (liveStretch > common)
                state.queue.erase(at(head + common), at(head + liveStretch));
        }
        // Targets outside the rebuilt stretch keep their place.
        for (size_t j = 0; j < wanted; ++j) {
            // Skips the stretch, whose fresh entries are already used up. With head 2, a stretch
            // of 3 and 7 wanted, the loop handles 0, 1, 5 and 6.
            if (j == head) j = head + stretch;
            // The jump may land on the end when no tail was kept, so the bound is tested again
            // before the list is read.
            if (j >= wanted) break;
            if (targetAt.contains(queueList[j].id)) state.queue[j] = freshFor(queueList[j].id);
        }
        // Must come after the loop above, because queueList refers to queuePlan.after.
        baseline.queue = std::move(queuePlan.after);
    } else {
        for (size_t k = 0; k < queuePlan.positions.size(); ++k) {
            const size_t at = queuePlan.positions[k];
            state.queue[at] = freshFor(queuePlan.items[k]->id);
            baseline.queue[at] = baselineQueueItems[k];
        }
    }
    for (NamePatch& patch : namePatches) {
        // A patch for the current performance exists only if the step left that performance
        // unchanged, so state.current still holds its entry here.
        QueueEntry& entry = patch.position == SIZE_MAX ? *state.current : state.queue[patch.position];
        if (patch.singerName) entry.singerName = std::move(*patch.singerName);
        if (patch.partnerNames) entry.partnerNames = std::move(*patch.partnerNames);
    }
    if (step.currentChanged) {
        if (freshCurrent) state.current = std::move(*freshCurrent);
        else state.current.reset();
    }
    baseline.current = current;
    return StepRestore::Restored;
}

bool stepKeepsFit(const LibraryState& state, const OperatorSnapshot& after, const OperatorDelta& step) {
    BoundaryRejectionReport discarded;
    BoundaryRejectionScope scope(discarded);
    const StepView view = viewOf(step, Direction::Redo);
    if (view.guestInvolved) return false;
    const SingerTable singers(after.singers, view);
    std::vector<PartnerNames> partners;
    // The snapshot's lists already hold the step's results, so there are no extra slots to pass.
    // The partner names are resolved just for the check and then dropped.
    return changesFit(state, singers, after.singers.size(), after.queue, {}, after.queue.size(), after.current,
                      step.currentChanged, view, after.singerCounter, after.queueCounter, partners);
}

}  // namespace zarn::core
