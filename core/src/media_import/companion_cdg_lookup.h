// Finds the CDG file that belongs to a media file: a file of the same
// folder whose stem has the same companion key and that is a CDG file by
// extension or content.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace zarn::core {

struct CompanionCdgLookup {
    enum Status : uint32_t { None = 0, Found = 1, Ambiguous = 2, Failed = 3 };
    uint32_t status = None;
    std::string path;  // UTF-8; set only when found
};

// Lists the media file's folder once, at most 10,000 entries; a listing
// failure, the entry limit and a cancellation all answer Failed. Karaoke
// ZIPs and UltraStar texts carry their own graphics and answer None.
CompanionCdgLookup findCompanionCdg(const std::filesystem::path& mediaPath, const std::function<bool()>& cancelled);

// The companion's path, empty unless exactly one was found.
std::string companionCdgPath(const std::filesystem::path& mediaPath);

// Whether a song's CDG companion needs checking or looking up.
bool companionCheckNeeded(bool cdgWanted, bool cdgPathKnown, bool lyricCompanionFound) noexcept;

}  // namespace zarn::core
