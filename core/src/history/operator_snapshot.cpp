/*
 * Turns the rotation into a snapshot, compares the two and puts a snapshot back. A capture reduces
 * queue entries to slots of ids plus the typed guest names; a restore makes entries of the slots
 * again, with songs from the library and names from the snapshot's singers. The restore first
 * plans all slots and finishes its checks, then moves entries into place, so a refusal leaves the
 * singers, the queue order and the current performance alone, though revisions and song stamps may
 * have moved. A read-only twin of those checks tells whether a restore would change nothing.
 */
#include "history/operator_snapshot.h"

#include <algorithm>
#include <cstring>

#include "admission/history_limits.h"
#include "admission/rotation_admission.h"
#include "history/id_table.h"
#include "records/event_text.h"
#include "records/library_state.h"
#include "zarn/parameters.h"
#include "record_admission/record_admission.h"

namespace zarn::core {
namespace {

// In bytes, not characters: it is compared with the string's size.
constexpr uint64_t kGuestTextLimit = 1024;

// Ordering by entry id makes the list independent of the queue's order, so merely moving entries
// does not show up as a change of guest texts.
void sortByEntryId(std::vector<GuestPartnerText>& texts) {
    std::stable_sort(texts.begin(), texts.end(),
                     [](const GuestPartnerText& a, const GuestPartnerText& b) { return a.entryId < b.entryId; });
}

// Must give the same list as the pass in captureOperatorSnapshot, because snapshotMatchesState
// compares one with the other.
std::vector<GuestPartnerText> guestTextsOf(const LibraryState& state) {
    std::vector<GuestPartnerText> texts;
    auto collect = [&](const QueueEntry& entry) {
        const std::string* text = guestTextOf(entry);
        if (text != nullptr && !text->empty()) texts.push_back({entry.id, *text});
    };
    for (const QueueEntry& entry : state.queue) collect(entry);
    if (state.current) collect(*state.current);
    sortByEntryId(texts);
    return texts;
}

template <typename T>
bool sameList(const std::vector<T>& a, const std::vector<T>& b) noexcept {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!sameItem(a[i], b[i])) return false;
    return true;
}

// Decides whether an entry's own song copy still equals the library's record. A field left out
// here would let an outdated copy be reused.
bool sameSong(const Song& a, const Song& b) noexcept {
    return a.id == b.id && a.path == b.path && a.title == b.title && a.artist == b.artist && a.format == b.format &&
           a.cdgPath == b.cdgPath && a.ruzazidProvider == b.ruzazidProvider && a.zipIdentity == b.zipIdentity;
}

// Library songs by id, each looked up once: a queue names few songs many
// times, and each lookup by id walks the library's song records.
class SongLookup {
public:
    // The table keeps positions in state.songs, so the songs must stay put while a lookup is in
    // use.
    explicit SongLookup(const LibraryState& state)
        : state_(state), positions_(std::max(state.nextSongId, 1), state.songs.size()) {}

