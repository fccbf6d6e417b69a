// Core-side admission of records that came from outside: karaoke archive
// members, audio buffer sizing, PCM geometry and performance partners.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "zarn/record_admission.h"

namespace zarn::core {

struct ArchiveMemberDescription {
    std::string_view name;
    double crc32 = 0;
    double size = 0;
    bool described = false;
};

// The entry's answer for the path and the two members (audio, graphics).
bool admitArchiveRecord(std::string_view path, const ArchiveMemberDescription& audio,
                        const ArchiveMemberDescription& graphics, int32_t kind, bool wellFormed) noexcept;

// A buffer length in frames, or none (target 47 recorded).
std::optional<uint64_t> admitAudioFrameCount(double rate, double milliseconds, uint64_t minimum,
                                             uint64_t maximum) noexcept;

// Records target 46 on refusal.
bool admitPcmGeometry(const PcmGeometry& geometry) noexcept;

inline constexpr uint64_t kPartnerNameLimit = 1024;
inline constexpr size_t kPartnerSlots = 4;

// The entry's answer with the name limit of 1024 bytes.
bool admitPartnerSlots(int32_t performer, const ZarnPartnerSlot* slots, uint64_t count, uint32_t kind) noexcept;

// Answers the current name of a singer of the table, or null when there is none.
using SingerNameLookup = std::function<const std::string*(int32_t singerId)>;

// Checks a performance's four partner slots against the singer table
// (strictly, or keeping the slots' own names) and then gives each slot the
// name it should show. False, and nothing changed, when the slots are refused.
bool resolvePartnerNames(const SingerNameLookup& singerName, int32_t performer,
                         const std::array<int32_t, kPartnerSlots>& ids, std::array<std::string, kPartnerSlots>& names,
                         bool keepOwnNames);

}  // namespace zarn::core
