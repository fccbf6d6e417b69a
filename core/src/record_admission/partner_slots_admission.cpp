// The partner slots of a performance: who may stand beside the performer,
// under the rules of each of the four kinds of check.
#include "boundary/view_check.h"
#include "record_admission/record_admission.h"

using namespace zarn::core;

namespace {

constexpr uint64_t kSlotLimit = 4;
constexpr int32_t kGuestId = -1;

// One instance walks the slots of one check in order. The ended mark, set by empty() and guest()
// and read by singer(), makes the verdict on a slot depend on those before it.
struct SlotRules {
    int32_t performer;
    uint32_t kind;
    uint64_t nameLimit;
    bool ended = false;  // a terminating slot was seen: later slots are after the end

    bool ownNameWithin(const ZarnPartnerSlot& s) const { return s.ownNameLength <= nameLimit; }
    bool hasOwnName(const ZarnPartnerSlot& s) const { return (s.flags & ZARN_PARTNER_OWN_NAME) != 0; }
    bool exists(const ZarnPartnerSlot& s) const { return (s.flags & ZARN_PARTNER_SINGER_EXISTS) != 0; }

    // The performer cannot be their own partner. Kind 0 wants a known singer whose table name
    // fits, kind 1 an own name whether or not the singer exists, kind 2 just a known singer, and
    // kind 3 an own name that fits or is absent, plus either source of a name.
    bool singer(const ZarnPartnerSlot& s) const {
        if (s.singerId == performer) return false;
        switch (kind) {
            case 0: return exists(s) && s.singerNameLength <= nameLimit;
            case 1: return hasOwnName(s) && ownNameWithin(s) && !ended;
            case 2: return exists(s) && !ended;
            default: return ownNameWithin(s) && (exists(s) || hasOwnName(s)) && !ended;
        }
    }

    // For id 0. Kind 0 has no empty slots, and in kind 1 the slot must carry an own name. In kind
    // 2 it ends the list: ids 5, 0, 0, 0 pass, while 5, 0, 6, 0 fail at the 6. Kind 3 ends the
    // list only at an unnamed slot.
    bool empty(const ZarnPartnerSlot& s) {
        switch (kind) {
            case 0: return false;
            case 1: return hasOwnName(s) && ownNameWithin(s) && !ended;
            case 2: ended = true; return true;
            default:
                if (!ownNameWithin(s)) return false;
                if (hasOwnName(s)) return !ended;  // a named guest
                ended = true;
                return true;
        }
    }

    // A guest closes the list, so there is at most one and no singer may follow. The name's length
    // is what counts here, not the own-name flag.
    bool guest(const ZarnPartnerSlot& s) {
        if (kind == 0 || ended || s.ownNameLength < 1 || s.ownNameLength > nameLimit) return false;
        ended = true;
        return true;
    }
};

}  // namespace

extern "C" bool zarn_lib_partner_slots_admit(int32_t performer, const ZarnPartnerSlot* slots, uint64_t count,
                                             uint32_t kind, uint64_t nameLimit) noexcept {
    if (count > kSlotLimit || kind > 3) return false;
    // No partners is a valid answer, given before the slots pointer is looked at, so it may be
    // null here.
    if (count == 0) return true;
    if (!slotWellFormed(slots) || !viewWellFormed(slots, count * sizeof *slots)) return false;
    SlotRules rules{performer, kind, nameLimit};
    for (uint64_t i = 0; i < count; ++i) {
        const ZarnPartnerSlot& s = slots[i];
        bool ok;
        if (s.singerId >= 1) {
            ok = rules.singer(s);
            // Only singer ids must be unique; repeated zeros are left to the rules of the kind.
            for (uint64_t j = 0; ok && j < i; ++j) ok = slots[j].singerId != s.singerId;
        } else if (s.singerId == 0) {
            ok = rules.empty(s);
        } else if (s.singerId == kGuestId) {
            ok = rules.guest(s);
        } else {
            // Ids below the guest's -1 have no meaning in any kind.
            ok = false;
        }
        if (!ok) return false;
    }
    return true;
}

namespace zarn::core {

bool admitPartnerSlots(int32_t performer, const ZarnPartnerSlot* slots, uint64_t count, uint32_t kind) noexcept {
    return zarn_lib_partner_slots_admit(performer, slots, count, kind, kPartnerNameLimit);
}

// Describes the slots from the table and the given names, has them admitted, and only then writes
// names. The lookup's pointers are kept until that last step, so the strings they point to must
// stay alive and unchanged during the call.
bool resolvePartnerNames(const SingerNameLookup& singerName, int32_t performer,
                         const std::array<int32_t, kPartnerSlots>& ids, std::array<std::string, kPartnerSlots>& names,
                         bool keepOwnNames) {
    std::array<const std::string*, kPartnerSlots> found{};
    std::array<ZarnPartnerSlot, kPartnerSlots> slots{};
    for (size_t i = 0; i < kPartnerSlots; ++i) {
        // An empty std::function throws when called, so it is tested first. Without a lookup each
        // singer counts as unknown.
        found[i] = ids[i] >= 1 && singerName ? singerName(ids[i]) : nullptr;
        slots[i].singerId = ids[i];
        uint32_t flags = 0;
        if (found[i]) flags |= ZARN_PARTNER_SINGER_EXISTS;
        if (!names[i].empty()) flags |= ZARN_PARTNER_OWN_NAME;
        slots[i].flags = flags;
        slots[i].singerNameLength = found[i] ? found[i]->size() : 0;
        slots[i].ownNameLength = names[i].size();
    }
    // Kind 3 keeps own names, kind 2 is the strict check. This must stay ahead of the loop that
    // writes, so that a refusal leaves names untouched.
    if (!admitPartnerSlots(performer, slots.data(), slots.size(), keepOwnNames ? 3 : 2)) return false;
    for (size_t i = 0; i < kPartnerSlots; ++i) {
        // In strict mode a singer's table name replaces whatever the slot held and an empty slot
        // loses its name. When own names are kept, only blank ones are filled. A guest has no
        // table entry, so its name stays in both modes.
        const bool takeDefault = !keepOwnNames || names[i].empty();
        if (ids[i] == 0 && takeDefault) names[i].clear();
        else if (found[i] && takeDefault) names[i] = *found[i];
    }
    return true;
}

}  // namespace zarn::core
