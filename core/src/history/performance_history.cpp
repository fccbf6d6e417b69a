/*
 * Puts past performances back into play, empties an event, and rebuilds saved history on a
 * LibraryState that the caller owns. The rebuilding runs in steps: appendRestoredHistory adds an
 * entry, then restoreHistoryPartners and restoreHistoryArchiveIdentity fill in its partners and
 * archive identity by position, so the entry must exist first. Archive identities are built by
 * makeRuzazidZipIdentity and pass through admitArchiveIdentity before they are attached to a song.
 * The functions that can refuse do their checks before they touch the rotation or an entry, and
 * the revision counters tell readers of the state that something may have changed.
 */
#include "history/performance_history.h"

#include <cmath>
#include <cstring>

#include "media_import/song_from_media_file.h"
#include "record_admission/record_admission.h"
#include "zarn/record_admission.h"
#include "records/event_text.h"

namespace zarn::core {
namespace {

// Counted in bytes without the terminating null. It bounds partner names in restoreHistoryPartners
// as well as archive member names.
constexpr size_t kMemberNameLimit = 1024;
// Kind 1 of the partner slot check: a restored history entry's list.
constexpr uint32_t kRestoredHistoryPartners = 1;
// The most entries the queue may hold when a replay still has to push the current performance back
// into it.
constexpr size_t kQueueEntriesBesideCurrent = kQueueLimit - 1;

// The partners a replayed performance keeps: guests with their stored
// names, and singers still in the rotation (other than the replaying one)
// under their present names; packed from slot 0.
void replayPartners(const LibraryState& state, const HistoryEntry& entry, int32_t singerId, QueueEntry& out) {
    // Advances only when a partner is kept, so dropped ones leave no gap. With ids {5, -1, 0, 7},
    // replaying singer 5 and singer 7 still in the rotation, the result is {-1, 7}. A stored id of
    // 0 is dropped even if it has a name.
    size_t filled = 0;
    for (size_t i = 0; i < entry.partnerIds.size(); ++i) {
        int32_t id = entry.partnerIds[i];
        if (id == kGuestPartnerId) {
            out.partnerIds[filled] = id;
            out.partnerNames[filled++] = entry.partnerNames[i];
        } else if (id >= 1 && id != singerId) {
            if (const Singer* partner = state.findSinger(id)) {
                out.partnerIds[filled] = id;
                out.partnerNames[filled++] = partner->name;
            }
        }
    }
}

const char* boundedName(const char* name, size_t limit) noexcept {
    if (name == nullptr) return nullptr;
    // Looking at no more than limit + 1 bytes keeps the scan bounded and still tells a name that
    // just fits from one that is too long: with a limit of 1024, any longer name gives 1025 and is
    // refused.
    size_t length = strnlen(name, limit + 1);
    return length >= 1 && length <= limit ? name : nullptr;
}

}  // namespace

bool replayHistoryEntry(LibraryState& state, int32_t historyEntryId, int32_t singerId) {
    ++state.queueRevision;
    const HistoryEntry* entry = nullptr;
    for (const HistoryEntry& candidate : state.history)
        if (candidate.id == historyEntryId) {
            entry = &candidate;
            break;
        }
    const Singer* singer = state.findSinger(singerId);
    if (entry == nullptr || singer == nullptr) return false;
    const Song* song = state.findSongById(entry->song.id);
    // The id alone is not enough: the library may hold a different song under it, so the path must
    // agree too.
    if (song == nullptr || song->path != entry->song.path) return false;

    // The same singer and song are already current, so stopping is all that is needed. The entry
    // keeps its id and partners, the queue stays as it is, and this works even when the queue is
    // full or no id is left.
    if (state.current && state.current->singerId == singerId && state.current->song.id == song->id &&
        state.current->song.path == song->path) {
        state.playbackState = kStopped;
        return true;
    }
    // Only a present current performance needs a place in the queue; without one the queue keeps
    // its size and may be full.
    if (state.current && state.queue.size() > kQueueEntriesBesideCurrent) return false;
    if (!idUsable(state.nextQueueEntryId)) return false;

    // The copying is done on locals, so an allocation that throws here leaves queue, current
    // performance and id counter as they were. The state is changed only by the moves and
    // assignments further down.
    std::vector<QueueEntry> queue;
    queue.reserve(state.queue.size() + 1);
    // The displaced performance goes to the front with its own id, so it is next in line after the
    // replay.
    if (state.current) queue.push_back(*state.current);
    queue.insert(queue.end(), state.queue.begin(), state.queue.end());
    QueueEntry replayed;
    replayed.id = state.nextQueueEntryId;
    replayed.singerId = singerId;
    replayed.song = *song;
    replayed.singerName = singer->name;
    replayPartners(state, *entry, singerId, replayed);

    state.queue = std::move(queue);
    state.current = std::move(replayed);
    ++state.nextQueueEntryId;
    state.playbackState = kStopped;
    return true;
}

void resetEvent(LibraryState& state) noexcept {
    ++state.rotationRevision;
    ++state.queueRevision;
    ++state.historyRevision;
    state.singers.clear();
    state.queue.clear();
    state.current.reset();
    state.history.clear();
    state.playbackState = kStopped;
}

bool appendRestoredHistory(LibraryState& state, Song song, int32_t singerId, std::string singerName,
                           double playedAt) {
    // The finite test is needed beside the sign test, because NaN compared with 0.0 is false and
    // would pass. A singerId of 0 is accepted.
    if (song.path.empty() || singerId < 0 || !std::isfinite(playedAt) || playedAt < 0.0 ||
        !idUsable(state.nextHistoryEntryId))
        return false;
    // A match on both id and path wins, then one on path alone. If the given song has id 7 but the
    // library keeps that path under id 12, the entry takes the whole record of 12, including its
    // title.
    const Song* byId = state.findSongById(song.id);
    if (byId != nullptr && byId->path == song.path) {
        song = *byId;
    } else if (const Song* byPath = state.findSongByPath(song.path)) {
        song = *byPath;
    } else {
        // Without a library record of that path the given id means nothing here, and keeping it
        // could point at an unrelated song.
        song.id = 0;
        if (song.title.empty()) song.title = fileStemOf(song.path);
        if (song.title.empty()) song.title = "Unknown song";
    }
    std::string name = eventText(std::move(singerName));
    // Tested after eventText, so a name that it reduces to nothing falls back as well.
    if (name.empty()) {
        if (const Singer* singer = state.findSinger(singerId)) name = singer->name;
    }
    if (name.empty()) name = "Singer";

    HistoryEntry entry;
    entry.singerId = singerId;
    entry.song = std::move(song);
    entry.singerName = std::move(name);
    entry.playedAt = playedAt;
    return state.appendHistory(std::move(entry));
}

std::shared_ptr<const RuzazidZipIdentity> makeRuzazidZipIdentity(const ArchiveMemberText* audio,
                                                                 const ArchiveMemberText* graphics) {
    if (audio == nullptr || graphics == nullptr) return nullptr;
    const char* audioName = boundedName(audio->name, kMemberNameLimit);
    const char* graphicsName = boundedName(graphics->name, kMemberNameLimit);
    if (audioName == nullptr || graphicsName == nullptr) return nullptr;
    auto identity = std::make_shared<RuzazidZipIdentity>();
    identity->audio = ZipMember{audioName, audio->crc32, audio->bytes};
    identity->graphics = ZipMember{graphicsName, graphics->crc32, graphics->bytes};
    return identity;
}

bool admitArchiveIdentity(std::string_view path, const RuzazidZipIdentity& identity) noexcept {
    // The descriptions point into the identity's own names, so they are valid only while it lives,
    // which covers the call below. Both numbers are 32-bit and fit a double exactly.
    auto describe = [](const ZipMember& member) {
        return ZarnArchiveMemberDescription{member.name.data(), member.name.size(),
                                            static_cast<double>(member.crc32), static_cast<double>(member.bytes), 1};
    };
    const ZarnArchiveMemberDescription members[2] = {describe(identity.audio), describe(identity.graphics)};
    return zarn_lib_archive_record_admit(path.data(), path.size(), members, ZARN_ARCHIVE_LIBRARY_ZIP, 1);
}

bool restoreCurrentArchiveIdentity(LibraryState& state, std::shared_ptr<const RuzazidZipIdentity> identity) {
    if (!identity || !state.current || state.playbackState != kStopped) return false;
    // The check reads the identity, so it has to come before the move that gives the pointer away.
    if (!admitArchiveIdentity(state.current->song.path, *identity)) return false;
    state.current->song.zipIdentity = std::move(identity);
    ++state.queueRevision;
    return true;
}

bool restoreQueueEntryArchiveIdentity(LibraryState& state, int32_t entryId,
                                      std::shared_ptr<const RuzazidZipIdentity> identity) {
    if (!identity) return false;
    for (QueueEntry& entry : state.queue) {
        if (entry.id != entryId) continue;
        // The first entry with this id settles the outcome; a refusal ends the search.
        if (!admitArchiveIdentity(entry.song.path, *identity)) return false;
        entry.song.zipIdentity = std::move(identity);
        ++state.queueRevision;
        return true;
    }
    return false;
}

bool restoreHistoryArchiveIdentity(LibraryState& state, int32_t position,
                                   std::shared_ptr<const RuzazidZipIdentity> identity) {
    if (!identity || position < 0 || static_cast<size_t>(position) >= state.history.size()) return false;
    const int32_t id = state.history[static_cast<size_t>(position)].id;
    for (HistoryEntry& entry : state.history) {
        if (entry.id != id) continue;
        if (!admitArchiveIdentity(entry.song.path, *identity)) return false;
        entry.song.zipIdentity = std::move(identity);
        ++state.historyRevision;
        return true;
    }
    return false;
}

bool restoreHistoryPartners(LibraryState& state, int32_t position, std::span<const RestoredPartner> partners) {
    // The count must be checked first, since the loop below writes to a fixed array by index.
    if (partners.size() > kPartnerSlotCount || position < 0 || static_cast<size_t>(position) >= state.history.size())
        return false;
    HistoryEntry& entry = state.history[static_cast<size_t>(position)];
    std::array<ZarnPartnerSlot, kPartnerSlotCount> slots{};
    for (size_t i = 0; i < partners.size(); ++i) {
        const std::string& name = partners[i].name;
        if (name.empty() || name.size() > kMemberNameLimit) return false;
        slots[i].singerId = partners[i].singerId;
        // Set for partners with a singer id too, so history keeps the names given rather than
        // taking present ones. The check receives only the length of each name, not its text.
        slots[i].flags = ZARN_PARTNER_OWN_NAME;
        slots[i].ownNameLength = name.size();
    }
    if (!admitPartnerSlots(entry.singerId, slots.data(), partners.size(), kRestoredHistoryPartners)) return false;
    // Filled apart from the entry, so a failed string copy leaves its old partners whole. Both
    // arrays are then replaced entirely: giving one partner to an entry that had three leaves the
    // other slots empty.
    PartnerIds ids{};
    PartnerNames names{};
    for (size_t i = 0; i < partners.size(); ++i) {
        ids[i] = partners[i].singerId;
        names[i] = partners[i].name;
    }
    entry.partnerIds = ids;
    entry.partnerNames = std::move(names);
    ++state.historyRevision;
    return true;
}

}  // namespace zarn::core