    const Song* find(int32_t id) {
        if (id < 1) return nullptr;
        // The table gives three answers: kAbsent for an id not asked for yet, kMissing for one the
        // library does not have, or the song's position. Misses are remembered too, so ten slots
        // with the same unknown song cost one walk.
        int32_t known = positions_.get(id);
        if (known == kMissing) return nullptr;
        if (known != IdTable::kAbsent) return &state_.songs[static_cast<size_t>(known)];
        std::optional<size_t> position = state_.songPosition(id);
        positions_.set(id, position ? static_cast<int32_t>(*position) : kMissing);
        return position ? &state_.songs[*position] : nullptr;
    }

private:
    static constexpr int32_t kMissing = -1;
    const LibraryState& state_;
    IdTable positions_;
};

// Rewrites the snapshot in the form the admission rules take. The counts go first, so lists that
// are too long are refused before room is reserved for them.
bool admitRotationSnapshot(const OperatorSnapshot& snapshot, const LibraryState& state, SongLookup& songs) {
    if (!admitRotationCounts(snapshot.singers.size(), snapshot.queue.size(), std::nullopt)) return false;
    RotationItems items;
    items.singers.reserve(snapshot.singers.size());
    for (const Singer& singer : snapshot.singers) items.singers.push_back(singerItem(singer));
    auto item = [&](const QueueSlot& slot) {
        // The rules get 1 or 0 for the song, which tells whether the library has it, instead of
        // its id.
        int32_t found = songs.find(slot.songId) != nullptr ? 1 : 0;
        return zarn_state_performance_item{slot.id, slot.singerId, found, 0};
    };
    items.queue.reserve(snapshot.queue.size());
    for (const QueueSlot& slot : snapshot.queue) items.queue.push_back(item(slot));
    if (snapshot.current.present) items.current = item(snapshot.current.slot);
    items.nextSingerId = snapshot.singerCounter;
    items.nextQueueEntryId = snapshot.queueCounter;
    items.nextHistoryEntryId = 1;
    // Playback state and volume are not in a snapshot, so the live ones are judged together with
    // its lists.
    items.playbackState = state.playbackState;
    items.musicVolume = state.musicVolume;
    return admitRotationItems(items);
}

// For each singer of `wanted` (cleaned names): absent from `live` or named otherwise there.
std::vector<bool> renamedSingers(const std::vector<Singer>& live, const std::vector<Singer>& wanted) {
    std::vector<bool> renamed(wanted.size(), true);
    int32_t largest = 0;
    for (const Singer& singer : live) largest = std::max(largest, singer.id);
    IdTable liveAt(largest, live.size());
    for (size_t i = 0; i < live.size(); ++i) liveAt.set(live[i].id, static_cast<int32_t>(i));
    for (size_t i = 0; i < wanted.size(); ++i) {
        // The same index is tried first, which spares the table while both lists run in parallel.
        // With live singers 1 "A", 2 "B" and wanted 2 "B", 1 "C", the result is false, true.
        int32_t at = i < live.size() && live[i].id == wanted[i].id ? static_cast<int32_t>(i) : liveAt.get(wanted[i].id);
        renamed[i] = at == IdTable::kAbsent || live[static_cast<size_t>(at)].name != wanted[i].name;
    }
    return renamed;
}

// How one slot becomes a queue entry: an entry of the live rotation that
// already has its song and id, patched where names differ, or a new one.
struct SlotPlan {
    // A finished plan has either `reused` or `fresh` set, not both. A `reused` equal to the live
    // queue's length means the live current performance.
    int32_t reused = -1;        // position in the live pool
    int32_t fresh = -1;         // index into the new entries
    int32_t singerName = -1;    // index into the replacement names
    int32_t partnerNames = -1;  // index into the replacement partner names
    bool untouched = false;     // a reused entry that needs no patch at all
};

}  // namespace

// Whether cleanTextField would leave the name as it is.
bool singerNameIsClean(const std::string& name) noexcept {
    // An empty name passes as clean, so callers that need a name test for emptiness themselves.
    if (name.empty() || name.front() == ' ' || name.back() == ' ') return name.empty();
    // Without the cast, bytes from 0x80 up would be negative where char is signed and pass for
    // control characters.
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    return true;
}

std::string restoredSingerName(const std::string& name) {
    return singerNameIsClean(name) ? name : cleanTextField(name);
}

// The song record and the names are left behind; a restore finds them again by id, except a
// guest's name, which has no singer to come from.
QueueSlot slotOf(const QueueEntry& entry) noexcept {
    return QueueSlot{entry.id, entry.singerId, entry.song.id, entry.partnerIds};
}

// The first guest counts. The pointer leads into the entry and is good only while the entry stays
// unchanged.
const std::string* guestTextOf(const QueueEntry& entry) noexcept {
    for (size_t i = 0; i < entry.partnerIds.size(); ++i)
        if (entry.partnerIds[i] == kGuestPartnerId) return &entry.partnerNames[i];
    return nullptr;
}

// Counters and songStamp do not take part. The plain ids are compared before the lists that hold
// strings.
bool OperatorSnapshot::sameContent(const OperatorSnapshot& other) const noexcept {
    return current == other.current && queue == other.queue && sameList(singers, other.singers) &&
           sameList(guestTexts, other.guestTexts);
}

