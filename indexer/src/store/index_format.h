// The layout of an index root and the limits of its four index files.
//
// root/current.txt        "generations/<digits>\n", names the published generation
// root/current.txt.tmp    a pointer being written
// root/generations/<n>/   one folder per published generation, never changed
// root/.staging/<n>/      generations being built
// root/writer.lock        held exclusively by the one writer
// A root without current.txt is itself an index directory (flat layout).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zarn::indexer {

inline constexpr std::string_view kCurrentPointerFile = "current.txt";
inline constexpr std::string_view kCurrentPointerTemporary = "current.txt.tmp";
inline constexpr std::string_view kGenerationsFolder = "generations";
inline constexpr std::string_view kStagingFolder = ".staging";
inline constexpr std::string_view kWriterLockFile = "writer.lock";

inline constexpr std::string_view kManifestFile = "manifest.json";
inline constexpr std::string_view kTracksFile = "tracks.tsv";
inline constexpr std::string_view kPostingsFile = "postings.tsv";
inline constexpr std::string_view kKeyMapFile = "keys.fst";

inline constexpr std::string_view kIndexSchema = "zarn.fst-index.v1";
inline constexpr std::string_view kTracksHeader = "ordinal\tmedia_rel\tcdg_rel\tartist\ttitle\tprovider";
inline constexpr std::string_view kOlderTracksHeader = "ordinal\tmedia_rel\tcdg_rel\tartist\ttitle";

inline constexpr uint64_t kPointerLimit = 4096;
inline constexpr uint64_t kManifestLimit = 1048576;
inline constexpr uint64_t kTracksFileLimit = 268435456;
inline constexpr uint64_t kTracksLineLimit = 1048576;
inline constexpr uint64_t kPostingsFileLimit = 536870912;
inline constexpr uint64_t kPostingsLineLimit = 4194304;
inline constexpr uint64_t kKeyMapFileLimit = 67108864;
inline constexpr uint64_t kKeyLengthLimit = 65536;
inline constexpr uint64_t kMaxTracks = 500000;
inline constexpr uint64_t kMaxKeys = 16000000;
inline constexpr uint64_t kMaxPostingEntries = 32000000;
inline constexpr uint64_t kMaxOrdinalsPerKey = 500000;

// One generation name: one or more ASCII digits and nothing else.
bool isGenerationName(std::string_view name) noexcept;

struct IndexTrack {
    std::string mediaPath;
    std::string cdgPath;
    std::string artist;
    std::string title;
    std::string provider;
    uint32_t ordinal = 0;
};

}  // namespace zarn::indexer
