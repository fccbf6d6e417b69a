/*
 * Runs tables of inputs through the helpers that turn a media file's name into a song: one takes
 * the stem from a path, one splits the stem into artist and title, and one cleans the resulting
 * texts.
 */
#include <gtest/gtest.h>

#include <string>

#include "media_import/song_from_media_file.h"

namespace zarn::core {
namespace {

TEST(SongNames, ReadsArtistAndTitleFromTheStem) {
    struct Case {
        const char* stem;
        const char* artist;
        const char* title;
    };
    // The first separator splits, so later ones stay in the title. A leading disc code such as
    // "SC8125-01" is dropped, but plain "ABC" counts as the artist. One underscore separates, two
    // do not. With nothing before the separator there is no artist.
    const Case cases[] = {
        {"Artist - Title", "Artist", "Title"},
        {"Artist - Title - Live", "Artist", "Title - Live"},
        {"SC8125-01 - Artist - Title", "Artist", "Title"},
        {"ABC - Artist - Title", "ABC", "Artist - Title"},
        {"Title by Artist", "Artist", "Title"},
        {"Title BY Artist", "Artist", "Title"},
        {"Artist_Title", "Artist", "Title"},
        {"A_B_C", "", "A_B_C"},
        {"Artist -  - Title", "Artist", "Title"},
        {"Artist -- Title", "Artist", "Title"},
        {"Artist / Title", "Artist", "Title"},
        {"Artist | Title", "Artist", "Title"},
        {"Artist-Title", "Artist", "Title"},
        {"Just A Title", "", "Just A Title"},
        {"   ", "", ""},
        {"", "", ""},
        {" - Title", "", "- Title"},
        {"Who: Are? - Song*", "Who Are", "Song"},
        {"  Padded   Artist  -  Song\tName ", "Padded Artist", "Song Name"},
        {"Bj\xC3\xB6rk - J\xC3\xB3ga", "Bj\xC3\xB6rk", "J\xC3\xB3ga"},
        {"by", "", "by"},
    };
    for (const Case& c : cases) {
        SongNameParts parts = songNamePartsFromStem(c.stem);
        EXPECT_EQ(parts.artist, c.artist) << c.stem;
        EXPECT_EQ(parts.title, c.title) << c.stem;
    }
}

TEST(SongNames, CleansSongTexts) {
    // Forbidden and control characters become spaces, and runs of spaces shrink to one: the three
    // characters between a and b leave "a b".
    const std::pair<std::string, std::string> cases[] = {
        {"Who: Are?", "Who Are"},
        {"<a>|\"b\"\\*", "a b"},
        {std::string("x\x01\x7Fy"), "x y"},
        {"  several    spaces  ", "several spaces"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(cleanSongText(input), expected) << input;
}

TEST(SongNames, FileStemKeepsBackslashesOfLinuxNames) {
    // Only the slash separates folders; splitting at the backslash would cut the first name to "DC
    // - Song". One extension is removed, and a leading dot does not start one.
    const std::pair<const char*, const char*> cases[] = {
        {"/m/AC\\DC - Song.mp3", "AC\\DC - Song"},
        {"/m/.hidden", ".hidden"},
        {"Song.tar.gz", "Song.tar"},
        {"/m/noext", "noext"},
        {"/m/dir.d/", ""},
    };
    for (const auto& [path, stem] : cases) EXPECT_EQ(fileStemOf(path), stem) << path;
}

}  // namespace
}  // namespace zarn::core
