// Core side of the saved and legacy session checks used by event recovery.
#pragma once

#include <cstddef>
#include <vector>

#include "zarn/sessions.h"

namespace zarn::core {

inline constexpr size_t kSavedSessionSingerLimit = 10000;
inline constexpr size_t kSavedSessionEntryLimit = 200001;

// False without asking the library when a list is over its limit.
bool admitSavedSession(const SavedSessionHeader& header, const std::vector<SavedSingerSummary>& singers,
                       const std::vector<SavedEntrySummary>& entries) noexcept;

// The status and value; a refused call reads as status 7 with value 0.
LegacySessionStatus admitLegacySession(const LegacySessionSummary& summary,
                                       const std::vector<LegacySingerSummary>& singers,
                                       const std::vector<LegacyEntrySummary>& entries) noexcept;

}  // namespace zarn::core
