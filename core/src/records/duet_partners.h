// The four duet partner slots that every queued, current and finished
// performance carries, and the slot rules the operations share.
//
// Slots are packed from slot 0: filled slots first, an empty slot has id 0
// and an empty name. A singer partner holds the singer's id and a copy of
// the name; a guest has id -1, a free-text name, and follows the singers.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zarn::core {

inline constexpr int kPartnerSlotCount = 4;
inline constexpr int32_t kGuestPartnerId = -1;

using PartnerIds = std::array<int32_t, kPartnerSlotCount>;
using PartnerNames = std::array<std::string, kPartnerSlotCount>;

// Keeps, in slot order, every slot whose id is neither 0 nor `dropped`
// (guest slots stay), packs them from slot 0 and empties the rest.
void dropPartner(PartnerIds& ids, PartnerNames& names, int32_t dropped);

// Writes `name` into every slot that holds `singerId`.
void renamePartner(PartnerIds& ids, PartnerNames& names, int32_t singerId, const std::string& name);

}  // namespace zarn::core
