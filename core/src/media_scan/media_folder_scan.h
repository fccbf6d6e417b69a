// Turns one folder tree into the library's ordered song list: a
// breadth-first walk under fixed safety limits that never follows links,
// sorts files into songs and CDG companions, pairs each song with at most
// one companion of its own directory, numbers the songs in path order from
// 1 and writes each one's sidecar. Keeps no state between calls.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "records/song.h"

namespace zarn::core {

struct MediaFolderScanLimits {
    uint64_t maxDepth = 64;             // deepest level entered below the folder (level 0)
    uint64_t maxEntries = 1000000;      // entries examined in the whole walk
    uint64_t maxDirectories = 100000;   // directories admitted, the folder included
    uint64_t maxSongs = 500000;         // song candidates accepted
};

inline constexpr MediaFolderScanLimits kMediaFolderScanLimits{};

struct MediaFolderEntry {
    std::string path;  // the listed directory joined with the entry's name
    bool isDirectory = false;
    bool isRegularFile = false;   // never a FIFO, socket or device
    bool isReparsePoint = false;  // a symbolic link
};

// Throws std::filesystem::filesystem_error on every failure; a failed scan
// gives nothing. A name that is not UTF-8 is skipped and recorded as a
// boundary rejection (ByteEncoding), and the walk goes on.
std::vector<Song> scanMediaFolder(const std::filesystem::path& folder);
// The same walk under other limits; the library's scans use the fixed ones.
// The files are read on `workers` threads (0: one per core, at most 8);
// every count, answer, rejection and sidecar is the one a walk on the
// caller's thread alone gives, in the same order.
std::vector<Song> scanMediaFolder(const std::filesystem::path& folder, const MediaFolderScanLimits& limits,
                                  unsigned workers = 0);

// One directory's entries in path order, without "." and "..".
std::vector<MediaFolderEntry> listMediaFolderDirectory(const std::string& directory);

// The parent folder, a 0 byte, then the lyric companion key of the stem.
std::string mediaFolderCompanionKey(const std::filesystem::path& file);

// Limit codes: 1 depth, 2 entries, 3 directories, 4 songs.
[[noreturn]] void throwMediaFolderLimit(uint32_t limitCode, const std::filesystem::path& path);
// An empty error code becomes io_error.
[[noreturn]] void throwMediaFolderError(const char* message, const std::filesystem::path& path,
                                        std::error_code error);

}  // namespace zarn::core
