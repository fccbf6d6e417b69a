// The library song search: copies of the songs that match a query, in
// library order, up to a limit. The library is not changed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "records/song.h"

namespace zarn::core {

// `limit` 0 means no limit; selector and mode as for songMatchesQuery.
std::vector<Song> searchLibrarySongs(std::span<const Song> songs, std::string query, uint64_t limit,
                                     int32_t selector, int32_t mode);

}  // namespace zarn::core
