// Core side of the saved lyric record check.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zarn::core {

inline constexpr size_t kLyricRecordSetLimit = 4096;

struct LyricRecordFacts {
    std::string key;
    std::string kind;
    uint64_t languageLength = 0;  // UTF-16 code units
    uint64_t compactSize = 0;     // bytes of compact JSON
    uint32_t memberCount = 0;
    uint32_t stringMembers = 0;   // bits: kind, language, description are strings
};

// False without asking the library for more than 4096 records, and when
// anything fails while the call is built.
bool checkLyricRecords(const std::vector<LyricRecordFacts>& records, bool keyTest) noexcept;

}  // namespace zarn::core
