// The common filename word cache: for the words that occur most often in
// the songs' file names, the ascending positions of every song whose file
// name stem holds that word. Built once from a copy of the library's songs,
// then read-only apart from its two usage counters, so lookups may run on
// several threads at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/song.h"

namespace zarn::core {

inline constexpr uint64_t kCommonCacheDefaultWords = 25000;
inline constexpr uint64_t kCommonCacheMinWords = 100;
inline constexpr uint64_t kCommonCacheMaxWords = 50000;
inline constexpr size_t kCommonWordMaxLength = 48;
inline constexpr size_t kStemWordLimit = 128;

struct CommonWordEntry {
    std::string word;                // 1 to 48 of a-z and 0-9
    std::vector<uint32_t> postings;  // strictly ascending song positions
};

struct CommonWordLookup {
    bool found = false;
    std::span<const uint32_t> postings;  // valid while the cache is held
};

class CommonFilenameWordCache {
public:
    // Byte-exact: only lower-case words of a-z and 0-9 can hit.
    CommonWordLookup lookup(std::string_view word) const noexcept;

    uint64_t hits() const noexcept { return hits_.load(std::memory_order_relaxed); }
    uint64_t misses() const noexcept { return misses_.load(std::memory_order_relaxed); }

    uint64_t wordLimit = 0;
    uint64_t wordCount = 0;
    uint64_t songCount = 0;
    uint64_t referenceCount = 0;
    uint64_t memoryEstimate = 0;
    double buildMilliseconds = 0.0;
    std::vector<CommonWordEntry> entries;  // sorted by word, bytewise

private:
    mutable std::atomic<uint64_t> hits_{0};
    mutable std::atomic<uint64_t> misses_{0};
};

// Only each song's path is read. None on any failure; never throws.
std::shared_ptr<const CommonFilenameWordCache> buildCommonFilenameWordCache(std::span<const Song> songs,
                                                                            uint64_t wordLimit) noexcept;

// The worker threads a build of `songCount` songs uses; reads
// ZARN_COMMON_CACHE_WORKERS from 4,096 songs on.
unsigned commonCacheWorkerCount(uint64_t songCount) noexcept;

// The file name without folders, cut before its last '.'.
std::string_view fileNameStem(std::string_view path) noexcept;

// The distinct lower-case words of the stem, sorted; false when the stem
// holds more than 128 words (runs longer than 48 symbols are skipped).
bool collectStemWords(std::string_view path, std::vector<std::string>& words);

}  // namespace zarn::core