// Two singers with names of capacity 15 and three slots, with no spare room and no guests, count
// 112 + 2 * 40 + 3 * 28 + 2 * 16 = 308.
uint64_t OperatorSnapshot::countedBytes() const noexcept {
    uint64_t bytes = saturatingSize(112, singers.capacity(), 40);
    bytes = saturatingSize(bytes, queue.capacity(), 28);
    for (const Singer& singer : singers) bytes = saturatingSize(bytes, singer.name.capacity() + 1, 1);
    bytes = saturatingSize(bytes, guestTexts.capacity(), 40);
    for (const GuestPartnerText& text : guestTexts) bytes = saturatingSize(bytes, text.text.capacity(), 1);
    return bytes;
}

OperatorSnapshot captureOperatorSnapshot(const LibraryState& state) {
    OperatorSnapshot snapshot;
    snapshot.singerCounter = state.nextSingerId;
    snapshot.queueCounter = state.nextQueueEntryId;
    snapshot.singers = state.singers;
    // The slots are reserved exactly while guestTexts grows by push_back, which is why
    // copiedSnapshotBytes rounds a capture's texts up to a power of two.
    snapshot.queue.reserve(state.queue.size());
    // One pass over the queue for slots and guest texts: the entries are
    // large, so reading them is what a capture costs.
    auto collectGuest = [&](const QueueEntry& entry) {
        const std::string* text = guestTextOf(entry);
        if (text != nullptr && !text->empty()) snapshot.guestTexts.push_back({entry.id, *text});
    };
    // Ends as the stamp all entries share, or 0 when they differ: 7, 7, 7 gives 7 and 7, 8, 7
    // gives 0. With an empty queue it starts at the library's revision, which the current
    // performance must then match.
    uint64_t stamp = state.queue.empty() ? state.songRevision : state.queue.front().songStamp;
    for (const QueueEntry& entry : state.queue) {
        snapshot.queue.push_back(slotOf(entry));
        collectGuest(entry);
        if (entry.songStamp != stamp) stamp = 0;
    }
    if (state.current) {
        snapshot.current = CurrentSlot{true, slotOf(*state.current)};
        collectGuest(*state.current);
        if (state.current->songStamp != stamp) stamp = 0;
    }
    snapshot.songStamp = stamp;
    sortByEntryId(snapshot.guestTexts);
    return snapshot;
}

// Unlike sameContent this includes the id counters. The order runs from cheap to costly, with
// singer names and guest texts last. The song stamps are not compared.
bool snapshotMatchesState(const OperatorSnapshot& snapshot, const LibraryState& state) {
    if (snapshot.singerCounter != state.nextSingerId || snapshot.queueCounter != state.nextQueueEntryId) return false;
    if (snapshot.singers.size() != state.singers.size() || snapshot.queue.size() != state.queue.size()) return false;
    CurrentSlot current;
    if (state.current) current = CurrentSlot{true, slotOf(*state.current)};
    if (!(current == snapshot.current)) return false;
    for (size_t i = 0; i < state.queue.size(); ++i)
        if (!(slotOf(state.queue[i]) == snapshot.queue[i])) return false;
    if (!sameList(snapshot.singers, state.singers)) return false;
    return sameList(snapshot.guestTexts, guestTextsOf(state));
}

