// C entries of the event snapshot: capture under the context's lock, and
// lock-free readers over the immutable copy.
#include "context/core_context.h"
#include "context/entry_guard.h"
#include "snapshot/event_snapshot.h"
#include "zarn/snapshot.h"

using namespace zarn::core;

namespace {

constexpr const char* kCaptureFailedMessage = "Could not capture event recovery snapshot";

// Turns an index from a C caller into a pointer, or null when it is out of range. The sign is
// tested before the cast because -1 as size_t would become a huge number. With three items, n = 2
// is the last index accepted and n = 3 gives null.
template <typename T>
const T* at(const std::vector<T>& list, int32_t n) noexcept {
    if (n < 0 || static_cast<size_t>(n) >= list.size()) return nullptr;
    return &list[static_cast<size_t>(n)];
}

const SnapshotEntry* queueAt(const zarn_event_snapshot* snapshot, int32_t n) noexcept {
    return snapshot ? at(snapshot->queue, n) : nullptr;
}

// Gives null both for a null snapshot and for one without a current entry, so callers need a
// single test. The pointer refers to what the snapshot holds and must not be used after the
// snapshot is freed.
const SnapshotEntry* currentOf(const zarn_event_snapshot* snapshot) noexcept {
    return snapshot && snapshot->current ? &*snapshot->current : nullptr;
}

// The history part may be unset, which is checked before the list is reached; an unset history
// then behaves like an empty one.
const HistoryEntry* historyAt(const zarn_event_snapshot* snapshot, int32_t n) noexcept {
    return snapshot && snapshot->history ? at(*snapshot->history, n) : nullptr;
}

// An entry holds offsets rather than strings, and the snapshot's shared text store resolves them.
// The entry must therefore come from this same snapshot, since its offsets mean nothing in another
// one.
void fillView(const zarn_event_snapshot& snapshot, const SnapshotEntry& entry, zarn_performance_view& out) noexcept {
    const SnapshotTexts& texts = snapshot.texts;
    out.entryId = entry.id;
    out.singerId = entry.singerId;
    out.singerName = texts.at(entry.texts[kTextSingerName]);
    out.songId = entry.songId;
    out.title = texts.at(entry.texts[kTextTitle]);
    out.artist = texts.at(entry.texts[kTextArtist]);
    out.path = texts.at(entry.texts[kTextPath]);
    out.cdgPath = texts.at(entry.texts[kTextCdgPath]);
    out.ruzazidProvider = texts.at(entry.texts[kTextProvider]);
}

// History entries own their strings, so no text store is needed here. The view borrows their
// c_str() pointers and must not be used once the snapshot is freed.
void fillView(const HistoryEntry& entry, zarn_history_view& out) noexcept {
    out.entryId = entry.id;
    out.singerId = entry.singerId;
    out.singerName = entry.singerName.c_str();
    out.songId = entry.song.id;
    out.title = entry.song.title.c_str();
    out.artist = entry.song.artist.c_str();
    out.path = entry.song.path.c_str();
    out.cdgPath = entry.song.cdgPath.c_str();
    out.ruzazidProvider = entry.song.ruzazidProvider.c_str();
    out.playedAt = entry.playedAt;
}

// A slot is empty when it holds neither an id nor a name (offset 0 is the
// empty text).
int partnerOf(const zarn_event_snapshot* snapshot, const SnapshotEntry* entry, int32_t s, zarn_partner* out) noexcept {
    // One unsigned comparison covers both ends of the range 0 to 3: s = -1 becomes 4294967295 and
    // is refused. The snapshot itself needs no null test, because a non-null entry can only have
    // come from a snapshot that exists.
    if (entry == nullptr || out == nullptr || static_cast<uint32_t>(s) > 3) return 0;
    const size_t slot = static_cast<size_t>(s);
    // Partner names sit next to each other in the offset table, so slot 2 is read at
    // kTextPartnerNames + 2.
    const uint32_t name = entry->texts[kTextPartnerNames + slot];
    if (entry->partnerIds[slot] == 0 && name == 0) return 0;
    *out = zarn_partner{entry->partnerIds[slot], snapshot->texts.at(name)};
    return 1;
}

// Same slot rule as the snapshot overload, but names are strings here, so a missing name shows as
// empty() and not as offset 0. When the answer is 0, out is left untouched.
int partnerOf(const HistoryEntry* entry, int32_t s, zarn_partner* out) noexcept {
    if (entry == nullptr || out == nullptr || static_cast<uint32_t>(s) > 3) return 0;
    const size_t slot = static_cast<size_t>(s);
    if (entry->partnerIds[slot] == 0 && entry->partnerNames[slot].empty()) return 0;
    *out = zarn_partner{entry->partnerIds[slot], entry->partnerNames[slot].c_str()};
    return 1;
}

// Member 0 is the audio file and member 1 the graphics file; other numbers, negative ones
// included, give 0. A null identity also gives 0, which lets callers pass one on without testing
// it. The name is borrowed from the identity.
int memberOf(const RuzazidZipIdentity* identity, int32_t m, zarn_zip_member* out) noexcept {
    if (identity == nullptr || out == nullptr || static_cast<uint32_t>(m) > 1) return 0;
    const ZipMember& member = m == 0 ? identity->audio : identity->graphics;
    *out = zarn_zip_member{member.name.c_str(), member.crc32, member.bytes};
    return 1;
}

}  // namespace

