/*
 * Checks the fast search over one joined, lower-cased text against the plain matcher that looks at
 * one song at a time. buildSongSearchText turns the songs into that text plus offsets for each
 * song, SearchTextScan walks or refines over it, and songMatchesQuery gives the answer that both
 * must reproduce. The expected text is assembled here from songSearchFields, so the builder is
 * compared with the field definition and not with itself. A large library then covers the building
 * by several workers and the exact size limit.
 */
#include "library_search/song_query.h"
#include "library_search/song_search_text.h"
#include "text/ascii_case.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zarn::core {
namespace {

Song song(std::string path, std::string artist, std::string title, std::string provider = "") {
    Song s;
    s.path = std::move(path);
    s.artist = std::move(artist);
    s.title = std::move(title);
    s.ruzazidProvider = std::move(provider);
    return s;
}

// The text as the fields define it, one song after another.
std::string expectedText(const std::vector<Song>& songs) {
    // Fields follow each other with no separator, and asciiLower leaves bytes outside ASCII as
    // they are, so accented letters keep their case.
    std::string text;
    for (const Song& s : songs)
        for (std::string_view field : songSearchFields(s))
            for (char byte : field) text += asciiLower(byte);
    return text;
}

std::vector<size_t> scanned(const SongSearchText& text, const SongQuery& query, int32_t selector, int32_t mode) {
    // next returns the first match at or after the index given, or a value not below the record
    // count when none is left. Going on from i + 1 keeps a hit from being found twice.
    SearchTextScan scan(text, query, selector, mode);
    std::vector<size_t> found;
    for (size_t i = scan.next(0); i < text.records.size(); i = scan.next(i + 1)) found.push_back(i);
    return found;
}

std::vector<size_t> bySong(const std::vector<Song>& songs, const SongQuery& query, int32_t selector, int32_t mode) {
    std::vector<size_t> found;
    for (size_t i = 0; i < songs.size(); ++i)
        if (songMatchesQuery(songs[i], query, selector, mode)) found.push_back(i);
    return found;
}

// Hits across field and song borders, words longer than 16 bytes, a
// longest word found only in an unselected field, empty songs, case.
TEST(SearchTextScan, FindsWhatTheSongMatcherFinds) {
    // The third song has artist "lo" and title "ve", which stand next to each other in the joined
    // text and read "love" there. Such a hit crosses a border and must not count for those fields.
    // The empty song makes a record of no length that an empty query still has to find.
    std::vector<Song> songs = {
        song("/a/Love Me.mp3", "Abc", "Def"),
        song("", "", ""),
        song("x\\LOVEr.zip", "lo", "ve", "SC"),
        song("/m/one.mp3", "Somebody To", "Love Somebody To Love Somebody", "ZZZZ"),
        song("C:\\k\\aaaaaaaaaaaaaaaaaaaaaaab.cdg", "Aaaaaaaaaaaaaaaaaaaaaaaab", "b", "SF"),
        song("/x/caf\xC3\xA9.mp3", "CAF\xC3\x89", "sound", "PHM"),
        song("/m/two.mp3", "Queen", "Love", ""),
        song("tail.mp3", "", "plove"),
    };
    const SongSearchText text = buildSongSearchText(songs);
    ASSERT_TRUE(text.ok);
    EXPECT_EQ(text.text, expectedText(songs));
    const char* queries[] = {"love", "LOVE me", "ove", "e", "queen love", "sound choice", "mp3",
                             "aaaaaaaaaaaaaaaaaaaaaaab", "caf\xC3\xA9", "somebody love to", "zzzz", "l o", ""};
    for (const char* q : queries) {
        for (int32_t selector : {int32_t{kSongFieldFileName}, int32_t{kSongFieldArtist}, int32_t{kSongFieldTitle}, int32_t{kSongFieldsAll}}) {
            // Mode 7 is neither of the two known modes. The scan has to treat it just as the
            // matcher does, for the empty query too.
            for (int32_t mode : {int32_t{kSongWordsAll}, int32_t{kSongWordsAny}, int32_t{7}}) {
                SCOPED_TRACE(std::string(q) + " selector " + std::to_string(selector) + " mode " +
                             std::to_string(mode));
                const SongQuery query = makeSongQuery(q);
                const std::vector<size_t> expected = bySong(songs, query, selector, mode);
                EXPECT_EQ(scanned(text, query, selector, mode), expected);
                // refine narrows a list of candidates in place. Valid indexes are 0 to 7, so 8 and
                // 100 must be dropped even for the empty query, which matches every song.
                std::vector<uint64_t> all = {0, 1, 2, 3, 4, 5, 6, 7, 8, 100};
                SearchTextScan(text, query, selector, mode).refine(all);
                EXPECT_EQ(std::vector<size_t>(all.begin(), all.end()), expected);
            }
        }
    }
}

// Large libraries are built by several workers; the stretches must meet
// exactly, and the size limit still counts the whole library.
TEST(SearchTextScan, LargeLibraryBuildsTheSameText) {
    std::vector<Song> songs;
    // Folder, extension, artist and provider follow different cycles, so record lengths vary, and
    // a worker starting at a wrong offset would show up as shifted text.
    for (size_t i = 0; i < 100003; ++i)
        songs.push_back(song("/d" + std::to_string(i % 7) + "/Song " + std::to_string(i) + (i % 2 ? ".MP3" : ".zip"),
                             i % 3 ? "Artist" : "", "Title " + std::to_string(i * 31), i % 5 ? "SC" : ""));
    const SongSearchText text = buildSongSearchText(songs);
    ASSERT_TRUE(text.ok);
    EXPECT_EQ(text.text, expectedText(songs));
    ASSERT_EQ(text.records.size(), songs.size());
    // Offset 5 is the end of a record and offset 0 its start. Equal neighbours mean no gap and no
    // overlap, also where two workers' stretches meet.
    for (size_t i = 1; i < songs.size(); ++i) ASSERT_EQ(text.records[i][0], text.records[i - 1][5]) << i;
    EXPECT_EQ(text.records.back()[5], text.text.size());
    const SongQuery query = makeSongQuery("song 9999");
    EXPECT_EQ(scanned(text, query, kSongFieldsAll, kSongWordsAll), bySong(songs, query, kSongFieldsAll, kSongWordsAll));

    // One long title in the last stretch pushes the whole over the limit.
    const size_t others = text.text.size() - songs.back().title.size();
    // Solves for the title length that reaches the limit exactly: the limit, less 24 bytes for
    // each of the 100003 songs (2400072), less the bytes of all other fields. One more letter must
    // then fail.
    songs.back().title = std::string(kSearchTextByteLimit - 24 * songs.size() - others, 't');
    EXPECT_TRUE(buildSongSearchText(songs).ok);
    songs.back().title += 't';
    EXPECT_FALSE(buildSongSearchText(songs).ok);
}

}  // namespace
}  // namespace zarn::core