bool restoreOperatorSnapshot(LibraryState& state, const OperatorSnapshot& snapshot, RestoreHint hint) {
    // The hint is taken only when its song copies are at the library's present revision and its
    // queue has the live length. That its slots equal the live ones is the caller's promise;
    // nothing here compares them.
    const OperatorSnapshot* known = hint.live != nullptr && hint.live->songStamp == state.songRevision &&
                                            hint.live->queue.size() == state.queue.size()
                                        ? hint.live
                                        : nullptr;
    // The revisions rise before the first check, so also when the restore is refused. A history
    // then compares the content once more instead of missing a change.
    ++state.rotationRevision;
    ++state.queueRevision;
    SongLookup songs(state);
    if (!admitRotationSnapshot(snapshot, state, songs)) return false;

    // Singers, with the names cleaned as the event state keeps them.
    std::vector<Singer> singers = snapshot.singers;
    int32_t largestSinger = 0;
    for (Singer& singer : singers) {
        if (!singerNameIsClean(singer.name)) singer.name = cleanTextField(std::move(singer.name));
        // Tested after the cleaning, which may leave nothing of a name.
        if (singer.id < 1 || singer.name.empty()) return false;
        largestSinger = std::max(largestSinger, singer.id);
    }
    IdTable singerAt(largestSinger, singers.size());
    for (size_t i = 0; i < singers.size(); ++i)
        if (!singerAt.set(singers[i].id, static_cast<int32_t>(i))) return false;
    // Entries carry their singers' live names, so only the entries of a
    // singer named otherwise here need their names compared.
    const std::vector<bool> renamed = renamedSingers(state.singers, singers);
    auto keepsName = [&](int32_t singerId) {
        int32_t at = singerAt.get(singerId);
        return at != IdTable::kAbsent && !renamed[static_cast<size_t>(at)];
    };

    // Guest texts: at most one per slot, each a sound name of its entry.
    const bool hasCurrent = snapshot.current.present;
    const size_t slotCount = snapshot.queue.size() + (hasCurrent ? 1 : 0);
    if (snapshot.guestTexts.size() > slotCount) return false;
    int32_t largestGuestEntry = 0;
    for (const GuestPartnerText& text : snapshot.guestTexts)
        largestGuestEntry = std::max(largestGuestEntry, text.entryId);
    IdTable guestAt(largestGuestEntry, snapshot.guestTexts.size());
    for (size_t i = 0; i < snapshot.guestTexts.size(); ++i) {
        const std::string& text = snapshot.guestTexts[i].text;
        // A std::string may hold a zero byte inside, hence the search over its whole length.
        if (text.empty() || text.size() > kGuestTextLimit || std::memchr(text.data(), 0, text.size()) != nullptr ||
            !zarn_lib_utf8_check(text.data(), text.size()))
            return false;
        if (!guestAt.set(snapshot.guestTexts[i].entryId, static_cast<int32_t>(i))) return false;
    }
    // Marks the texts a slot has claimed. One left unclaimed after the planning belongs to no
    // guest and refuses the snapshot.
    std::vector<bool> guestUsed(snapshot.guestTexts.size(), false);

    // Live entries whose ids keep their places at both ends of the queue stay
    // where they are; only the stretch between them is rebuilt, from the
    // live entries of that stretch and the live current performance.
    const size_t liveQueue = state.queue.size();
    const size_t wanted = snapshot.queue.size();
    // The known copy answers without a look at the large live entries.
    auto liveId = [&](size_t i) { return known != nullptr ? known->queue[i].id : state.queue[i].id; };
    // Live ids 1 2 3 4 5 and wanted 1 3 2 4 5 give head 1 and tail 2, so positions 1 and 2 are
    // rebuilt.
    size_t head = 0;
    while (head < liveQueue && head < wanted && liveId(head) == snapshot.queue[head].id) ++head;
    size_t tail = 0;
    // The tail may take only what the head left over. For two equal queues of three the head is 3
    // and the tail 0, and no entry is counted twice.
    while (tail < liveQueue - head && tail < wanted - head &&
           liveId(liveQueue - 1 - tail) == snapshot.queue[wanted - 1 - tail].id)
        ++tail;
    const size_t liveEnd = liveQueue - tail;
    const size_t wantedEnd = wanted - tail;
    int32_t largestLive = state.current ? state.current->id : 0;
    for (size_t i = head; i < liveEnd; ++i) largestLive = std::max(largestLive, liveId(i));
    // Holds just the stretch and the current performance, which is the extra 1. Entries at both
    // ends are found through inPlace instead.
    IdTable liveAt(largestLive, liveEnd - head + 1);
    for (size_t i = head; i < liveEnd; ++i) liveAt.set(liveId(i), static_cast<int32_t>(i));
    // The current performance gets the position one past the queue, and live() turns that back
    // into state.current.
    if (state.current) liveAt.set(state.current->id, static_cast<int32_t>(liveQueue));
    auto live = [&](int32_t at) -> QueueEntry& {
        return static_cast<size_t>(at) < liveQueue ? state.queue[static_cast<size_t>(at)] : *state.current;
    };
    // The live position of a slot that keeps its place, or none.
    auto inPlace = [&](size_t i) -> int32_t {
        if (i < head) return static_cast<int32_t>(i);
        // Counted from the end, as the lengths may differ: with 5 live, 6 wanted and a tail of 2,
        // wanted position 4 is live position 3.
        if (i >= wantedEnd && i < wanted) return static_cast<int32_t>(liveQueue - (wanted - i));
        return IdTable::kAbsent;
    };

    int32_t largestSlot = 0;
    for (const QueueSlot& slot : snapshot.queue) largestSlot = std::max(largestSlot, slot.id);
    if (hasCurrent) largestSlot = std::max(largestSlot, snapshot.current.slot.id);
    // One table for the queue and the current performance, so that an id cannot stand in both.
    IdTable slotIds(largestSlot, slotCount);

    // The current performance, when there is one, has the last plan, behind those of the queue.
    std::vector<SlotPlan> plans(slotCount);
    std::vector<QueueEntry> freshEntries;
    std::vector<std::string> names;
    std::vector<PartnerNames> partners;
    const SingerNameLookup singerName = [&](int32_t id) -> const std::string* {
        int32_t at = singerAt.get(id);
        return at == IdTable::kAbsent ? nullptr : &singers[static_cast<size_t>(at)].name;
    };
    // Settles how one slot gets its entry, trying the cheapest way first: a live entry left as it
    // is, a live entry with patches, a new entry. It moves nothing yet, and false refuses the
    // whole restore.
    auto plan = [&](const QueueSlot& slot, SlotPlan& out, int32_t place) -> bool {
        if (slot.id < 1 || !slotIds.set(slot.id, 0)) return false;
        int32_t singerPosition = singerAt.get(slot.singerId);
        if (singerPosition == IdTable::kAbsent) return false;
        const std::string& name = singers[static_cast<size_t>(singerPosition)].name;
        const Song* song = songs.find(slot.songId);
        if (song == nullptr) return false;

        PartnerNames partnerNames{};
        // The bitwise or is 0 only when all four ids are 0.
        const bool anyPartner = (slot.partnerIds[0] | slot.partnerIds[1] | slot.partnerIds[2] | slot.partnerIds[3]) != 0;
        // The place goes first because liveAt does not know the entries at both ends.
        int32_t liveEntry = place != IdTable::kAbsent ? place : liveAt.get(slot.id);
        if (!anyPartner && liveEntry != IdTable::kAbsent && keepsName(slot.singerId)) {
            // An entry without partners whose song copy is still the
            // library's and whose singer keeps its name needs nothing.
            const size_t at = static_cast<size_t>(liveEntry);
            bool same = false;
            // The known copy vouches for the song stamp as well as the slot. It does not list the
            // current performance in its queue, so that one is read directly.
            if (known != nullptr && at < liveQueue) {
                same = known->queue[at] == slot;
            } else {
                const QueueEntry& entry = live(liveEntry);
                same = entry.songStamp == state.songRevision && slotOf(entry) == slot;
            }
            if (same) {
                out.reused = liveEntry;
                out.untouched = true;
                return true;
            }
        }
        if (anyPartner) {
            for (size_t i = 0; i < slot.partnerIds.size(); ++i) {
                if (slot.partnerIds[i] != kGuestPartnerId) continue;
                int32_t text = guestAt.get(slot.id);
                // A guest needs a text recorded for its own entry, and that text not yet claimed.
                if (text == IdTable::kAbsent || guestUsed[static_cast<size_t>(text)]) return false;
                guestUsed[static_cast<size_t>(text)] = true;
                partnerNames[i] = snapshot.guestTexts[static_cast<size_t>(text)].text;
                break;
            }
            // Singer partners take their (cleaned) names from the snapshot;
            // an empty slot or the guest ends the list.
            if (!resolvePartnerNames(singerName, slot.singerId, slot.partnerIds, partnerNames, false)) return false;
        }

        // An old stamp does not mean an old song, since the revision also moves when another song
        // changes. Comparing the records saves a new entry, and the refreshed stamp spares the
        // comparison next time.
        if (liveEntry != IdTable::kAbsent && sameSong(live(liveEntry).song, *song)) {
            QueueEntry& entry = live(liveEntry);
            entry.songStamp = state.songRevision;  // the copy was just found current
            out.reused = liveEntry;
            if (entry.singerName != name) {
                // The replacement is copied now and moved in later, because copying may throw and
                // the moving stage must not.
                out.singerName = static_cast<int32_t>(names.size());
                names.push_back(name);
            }
            if (entry.partnerNames != partnerNames) {
                out.partnerNames = static_cast<int32_t>(partners.size());
                partners.push_back(std::move(partnerNames));
            }
            // An entry with partners ends up here even when nothing differs, and then needs no
            // patch either.
            out.untouched = out.singerName < 0 && out.partnerNames < 0 && entry.singerId == slot.singerId &&
                            entry.partnerIds == slot.partnerIds;
            return true;
        }
        // No live entry has this id with the library's present song. The new entry is completed
        // here, while a failed allocation can still leave the rotation whole.
        QueueEntry entry;
        entry.id = slot.id;
        entry.singerId = slot.singerId;
        entry.song = *song;
        entry.songStamp = state.songRevision;
        entry.singerName = name;
        entry.partnerIds = slot.partnerIds;
        entry.partnerNames = std::move(partnerNames);
        out.fresh = static_cast<int32_t>(freshEntries.size());
        freshEntries.push_back(std::move(entry));
        return true;
    };
    for (size_t i = 0; i < snapshot.queue.size(); ++i)
        if (!plan(snapshot.queue[i], plans[i], inPlace(i))) return false;
    // Passed without a place, so its entry may come from the rebuilt stretch, as when the next in
    // the queue becomes current, or from the live current performance.
    if (hasCurrent && !plan(snapshot.current.slot, plans.back(), IdTable::kAbsent)) return false;

    if (std::find(guestUsed.begin(), guestUsed.end(), false) != guestUsed.end()) return false;
    // The next id handed out must be above those in use: with singers up to 12 the counter has to
    // be at least 13. The queue's counter is held to the same rule below.
    if (largestSinger >= snapshot.singerCounter) return false;
    int32_t largestQueueId = 0;
    for (const QueueSlot& slot : snapshot.queue) largestQueueId = std::max(largestQueueId, slot.id);
    if (hasCurrent) largestQueueId = std::max(largestQueueId, snapshot.current.slot.id);
    if (largestQueueId >= snapshot.queueCounter) return false;
    if ((state.playbackState == kPlaying || state.playbackState == kPaused) && !hasCurrent) return false;

    // When the rebuilt stretch only reorders live entries of that stretch,
    // they are permuted in place: entries that keep their place do not move.
    bool permuteInPlace = liveEnd - head == wantedEnd - head;
    for (size_t i = head; permuteInPlace && i < wantedEnd; ++i) {
        const SlotPlan& p = plans[i];
        permuteInPlace = p.fresh < 0 && static_cast<size_t>(p.reused) >= head && static_cast<size_t>(p.reused) < liveEnd;
    }
    if (hasCurrent && plans.back().reused >= 0 && static_cast<size_t>(plans.back().reused) < liveQueue)
        permuteInPlace = false;
    std::vector<bool> permuted(permuteInPlace ? wantedEnd - head : 0, false);

    // Everything is checked and every allocation made: from here on only
    // moves, so the rotation is replaced whole or not at all.
    std::vector<QueueEntry> middle;
    // Reserved in full because emplace_back runs inside a noexcept lambda, where a failed
    // allocation would end the program.
    if (!permuteInPlace) middle.reserve(wantedEnd - head);
    // With this room the later insert need not reallocate the queue.
    if (wanted > state.queue.capacity()) state.queue.reserve(wanted);
    // The ids are written in any case; names change only where the plan holds a replacement.
    auto patch = [&](QueueEntry& entry, const QueueSlot& slot, const SlotPlan& p) noexcept {
        entry.singerId = slot.singerId;
        entry.partnerIds = slot.partnerIds;
        if (p.singerName >= 0) entry.singerName = std::move(names[static_cast<size_t>(p.singerName)]);
        if (p.partnerNames >= 0) entry.partnerNames = std::move(partners[static_cast<size_t>(p.partnerNames)]);
    };
    // Moves the slot's entry into `out` (constructed in place) and patches it.
    auto build = [&](const QueueSlot& slot, const SlotPlan& p, auto&& out) noexcept {
        if (p.fresh >= 0) {
            // A new entry already has the slot's ids and names, so it is not patched.
            out(std::move(freshEntries[static_cast<size_t>(p.fresh)]));
        } else {
            patch(out(std::move(live(p.reused))), slot, p);
        }
    };
    auto intoMiddle = [&](QueueEntry&& e) -> QueueEntry& { return middle.emplace_back(std::move(e)); };
    if (permuteInPlace) {
        // Each cycle of the permutation: the first entry waits aside while
        // every place takes the entry it wants, the last one taking it.
        auto source = [&](size_t i) { return static_cast<size_t>(plans[i].reused); };
        // Called once the place holds its final entry; a patch before that would land on the entry
        // about to leave.
        auto settle = [&](size_t i) noexcept {
            permuted[i - head] = true;
            if (!plans[i].untouched) patch(state.queue[i], snapshot.queue[i], plans[i]);
        };
        // Live A B C and wanted B C A give sources 1, 2, 0. A waits aside, place 0 takes B, place
        // 1 takes C, and place 2, whose source is the start, takes A. The marks keep the later
        // starts from turning the same cycle again.
        for (size_t start = head; start < wantedEnd; ++start) {
            if (permuted[start - head]) continue;
            size_t i = start;
            if (source(start) != start) {
                QueueEntry waiting = std::move(state.queue[start]);
                for (; source(i) != start; i = source(i)) {
                    state.queue[i] = std::move(state.queue[source(i)]);
                    settle(i);
                }
                state.queue[i] = std::move(waiting);
            }
            settle(i);
        }
    } else {
        for (size_t i = head; i < wantedEnd; ++i) build(snapshot.queue[i], plans[i], intoMiddle);
    }
    std::optional<QueueEntry> current;
    auto intoCurrent = [&](QueueEntry&& e) -> QueueEntry& { return current.emplace(std::move(e)); };
    // Built aside and before the stretch is overwritten, since its entry may still lie there;
    // state.current itself may be the source too.
    if (hasCurrent) build(snapshot.current.slot, plans.back(), intoCurrent);
    // Covers the two ends and jumps over the stretch. It has to run before the insert or erase
    // below, because the plans name positions in the queue as it was.
    for (size_t i = 0; i < wanted; ++i) {
        if (i == head) i = wantedEnd;
        if (i >= wanted) break;
        const SlotPlan& p = plans[i];
        if (p.untouched) continue;
        if (p.fresh >= 0)
            state.queue[static_cast<size_t>(inPlace(i))] = std::move(freshEntries[static_cast<size_t>(p.fresh)]);
        else
            patch(state.queue[static_cast<size_t>(p.reused)], snapshot.queue[i], p);
    }
    // The rebuilt stretch goes over the old one; only a change of its length
    // shifts the entries after it.
    const size_t common = permuteInPlace ? 0 : std::min(middle.size(), liveEnd - head);
    for (size_t i = 0; i < common; ++i) state.queue[head + i] = std::move(middle[i]);
    auto at = [&](size_t position) { return state.queue.begin() + static_cast<ptrdiff_t>(position); };
    if (middle.size() > common)
        state.queue.insert(at(head + common), std::make_move_iterator(middle.begin() + static_cast<ptrdiff_t>(common)),
                           std::make_move_iterator(middle.end()));
    else if (!permuteInPlace && liveEnd - head > common)
        state.queue.erase(at(head + common), at(liveEnd));

    // The counters never fall, so an older snapshot does not free ids that were handed out since.
    state.nextSingerId = std::max(state.nextSingerId, snapshot.singerCounter);
    state.nextQueueEntryId = std::max(state.nextQueueEntryId, snapshot.queueCounter);
    state.singers = std::move(singers);
    // A snapshot without a current performance clears the live one.
    state.current = std::move(current);
    return true;
}