extern "C" {

// Ownership of the result passes to the caller, who must hand it to zarn_event_snapshot_free. Null
// stands for a null core as well as for a failed capture.
zarn_event_snapshot* zarn_core_capture_event_snapshot(zarn_core* core) noexcept {
    if (core == nullptr) return nullptr;
    try {
        // The lock is taken outside the inner try so that it is still held when the handler writes
        // lastError. The mutex is recursive, so a thread that already holds it can capture without
        // deadlock.
        std::lock_guard<std::recursive_mutex> lock(core->mutex);
        try {
            return captureEventSnapshot(*core).release();
        } catch (...) {
            core->lastError = kCaptureFailedMessage;
            return nullptr;
        }
    } catch (...) {
        // Reached when taking the lock throws or when storing the message does. Nothing may
        // escape, since an exception leaving a noexcept function ends the process.
        return nullptr;
    }
}

// Null is accepted, as delete ignores it, so the result of a failed capture can be passed in as it
// is.
void zarn_event_snapshot_free(zarn_event_snapshot* snapshot) noexcept { delete snapshot; }

uint64_t zarn_event_snapshot_singer_count(const zarn_event_snapshot* snapshot) noexcept {
    return snapshot ? snapshot->singers.size() : 0;
}

int zarn_event_snapshot_singer(const zarn_event_snapshot* snapshot, int32_t n, zarn_partner* out) noexcept {
    const SnapshotSinger* singer = snapshot ? at(snapshot->singers, n) : nullptr;
    // Both failures give 0 without writing to out, so a caller must look at the return value
    // before reading the slot.
    if (singer == nullptr || out == nullptr) return 0;
    *out = zarn_partner{singer->id, snapshot->texts.at(singer->name)};
    return 1;
}

uint64_t zarn_event_snapshot_queue_count(const zarn_event_snapshot* snapshot) noexcept {
    return snapshot ? snapshot->queue.size() : 0;
}

int zarn_event_snapshot_queue_entry(const zarn_event_snapshot* snapshot, int32_t n,
                                    zarn_performance_view* out) noexcept {
    const SnapshotEntry* entry = queueAt(snapshot, n);
    if (entry == nullptr || out == nullptr) return 0;
    // Dereferencing the snapshot is valid here because queueAt gives a non-null entry only for a
    // non-null snapshot.
    fillView(*snapshot, *entry, *out);
    return 1;
}

int zarn_event_snapshot_queue_partner(const zarn_event_snapshot* snapshot, int32_t n, int32_t s,
                                      zarn_partner* out) noexcept {
    return partnerOf(snapshot, queueAt(snapshot, n), s, out);
}

int zarn_event_snapshot_queue_archive_member(const zarn_event_snapshot* snapshot, int32_t n, int32_t m,
                                             zarn_zip_member* out) noexcept {
    const SnapshotEntry* entry = queueAt(snapshot, n);
    // A missing entry is turned into a null identity, which memberOf answers with 0, the same as
    // for an entry that has no archive.
    return memberOf(entry ? entry->zipIdentity : nullptr, m, out);
}

int zarn_event_snapshot_current(const zarn_event_snapshot* snapshot, zarn_performance_view* out) noexcept {
    const SnapshotEntry* entry = currentOf(snapshot);
    if (entry == nullptr || out == nullptr) return 0;
    fillView(*snapshot, *entry, *out);
    return 1;
}

int zarn_event_snapshot_current_partner(const zarn_event_snapshot* snapshot, int32_t s, zarn_partner* out) noexcept {
    return partnerOf(snapshot, currentOf(snapshot), s, out);
}

int zarn_event_snapshot_current_archive_member(const zarn_event_snapshot* snapshot, int32_t m,
                                               zarn_zip_member* out) noexcept {
    const SnapshotEntry* entry = currentOf(snapshot);
    return memberOf(entry ? entry->zipIdentity : nullptr, m, out);
}

uint64_t zarn_event_snapshot_history_count(const zarn_event_snapshot* snapshot) noexcept {
    // An unset history and an empty one both count 0, so this value cannot tell them apart.
    return snapshot && snapshot->history ? snapshot->history->size() : 0;
}

int zarn_event_snapshot_history_entry(const zarn_event_snapshot* snapshot, int32_t n,
                                      zarn_history_view* out) noexcept {
    const HistoryEntry* entry = historyAt(snapshot, n);
    if (entry == nullptr || out == nullptr) return 0;
    fillView(*entry, *out);
    return 1;
}

int zarn_event_snapshot_history_partner(const zarn_event_snapshot* snapshot, int32_t n, int32_t s,
                                        zarn_partner* out) noexcept {
    return partnerOf(historyAt(snapshot, n), s, out);
}

int zarn_event_snapshot_history_archive_member(const zarn_event_snapshot* snapshot, int32_t n, int32_t m,
                                               zarn_zip_member* out) noexcept {
    const HistoryEntry* entry = historyAt(snapshot, n);
    // The history entry keeps its identity in a smart pointer, and get() lends the plain pointer
    // that memberOf takes.
    return memberOf(entry ? entry->song.zipIdentity.get() : nullptr, m, out);
}

}  // extern "C"
