// C entries of the duet partner slots.
#include <cstring>
#include <span>

#include "context/core_context.h"
#include "context/core_thread_state.h"
#include "context/entry_guard.h"
#include "record_admission/record_admission.h"
#include "zarn/rotation.h"

using namespace zarn::core;

namespace {

// The plain checks both setters make before taking the lock. A guest name
// is measured only up to one byte past its limit.
bool partnerArgumentsUsable(const int32_t* ids, int32_t count, const char* guest) noexcept {
    // The cast folds two tests into one: a count of -1 becomes 4294967295 and fails the upper
    // limit, so no separate test for negative counts is needed.
    if (static_cast<uint32_t>(count) > kPartnerSlotCount) return false;
    // A null list is fine with a count of 0, which passes an empty partner list on to the library.
    if (count > 0 && ids == nullptr) return false;
    if (guest != nullptr && strnlen(guest, kPartnerNameLimit + 1) > kPartnerNameLimit) return false;
    return true;
}

// Builds a view over the caller's array without copying it, so the array must stay valid until the
// library call returns. A count of 0 yields an empty span and ignores the pointer, which may then
// be null. The count must already have passed partnerArgumentsUsable.
std::span<const int32_t> partnerList(const int32_t* ids, int32_t count) noexcept {
    return count > 0 ? std::span<const int32_t>(ids, static_cast<size_t>(count)) : std::span<const int32_t>();
}

// A negative slot turns into a large unsigned number and fails the same comparison. The getters
// rely on this before they index the fixed partner arrays.
bool slotUsable(int32_t slot) noexcept { return static_cast<uint32_t>(slot) < kPartnerSlotCount; }

// Null stands for a position outside the queue. The pointer leads into the queue's own storage, so
// use it only inside the locked lambda that fetched it; a change to the queue may leave it
// dangling.
const QueueEntry* entryAt(const zarn_core& core, int32_t n) noexcept {
    if (n < 0 || static_cast<size_t>(n) >= core.library.queue.size()) return nullptr;
    return &core.library.queue[static_cast<size_t>(n)];
}

}  // namespace

extern "C" {

// A null guest name and an empty one reach the library as the same empty string. Answers 0 both
// for arguments refused before the lock and for a change the library turns down.
int zarn_core_set_queue_entry_partners(zarn_core* core, int32_t entry_id, const int32_t* partner_ids, int32_t count,
                                       const char* guest_name) noexcept {
    if (!partnerArgumentsUsable(partner_ids, count, guest_name)) return 0;
    return lockedEntry(core, 0, [&](zarn_core& c) {
        std::string guest = guest_name ? guest_name : "";
        return c.library.setQueuedEntryPartners(entry_id, partnerList(partner_ids, count), std::move(guest)) ? 1 : 0;
    });
}

// Names the song and the singer instead of a queue entry. Both ids go to the library together with
// the partners in one locked call; this entry does not compare them with the current song itself.
int zarn_core_set_current_partners(zarn_core* core, int32_t song_id, int32_t singer_id, const int32_t* partner_ids,
                                   int32_t count, const char* guest_name) noexcept {
    if (!partnerArgumentsUsable(partner_ids, count, guest_name)) return 0;
    return lockedEntry(core, 0, [&](zarn_core& c) {
        std::string guest = guest_name ? guest_name : "";
        return c.library.setCurrentPartners(song_id, singer_id, partnerList(partner_ids, count), std::move(guest)) ? 1
                                                                                                                  : 0;
    });
}

// 0 covers a bad slot and a position past the end of the queue alike, so the answer alone does not
// tell which it was.
int32_t zarn_core_queue_entry_partner_id(zarn_core* core, int32_t n, int32_t slot) noexcept {
    if (!slotUsable(slot)) return 0;
    return lockedEntry(core, int32_t{0}, [&](zarn_core& c) {
        const QueueEntry* entry = entryAt(c, n);
        return entry ? entry->partnerIds[static_cast<size_t>(slot)] : 0;
    });
}

const char* zarn_core_queue_entry_partner_name(zarn_core* core, int32_t n, int32_t slot) noexcept {
    if (!slotUsable(slot)) return "";
    // The entry lookup and returnText both run inside the lambda, since the name belongs to a
    // queue entry that another caller could remove once the lock is released.
    return lockedEntry(core, "", [&](zarn_core& c) {
        const QueueEntry* entry = entryAt(c, n);
        return entry ? returnText(entry->partnerNames[static_cast<size_t>(slot)]) : "";
    });
}

int32_t zarn_core_current_partner_id(zarn_core* core, int32_t slot) noexcept {
    if (!slotUsable(slot)) return 0;
    return lockedEntry(core, int32_t{0}, [&](zarn_core& c) {
        // Without a current song there is nothing to dereference, so the test must come before the
        // slot is read; the answer is then 0.
        return c.library.current ? c.library.current->partnerIds[static_cast<size_t>(slot)] : 0;
    });
}

const char* zarn_core_current_partner_name(zarn_core* core, int32_t slot) noexcept {
    if (!slotUsable(slot)) return "";
    return lockedEntry(core, "", [&](zarn_core& c) {
        return c.library.current ? returnText(c.library.current->partnerNames[static_cast<size_t>(slot)]) : "";
    });
}

}  // extern "C"
