// Duet partner slots: the shared slot maintenance and the two setters of
// LibraryState.
#include "records/duet_partners.h"

#include <algorithm>
#include <array>

#include "records/event_text.h"
#include "records/library_state.h"
#include "record_admission/record_admission.h"
#include "text/utf8.h"

namespace zarn::core {

// Removes the given partner and packs the rest to the front in their order: ids 3, 0, 5, -1
// without 3 become 5, -1, 0, 0. Empty slots are skipped as well, so gaps close even when the
// partner is not there.
void dropPartner(PartnerIds& ids, PartnerNames& names, int32_t dropped) {
    int filled = 0;
    for (int slot = 0; slot < kPartnerSlotCount; ++slot) {
        if (ids[slot] == 0 || ids[slot] == dropped) continue;
        // Moving a string onto itself could lose its text, so slots already in place are left
        // alone.
        if (filled != slot) {
            ids[filled] = ids[slot];
            names[filled] = std::move(names[slot]);
        }
        ++filled;
    }
    // The tail still holds old ids and moved-from names, whose content is unspecified, so both are
    // reset.
    for (int slot = filled; slot < kPartnerSlotCount; ++slot) {
        ids[slot] = 0;
        names[slot].clear();
    }
}

// Changes the stored copies of the name wherever the id matches; ids and slot order stay.
void renamePartner(PartnerIds& ids, PartnerNames& names, int32_t singerId, const std::string& name) {
    for (int slot = 0; slot < kPartnerSlotCount; ++slot)
        if (ids[slot] == singerId) names[slot] = name;
}

// Builds the new list in local arrays and assigns it at the end, so a refusal leaves the
// performance unchanged. Singers come first in the given order, the guest last.
bool LibraryState::applyPartnerList(QueueEntry& performance, std::span<const int32_t> partnerIds,
                                    std::string guestName, bool refuseUnchanged) {
    // Cleaned before the tests, so a name that cleans to nothing counts as no guest and takes no
    // slot.
    std::string guest = cleanTextField(std::move(guestName));
    bool hasGuest = !guest.empty();
    // Must come before the loop, which writes one array slot for each id without a bound of its
    // own.
    if (partnerIds.size() + (hasGuest ? 1 : 0) > kPartnerSlotCount) return false;
    if (guest.size() > kPartnerNameLimit) return false;
    if (hasGuest && !isValidUtf8(guest)) return false;

    PartnerIds ids{};
    PartnerNames names{};
    std::array<ZarnPartnerSlot, kPartnerSlotCount> slots{};
    for (size_t i = 0; i < partnerIds.size(); ++i) {
        const Singer* singer = findSinger(partnerIds[i]);
        if (singer == nullptr) return false;
        ids[i] = singer->id;
        names[i] = singer->name;
        slots[i] = ZarnPartnerSlot{singer->id, 1u, singer->name.size(), 0};
    }
    // Another singer, at most once, whose name fits a slot.
    if (!admitPartnerSlots(performance.singerId, slots.data(), partnerIds.size(), 0)) return false;
    // Added only after the slot check, because kind 0 refuses guest ids; the guest's length and
    // encoding were tested above.
    if (hasGuest) {
        ids[partnerIds.size()] = kGuestPartnerId;
        names[partnerIds.size()] = std::move(guest);
    }
    // Names are compared too, so the same ids with a changed singer name still count as a change.
    if (refuseUnchanged && ids == performance.partnerIds && names == performance.partnerNames) return false;
    performance.partnerIds = ids;
    performance.partnerNames = std::move(names);
    return true;
}

// Setting the list the entry already has answers false and does not raise the revision.
bool LibraryState::setQueuedEntryPartners(int32_t entryId, std::span<const int32_t> partnerIds,
                                          std::string guestName) {
    RotationEdit edit(*this);
    auto position = queuePosition(entryId);
    if (!position) return false;
    noteQueue(*position, 1, 1);
    if (!applyPartnerList(queue[*position], partnerIds, std::move(guestName), true)) return false;
    ++queueRevision;
    return true;
}

// Song and singer must both match the loaded performance, so a request made for an earlier one is
// refused. Unlike for a queued entry, an unchanged list succeeds here and raises the revision.
bool LibraryState::setCurrentPartners(int32_t songId, int32_t singerId, std::span<const int32_t> partnerIds,
                                      std::string guestName) {
    if (!current || current->song.id != songId || current->singerId != singerId) return false;
    if (playbackState != kStopped) return false;
    RotationEdit edit(*this);
    noteCurrent();
    if (!applyPartnerList(*current, partnerIds, std::move(guestName), false)) return false;
    ++queueRevision;
    return true;
}

}  // namespace zarn::core
