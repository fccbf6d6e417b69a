// A queued performance; the current performance is one too. It holds a
// full copy of the library song taken when it was queued, so later library
// changes do not alter it (the ZIP identity is shared).
#pragma once

#include <cstdint>
#include <string>

#include "records/duet_partners.h"
#include "records/song.h"

namespace zarn::core {

struct QueueEntry {
    int32_t id = 0;  // 1 to 2,147,483,646
    int32_t singerId = 0;
    Song song;
    std::string singerName;  // kept in step with renames
    PartnerIds partnerIds{};
    PartnerNames partnerNames{};
    // The library's songRevision when `song` was copied from it, 0 when
    // unknown: while the two agree the copy equals the library's record.
    uint64_t songStamp = 0;

    bool operator==(const QueueEntry&) const = default;
};

}  // namespace zarn::core
