/*
 * Checks the library search from cleaning the query to the list of songs returned. Text is cleaned
 * to one line, makeSongQuery lowers it and splits it into words, and a song is matched either from
 * its own fields or from the joined search text. The SongMatching fixture runs both ways on each
 * query and demands the same answer before comparing it with the expected ids. searchLibrarySongs
 * then adds the limit and returns copies in library order.
 */
#include "library_search/library_song_search.h"
#include "library_search/core_text.h"
#include "library_search/song_query.h"
#include "library_search/song_search_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zarn::core {
namespace {

Song song(int32_t id, std::string path, std::string artist, std::string title, std::string provider = "") {
    Song s;
    s.id = id;
    s.path = std::move(path);
    s.artist = std::move(artist);
    s.title = std::move(title);
    s.ruzazidProvider = std::move(provider);
    return s;
}

TEST(CoreText, CleansToOneLine) {
    struct Case {
        const char* name;
        std::string input, expected;
    };
    // Each control byte turns into one space, and only the ends are trimmed, so inner double
    // spaces stay. Bytes from 0x80 up pass unchanged. The DEL literal is split because "\x7Fb"
    // would read the b as another hex digit, and the NUL case passes a length because the string
    // would otherwise end at the NUL.
    const Case cases[] = {
        {"tab between words", "a\tb", "a b"},
        {"inner double space kept", "a  b", "a  b"},
        {"line break at the end", "Queen\n", "Queen"},
        {"only breaks and spaces", "\r\n  \n", ""},
        {"DEL", "a\x7F" "b", "a b"},
        {"accented letter", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"C1 bytes untouched", "\xC2\x85x", "\xC2\x85x"},
        {"NUL inside", std::string("a\0b", 3), "a b"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cleanCoreText(c.input), c.expected);
    }
}

TEST(SongQuery, SplitsCleanedLowerCaseWords) {
    SongQuery q = makeSongQuery("  We\tWILL\n rock\xC3\x89 ");
    // The line break becomes a space beside the one already there, and both stay in the text.
    // Splitting skips the gap, so there are three words and no empty one. Lowering stops at ASCII:
    // the two bytes of the accented capital are unchanged.
    EXPECT_EQ(q.text, "we will  rock\xC3\x89");
    ASSERT_EQ(q.words.size(), 3u);
    EXPECT_EQ(q.text.substr(q.words[0].offset, q.words[0].length), "we");
    EXPECT_EQ(q.text.substr(q.words[1].offset, q.words[1].length), "will");
    EXPECT_EQ(q.text.substr(q.words[2].offset, q.words[2].length), "rock\xC3\x89");
    EXPECT_TRUE(makeSongQuery(" \t ").text.empty());
}

// One library, every query run through both matchers: they must agree.
class SongMatching : public testing::Test {
protected:
    // The songs are chosen to collide. Song 4 has "sc" only in its folder, song 5 only in its file
    // name, and song 6 only as a lower-case provider code. Songs 4 and 6 have the same title
    // except for the case of the accented letter.
    std::vector<Song> library = {
        song(1, "/music/Queen - We Will Rock You [SC].mp3", "QUEEN", "We Will Rock You", "SC"),
        song(2, "C:\\karaoke\\abba\\dancing.zip", "ABBA", "Dancing Queen", "SF"),
        song(3, "/music/misc/will.cdg", "Someone", "Will You", ""),
        song(4, "scary/track.mp3", "Nobody", "Caf\xC3\xA9", "PHM"),
        song(5, "/x/SCORE.mp3", "Band", "Score", "XYZ"),
        song(6, "plain.mp3", "Other", "Caf\xC3\x89", "sc"),
    };

