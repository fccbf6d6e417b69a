// Song searches are word searches over five fields of a song, ignoring
// ASCII letter case. This holds the query form and the matcher over Song
// records; song_search_text.h holds the same decision over the prebuilt
// lower-case text of a whole library.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/song.h"

namespace zarn::core {

// Field selector: which search fields a word is looked for in.
enum : int32_t {
    kSongFieldFileName = 0,  // also any value not listed here
    kSongFieldArtist = 1,
    kSongFieldTitle = 2,
    kSongFieldsAll = 3,
};

// Word mode: every word must match, or at least one. Any other mode
// matches nothing unless the query is empty.
enum : int32_t {
    kSongWordsAll = 0,
    kSongWordsAny = 1,
};

inline constexpr size_t kSongSearchFieldCount = 5;

struct SongQueryWord {
    size_t offset = 0;
    size_t length = 0;
};

struct SongQuery {
    std::string text;                  // cleaned and ASCII-lower-cased
    std::vector<SongQueryWord> words;  // maximal runs without white space
};

// File name (path after its last '/' or '\'), artist, title, provider code
// and provider display name, as views into the song and the catalogue.
std::array<std::string_view, kSongSearchFieldCount> songSearchFields(const Song& song);

SongQuery makeSongQuery(std::string query);

// Whether one of the selected fields contains the (lower-case) word.
bool songFieldMatches(const Song& song, std::string_view word, int32_t selector);

bool songMatchesQuery(const Song& song, const SongQuery& query, int32_t selector, int32_t mode);

// The word rules shared by both matchers: `contains(word)` answers for one
// word, and words it is not given (skip == true) count neither way.
template <typename Contains>
bool queryWordsMatch(const SongQuery& query, int32_t mode, Contains&& contains) {
    if (query.text.empty()) return true;
    if (query.words.empty()) return false;
    if (mode != kSongWordsAll && mode != kSongWordsAny) return false;
    for (const SongQueryWord& word : query.words) {
        if (word.offset > query.text.size() || word.length > query.text.size() - word.offset) continue;
        bool found = contains(std::string_view(query.text).substr(word.offset, word.length));
        if (mode == kSongWordsAny && found) return true;
        if (mode == kSongWordsAll && !found) return false;
    }
    return mode == kSongWordsAll;
}

}  // namespace zarn::core