// True means that a restore of this snapshot would pass and leave the rotation as it is. False is
// no refusal: it also covers cases not worked out here, such as a snapshot with guest texts.
bool restoreKeepsState(const LibraryState& state, const OperatorSnapshot& snapshot) {
    // The same checks as the restore. The capture already found every
    // entry's song copy current (its songStamp), so only entries with
    // partners need a look of their own: the slots answer the rest.
    if (!snapshot.guestTexts.empty() || snapshot.songStamp != state.songRevision) return false;
    // Checks the shape only. That the slots equal the live entries is taken from the caller, who
    // passes a snapshot just captured or just found equal. Equal lengths and presence also make
    // the indexing and the access to state.current below valid.
    if (snapshot.singerCounter != state.nextSingerId || snapshot.queueCounter != state.nextQueueEntryId ||
        snapshot.singers.size() != state.singers.size() || snapshot.queue.size() != state.queue.size() ||
        snapshot.current.present != state.current.has_value())
        return false;
    SongLookup songs(state);
    if (!admitRotationSnapshot(snapshot, state, songs)) return false;

    // Names a restore would clean change the rotation.
    int32_t largestSinger = 0;
    for (size_t i = 0; i < snapshot.singers.size(); ++i) {
        const Singer& singer = snapshot.singers[i];
        if (singer.id < 1 || singer.name.empty() || !singerNameIsClean(singer.name) ||
            !sameItem(singer, state.singers[i]))
            return false;
        largestSinger = std::max(largestSinger, singer.id);
    }
    if (largestSinger >= snapshot.singerCounter) return false;
    IdTable singerAt(largestSinger, snapshot.singers.size());
    for (size_t i = 0; i < snapshot.singers.size(); ++i)
        if (!singerAt.set(snapshot.singers[i].id, static_cast<int32_t>(i))) return false;
    const SingerNameLookup singerName = [&](int32_t id) -> const std::string* {
        const int32_t at = singerAt.get(id);
        return at == IdTable::kAbsent ? nullptr : &snapshot.singers[static_cast<size_t>(at)].name;
    };

    const bool hasCurrent = snapshot.current.present;
    int32_t largestSlot = 0;
    for (const QueueSlot& slot : snapshot.queue) largestSlot = std::max(largestSlot, slot.id);
    if (hasCurrent) largestSlot = std::max(largestSlot, snapshot.current.slot.id);
    if (largestSlot >= snapshot.queueCounter) return false;
    IdTable slotIds(largestSlot, snapshot.queue.size() + (hasCurrent ? 1 : 0));
    // What the restore's plan makes of a slot whose live entry is `entry`:
    // untouched, or the answer is no.
    auto keeps = [&](const QueueSlot& slot, const QueueEntry& entry) {
        // The table refuses an id met before, in the queue or as the current performance.
        if (slot.id < 1 || !slotIds.set(slot.id, 0)) return false;
        const int32_t singer = singerAt.get(slot.singerId);
        const Song* song = songs.find(slot.songId);
        if (singer == IdTable::kAbsent || song == nullptr) return false;
        if ((slot.partnerIds[0] | slot.partnerIds[1] | slot.partnerIds[2] | slot.partnerIds[3]) == 0) return true;
        // No guest texts are recorded at this point, so a guest in a slot would have no name to be
        // restored from.
        for (int32_t id : slot.partnerIds)
            if (id == kGuestPartnerId) return false;
        PartnerNames names{};
        if (!resolvePartnerNames(singerName, slot.singerId, slot.partnerIds, names, false)) return false;
        // Entries with partners are compared in full, because partner names come from several
        // singers and are resolved afresh by a restore.
        return sameSong(entry.song, *song) && entry.singerName == snapshot.singers[static_cast<size_t>(singer)].name &&
               entry.partnerNames == names;
    };
    for (size_t i = 0; i < snapshot.queue.size(); ++i)
        if (!keeps(snapshot.queue[i], state.queue[i])) return false;
    if (hasCurrent && !keeps(snapshot.current.slot, *state.current)) return false;
    // The restore's last condition: playing or paused needs a current performance.
    return !((state.playbackState == kPlaying || state.playbackState == kPaused) && !hasCurrent);
}

}  // namespace zarn::core
