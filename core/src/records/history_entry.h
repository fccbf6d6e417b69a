// A finished performance. It keeps the names it was recorded with; its id
// is its own, not the queue entry's.
#pragma once

#include <cstdint>
#include <string>

#include "records/duet_partners.h"
#include "records/song.h"

namespace zarn::core {

struct HistoryEntry {
    int32_t id = 0;
    int32_t singerId = 0;
    Song song;
    std::string singerName;
    double playedAt = 0.0;  // seconds since 1970-01-01 UTC, with fraction
    PartnerIds partnerIds{};
    PartnerNames partnerNames{};

    bool operator==(const HistoryEntry&) const = default;
};

}  // namespace zarn::core
