#include "library_search/song_search_text.h"

#include <cstring>
#include <new>
#include <string_view>

#include "text/ascii_case.h"

namespace zarn::core {
namespace {

constexpr uint64_t kRecordBytes = 24;

using Record = std::array<uint32_t, kSongSearchFieldCount + 1>;

// Finds `word` in [from, to) of the text; the word is not empty.
const char* findBytes(const char* from, const char* to, std::string_view word) noexcept {
    if (static_cast<size_t>(to - from) < word.size()) return nullptr;
    // Fields are short: a scan for the first byte beats a general substring search's set-up.
    const char* last = to - word.size();
    const char first = word[0];
    for (const char* p = from; p <= last; ++p) {
        p = static_cast<const char*>(std::memchr(p, first, static_cast<size_t>(last - p + 1)));
        if (p == nullptr) return nullptr;
        if (std::memcmp(p + 1, word.data() + 1, word.size() - 1) == 0) return p;
    }
    return nullptr;
}

bool rangeContains(const char* base, uint32_t begin, uint32_t end, std::string_view word) noexcept {
    if (word.empty()) return true;
    return findBytes(base + begin, base + end, word) != nullptr;
}

// All five fields: one scan over the song's bytes, keeping only hits that
// lie inside a single field.
bool anyFieldContains(const char* base, const Record& record, std::string_view word) noexcept {
    if (word.empty()) return true;
    const char* from = base + record[0];
    const char* to = base + record[kSongSearchFieldCount];
    while (const char* hit = findBytes(from, to, word)) {
        auto start = static_cast<uint32_t>(hit - base);
        size_t field = 1;
        while (record[field] <= start) ++field;  // the field the hit starts in
        if (start + word.size() <= record[field]) return true;
        from = hit + 1;
    }
    return false;
}

bool recordWellFormed(const Record& record, size_t textSize) noexcept {
    for (size_t i = 0; i < kSongSearchFieldCount; ++i)
        if (record[i] > record[i + 1]) return false;
    return record[kSongSearchFieldCount] <= textSize;
}

}  // namespace

SongSearchText buildSongSearchText(std::span<const Song> songs) {
    SongSearchText result;
    try {
        if (songs.size() > kSearchTextSongLimit) return result;
        uint64_t total = 0;
        const uint64_t recordBytes = kRecordBytes * songs.size();
        for (const Song& song : songs) {
            for (std::string_view field : songSearchFields(song)) total += field.size();
            if (recordBytes + total > kSearchTextByteLimit) return result;
        }
        result.text.resize(total);
        result.records.resize(songs.size());
        char* out = result.text.data();
        uint32_t offset = 0;
        for (size_t i = 0; i < songs.size(); ++i) {
            Record& record = result.records[i];
            record[0] = offset;
            size_t f = 1;
            for (std::string_view field : songSearchFields(songs[i])) {
                for (char byte : field) *out++ = asciiLower(byte);
                offset += static_cast<uint32_t>(field.size());
                record[f++] = offset;
            }
        }
        result.ok = true;
    } catch (...) {
        // Allocation failures and broken paths alike leave nothing usable.
        result = SongSearchText{};
    }
    return result;
}

bool searchTextMatches(const SongSearchText& searchText, size_t index, const SongQuery& query, int32_t selector,
                       int32_t mode) {
    if (!searchText.ok || index >= searchText.records.size()) return false;
    const Record& record = searchText.records[index];
    if (!recordWellFormed(record, searchText.text.size())) return false;
    const char* base = searchText.text.data();
    return queryWordsMatch(query, mode, [&](std::string_view word) {
        switch (selector) {
            case kSongFieldArtist:
                return rangeContains(base, record[1], record[2], word);
            case kSongFieldTitle:
                return rangeContains(base, record[2], record[3], word);
            case kSongFieldsAll:
                return anyFieldContains(base, record, word);
            default:
                return rangeContains(base, record[0], record[1], word);
        }
    });
}

}  // namespace zarn::core