    std::vector<int32_t> matching(const std::string& query, int32_t selector, int32_t mode) {
        const SongQuery q = makeSongQuery(query);
        const SongSearchText text = buildSongSearchText(library);
        EXPECT_TRUE(text.ok);
        std::vector<int32_t> ids;
        for (size_t i = 0; i < library.size(); ++i) {
            bool bySong = songMatchesQuery(library[i], q, selector, mode);
            // Compared for every song, including those that do not match, so a wrong extra hit is
            // reported with its id as well as a missed one.
            EXPECT_EQ(searchTextMatches(text, i, q, selector, mode), bySong) << "song " << library[i].id;
            if (bySong) ids.push_back(library[i].id);
        }
        return ids;
    }
};

TEST_F(SongMatching, SelectorsModesAndFields) {
    using Ids = std::vector<int32_t>;
    struct Case {
        const char* name;
        std::string query;
        int32_t selector, mode;
        Ids expected;
    };
    // Selectors 0 to 3 stand for file name, artist, title and all fields; mode 0 wants every word
    // and mode 1 any word. "abbadancing" occurs in the joined text of song 2, where the artist
    // meets the title, and still must not match. An unknown mode matches nothing for real words,
    // while an empty query matches everything before the mode matters. Song 6 has the code "sc",
    // not "SC", so "sound choice" does not find it.
    const Case cases[] = {
        {"artist only", " Queen ", 1, 0, {1}},
        {"all fields", " Queen ", 3, 0, {1, 2}},
        {"title only", " Queen ", 2, 0, {2}},
        {"file name only", "queen", 0, 0, {1}},
        {"unknown selector is the file name", "queen", 99, 0, {1}},
        {"file name after a backslash", "dancing", 0, 0, {2}},
        {"folder is not the file name", "karaoke", 0, 0, {}},
        {"folder not searched with all fields", "music", 3, 0, {}},
        {"every word", "we will", 2, 0, {1}},
        {"any word", "we will", 2, 1, {1, 3}},
        {"provider code and letters anywhere, not the folder", "sc", 3, 0, {1, 5, 6}},
        {"provider name", "sound choice", 3, 0, {1}},
        {"provider name needs the exact code", "sunfly", 3, 0, {2}},
        {"unknown code has no name", "pop hits", 3, 0, {4}},
        {"empty query", "", 2, 0, {1, 2, 3, 4, 5, 6}},
        {"white space only, any mode", " \t", 2, 7, {1, 2, 3, 4, 5, 6}},
        {"unknown mode", "queen", 3, 7, {}},
        {"lower-case accented letter", "caf\xC3\xA9", 2, 0, {4}},
        {"upper-case accented letter does not fold", "CAF\xC3\x89", 2, 0, {6}},
        {"word across two fields does not match", "queenwe", 3, 0, {}},
        {"word across artist and title", "abbadancing", 3, 1, {}},
        {"word missing", "zebra", 3, 1, {}},
        {"every word, one missing", "rock zebra", 3, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(matching(c.query, c.selector, c.mode), c.expected);
    }
}

TEST_F(SongMatching, SearchTextLayout) {
    const SongSearchText text = buildSongSearchText(library);
    ASSERT_TRUE(text.ok);
    ASSERT_EQ(text.records.size(), library.size());
    // A record holds six offsets: the start of the file name, artist, title, provider code and
    // provider name, and the end of the song. Each field runs up to the next offset.
    const auto& r = text.records[0];
    EXPECT_EQ(r[0], 0u);
    // Only the file name is stored, without its folder, which is why folder words cannot be found.
    EXPECT_EQ(text.text.substr(r[0], r[1] - r[0]), "queen - we will rock you [sc].mp3");
    EXPECT_EQ(text.text.substr(r[1], r[2] - r[1]), "queen");
    EXPECT_EQ(text.text.substr(r[3], r[4] - r[3]), "sc");
    EXPECT_EQ(text.text.substr(r[4], r[5] - r[4]), "sound choice");
    // The next song begins exactly where this one ends, with no separator between them.
    EXPECT_EQ(text.records[1][0], r[5]);
    EXPECT_EQ(text.records.back()[5], text.text.size());
    // An index outside the library matches nothing.
    EXPECT_FALSE(searchTextMatches(text, library.size(), makeSongQuery(""), 3, 0));
    // A word whose range lies outside the query text is skipped.
    SongQuery q = makeSongQuery("queen");
    // The query text "queen" has 5 bytes, and this range would reach to 3 + 10 = 13. In a mode
    // that needs every word, counting it as a failed word would turn the result to false; the
    // valid word alone decides.
    q.words.push_back({3, 10});
    EXPECT_TRUE(searchTextMatches(text, 0, q, 1, 0));
}

TEST(SongSearchText, SizeLimit) {
    // 24 bytes per song plus the field bytes: exactly 64 MiB fits, one more does not.
    const uint64_t fieldBytes = kSearchTextByteLimit - 24 * 2 - 1;  // two songs, "a" and a long title
    std::vector<Song> songs = {song(1, "a", "", ""), song(2, "", "", std::string(fieldBytes, 'T'))};
    SongSearchText text = buildSongSearchText(songs);
    EXPECT_TRUE(text.ok);
    EXPECT_EQ(text.text.size(), fieldBytes + 1);
    // One more byte is over the limit. The build then hands back empty text and records rather
    // than the part that would have fitted.
    songs[0].path = "ab";
    text = buildSongSearchText(songs);
    EXPECT_FALSE(text.ok);
    EXPECT_TRUE(text.text.empty());
    EXPECT_TRUE(text.records.empty());
    EXPECT_TRUE(buildSongSearchText({}).ok);
}

TEST(LibrarySongSearch, LimitOrderAndEmptyLibrary) {
    std::vector<Song> songs;
    for (int32_t i = 1; i <= 10; ++i) songs.push_back(song(i, "s.mp3", "Artist", "Title " + std::to_string(i)));
    auto ids = [](const std::vector<Song>& found) {
        std::vector<int32_t> out;
        for (const Song& s : found) out.push_back(s.id);
        return out;
    };
    struct Case {
        const char* name;
        std::string query;
        uint64_t limit;
        int32_t selector;
        std::vector<int32_t> expected;
    };
    // A limit of 0 means no limit. Hits stay in library order, so "1" gives songs 1 and 10. The
    // query "\n" is cleaned to nothing and matches everything, which leaves the limit to pick the
    // first two.
    const Case cases[] = {
        {"limit 3 of ten", "title", 3, 2, {1, 2, 3}},
        {"empty query, limit 2", "\n", 2, 0, {1, 2}},
        {"no limit", "1", 0, 2, {1, 10}},
        {"limit above the matches", "title 7", 5, 2, {7}},
        {"nothing matches", "zzz", 0, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ids(searchLibrarySongs(songs, c.query, c.limit, c.selector, 0)), c.expected);
    }
    EXPECT_TRUE(searchLibrarySongs({}, "x", 0, 3, 0).empty());
    // Copies carry the whole record.
    songs[0].zipIdentity = std::make_shared<RuzazidZipIdentity>();
    // Both song 1 and song 10 contain "title 1", and the limit of 1 keeps the earlier one.
    auto found = searchLibrarySongs(songs, "title 1", 1, 2, 0);
    ASSERT_EQ(found.size(), 1u);
    // Comparing the pointers shows that the copy shares the identity object instead of making a
    // second one.
    EXPECT_EQ(found[0].zipIdentity, songs[0].zipIdentity);
    EXPECT_EQ(found[0].path, "s.mp3");
}

}  // namespace
}  // namespace zarn::core
