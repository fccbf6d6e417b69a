/*
 * Checks how songs enter the library, how their texts, format and provider code are settled, and
 * how they are found again. Songs arrive through the C entry points, through addSongFromFile or
 * directly through addSong, and the path decides whether an add inserts a song or updates a known
 * one. The tests then read the result back by index, id or path, and watch the library revision,
 * which rises for inserts and updates but not for refused arguments. Some tests set counters in
 * the fixture's state directly or use real files in a temporary folder, because path resolution
 * and ZIP checks need them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core_fixture.h"
#include "records/library_state.h"
#include "zip_archive_builder.h"

namespace zarn::core {
namespace {

using testing::CoreFixture;

class SongLibrary : public CoreFixture {};

TEST_F(SongLibrary, AddingAKnownPathUpdatesInPlace) {
    int32_t a = zarn_core_add_song_file(core, "/m/a.mp3", "First", "One", "mp3", "sc");
    int32_t b = zarn_core_add_song(core, "/m/b.mp3", "Second", "Two", "");
    ASSERT_GT(a, 0);
    ASSERT_EQ(b, a + 1);
    EXPECT_EQ(state().providerSongCount, 1u);
    // Read after both inserts, so the rise by one checked below belongs to the update alone.
    uint64_t revision = zarn_core_library_revision(core);

    // The update replaces each field with what the caller gave, blank values included, while the
    // song keeps its id and index. Clearing the provider also lowers providerSongCount, which
    // counts the songs that have a code.
    EXPECT_EQ(zarn_core_add_song_file(core, "/m/a.mp3", "Renamed", "", "cdg", ""), a);
    EXPECT_EQ(zarn_core_song_count(core), 2);
    EXPECT_EQ(zarn_core_song_index(core, a), 0);
    EXPECT_STREQ(zarn_core_song_title(core, 0), "Renamed");
    EXPECT_STREQ(zarn_core_song_artist(core, 0), "");  // an empty caller artist clears the artist
    EXPECT_STREQ(zarn_core_song_format(core, 0), "cdg");
    EXPECT_STREQ(zarn_core_song_provider(core, 0), "");  // a given empty provider clears the code
    EXPECT_EQ(state().providerSongCount, 0u);
    EXPECT_EQ(zarn_core_library_revision(core), revision + 1);
}

TEST_F(SongLibrary, CallerMetadataAndFileName) {
    struct Case {
        const char* name;
        const char* path;
        const char* title;
        const char* artist;
        const char* format;
        const char* wantTitle;
        const char* wantArtist;
        const char* wantFormat;
    };
    // The title decides where the rest comes from. With a blank title, the stem and the
    // lower-cased extension are used, the caller's artist is dropped, and a given format still
    // replaces the one found. With a title, the caller's texts stand as they are, so "/m/x.mp3"
    // with an empty format is stored without one. The split literal keeps the B of "Byte" from
    // being read as part of the hex escape.
    const Case cases[] = {
        {"title from the stem", "/m/My Song.MP3", "", "ignored", "", "My Song", "", "mp3"},
        {"format alone replaces", "/m/Other.mp4", " \t", "", "video\n", "Other", "", "video"},
        {"caller texts trimmed only at the ends", "/m/x.mp3", "\r\n A\tB ", " C ", "", "A\tB", "C", ""},
        {"unknown extension gives no format", "/m/notes.doc", "", "", "", "notes", "", ""},
        {"invalid UTF-8 repaired, then trimmed", "/m/y.mp3", "Bad\xFF" "Byte", "\xC3", "", "Bad Byte", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t id = zarn_core_add_song(core, c.path, c.title, c.artist, c.format);
        ASSERT_GT(id, 0);
        int32_t n = zarn_core_song_index(core, id);
        EXPECT_STREQ(zarn_core_song_title(core, n), c.wantTitle);
        EXPECT_STREQ(zarn_core_song_artist(core, n), c.wantArtist);
        EXPECT_STREQ(zarn_core_song_format(core, n), c.wantFormat);
    }
}

TEST_F(SongLibrary, ProviderCodes) {
    struct Case {
        const char* provider;
        int added;
        const char* stored;
    };
    // Codes are trimmed and upper-cased. "abcd" and "S-C" are refused together with their song,
    // while null is accepted and stores nothing here, since these file names carry no code.
    const Case cases[] = {{"sc", 1, "SC"}, {"sc1", 1, "SC1"}, {" zm ", 1, "ZM"},
                          {"abcd", 0, ""}, {"S-C", 0, ""},    {nullptr, 1, ""}};
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.provider ? c.provider : "(null)");
        // Each row gets its own path; with a shared one, later rows would update the first song
        // instead of adding one.
        std::string path = "/m/provider" + std::to_string(i++) + ".mp3";
        int32_t id = zarn_core_add_song_file(core, path.c_str(), "T", "", "", c.provider);
        EXPECT_EQ(id > 0, c.added == 1);
        EXPECT_STREQ(zarn_core_last_error(core), "");  // refused providers leave no message
        if (id > 0) {
            EXPECT_STREQ(zarn_core_song_provider(core, zarn_core_song_index(core, id)), c.stored);
        }
    }
}

TEST_F(SongLibrary, RefusedArguments) {
    // 32769 is 32 * 1024 + 1, one character over the limit.
    std::string longText(32769, 't');
    uint64_t revision = zarn_core_library_revision(core);
    // Invalid UTF-8 is repaired in titles and artists, but in a path it is refused at this entry
    // point, with the same message as a missing path.
    EXPECT_EQ(zarn_core_add_song(core, "/m/\xFF.mp3", "", "", ""), 0);
    EXPECT_STREQ(zarn_core_last_error(core), "Path is missing, unterminated, or longer than 32 KiB");
    EXPECT_EQ(zarn_core_add_song(core, "/m/ok.mp3", longText.c_str(), "", ""), 0);
    EXPECT_STREQ(zarn_core_last_error(core), "Text input is unterminated or longer than 32 KiB");
    EXPECT_EQ(zarn_core_add_song(core, nullptr, "T", "", ""), 0);  // a null path reads as empty: no song
    EXPECT_EQ(zarn_core_add_song_file(core, "/m/ok.mp3", "T", "", "", longText.c_str()), 0);
    EXPECT_EQ(zarn_core_song_count(core), 0);
    EXPECT_EQ(zarn_core_library_revision(core), revision);
}

TEST_F(SongLibrary, LookupsAreByteExact) {
    // The fixture's helper files this song under "/nonexistent-zarn-media/track.mp3", as the
    // lookup below shows. Only the case of the name differs in the second path, and that makes it
    // another song. Backslashes are not read as slashes either.
    int32_t lower = song("track");
    int32_t upper = zarn_core_add_song(core, "/nonexistent-zarn-media/TRACK.mp3", "T", "", "");
    EXPECT_NE(lower, upper);
    EXPECT_EQ(zarn_core_find_song_by_path(core, "/nonexistent-zarn-media/track.mp3"), lower);
    EXPECT_EQ(zarn_core_find_song_by_path(core, "/nonexistent-zarn-media/Track.mp3"), 0);
    EXPECT_EQ(zarn_core_find_song_by_path(core, "\\nonexistent-zarn-media\\track.mp3"), 0);
    EXPECT_EQ(zarn_core_find_song_by_path(core, ""), 0);
    EXPECT_EQ(zarn_core_find_song_by_path(core, nullptr), 0);
    EXPECT_EQ(zarn_core_song_index(core, 0), -1);
    EXPECT_EQ(zarn_core_song_index(core, -5), -1);
    EXPECT_EQ(zarn_core_song_index(core, 99), -1);
    // The library holds two songs, so index 2 is the first one past the end. Bad indexes give 0 or
    // an empty text, while an unknown id gives index -1.
    EXPECT_EQ(zarn_core_song_id(core, 2), 0);
    EXPECT_EQ(zarn_core_song_id(core, -1), 0);
    EXPECT_STREQ(zarn_core_song_path(core, 2), "");
}

TEST_F(SongLibrary, PathIndexHoldsAnyInsertionOrder) {
    // Enough songs to split the index into many blocks, in shuffled order,
    // with prefixes of other paths among them.
    std::vector<std::string> paths;
    // 7919 and 5003 share no factor, so the 5000 remainders are all different; i = 1 gives 2916
    // and i = 2 gives 829. "/lib/1" and "/lib/10" are among them already, so removing duplicates
    // leaves 5001 paths with "/lib".
    for (int i = 0; i < 5000; ++i) paths.push_back("/lib/" + std::to_string(i * 7919 % 5003));
    paths.push_back("/lib/1");
    paths.push_back("/lib/10");
    paths.push_back("/lib");
    // std::unique drops only neighbouring duplicates, so the paths are sorted first and shuffled
    // again afterwards. The fixed seed repeats the same order on each run.
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    std::mt19937 random(7);
    std::shuffle(paths.begin(), paths.end(), random);
    LibraryState library;
    for (const std::string& path : paths) {
        Song s;
        s.path = path;
        ASSERT_GT(library.addSong(s), 0);
    }
    std::vector<uint64_t> order = library.songPathIndex.positions();
    ASSERT_EQ(order.size(), paths.size());
    // Strictly rising paths rule out a position listed twice. Together with the equal size this
    // shows that the index holds each song once.
    for (size_t i = 1; i < order.size(); ++i)
        ASSERT_LT(library.songs[order[i - 1]].path, library.songs[order[i]].path);
    EXPECT_EQ(library.songs[order[0]].path, "/lib");  // a prefix sorts first
    for (const std::string& path : paths) {
        const Song* found = library.findSongByPath(path);
        ASSERT_NE(found, nullptr) << path;
        EXPECT_EQ(found->path, path);
    }
    // This text sorts between "/lib" and the numbered paths but was not added, so a prefix must
    // not count as a match.
    EXPECT_EQ(library.findSongByPath("/lib/"), nullptr);
    library.songPathIndex.rebuild(library.songs);
    EXPECT_EQ(library.songPathIndex.positions(), order);
}

TEST_F(SongLibrary, IdentitySpaceRunsOut) {
    // As with singers, the last id handed out is one below the int32_t maximum. An update needs no
    // new id, so a known path is still accepted afterwards.
    state().nextSongId = 2147483646;
    int32_t last = zarn_core_add_song(core, "/m/last.mp3", "T", "", "");
    EXPECT_EQ(last, 2147483646);
    EXPECT_EQ(zarn_core_add_song(core, "/m/new.mp3", "T", "", ""), 0);
    EXPECT_EQ(zarn_core_add_song(core, "/m/last.mp3", "Again", "", ""), last);  // known paths still update
    EXPECT_STREQ(zarn_core_last_error(core), "");
}

TEST_F(SongLibrary, OneFileIsOneSongWhicheverWayItIsAdded) {
    namespace fs = std::filesystem;
    // The process id in the folder name keeps test processes running at the same time out of each
    // other's files.
    fs::path folder = fs::temp_directory_path() / ("zarn-song-library-" + std::to_string(::getpid()));
    fs::create_directories(folder / "sub");
    std::ofstream(folder / "Song.mp3").put('x');
    // The detour through "sub/.." names the same file in other words. Both "sub" and the file must
    // exist for the path to be resolved.
    std::string roundabout = (folder / "sub" / ".." / "Song.mp3").string();

    int32_t viaEntry = zarn_core_add_song(core, roundabout.c_str(), "", "", "");
    ASSERT_GT(viaEntry, 0);
    // The resolved path is what gets stored, so the later adds by either spelling meet the same
    // song.
    EXPECT_EQ(zarn_core_song_path(core, 0), fs::canonical(folder / "Song.mp3").string());
    int32_t viaOperation = state().addSongFromFile(roundabout, "Title", "Artist", "");
    EXPECT_EQ(viaOperation, viaEntry);
    int32_t untitled = state().addSongFromFile((folder / "Song.mp3").string(), "", "", "");
    EXPECT_EQ(untitled, viaEntry);
    EXPECT_EQ(zarn_core_song_count(core), 1);
    fs::remove_all(folder);
}

TEST_F(SongLibrary, OperationTextsAreCleaned) {
    // Here control characters inside a text become spaces, so the tab in the artist does, while
    // zarn_core_add_song keeps an inner tab. The format is repaired but not trimmed, which leaves
    // one space.
    int32_t id = state().addSongFromFile("/m/op.mp3", "\x01Title\x7F", " Art\tist ", "\xE2\x82");
    ASSERT_GT(id, 0);
    const Song* s = state().findSongById(id);
    EXPECT_EQ(s->title, "Title");
    EXPECT_EQ(s->artist, "Art ist");
    EXPECT_EQ(s->format, " ");  // a truncated sequence becomes one space
    const Song* broken = state().findSongById(state().addSongFromFile("/m/broken.mp3", "T\xE2\x82", "\xFF", "mp3"));
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(broken->title, "T") << "repaired before the trim";
    EXPECT_EQ(broken->artist, "");
    const int32_t viaEntry = zarn_core_add_song(core, "/m/entry.mp3", "E\xE2\x82", "\xFF", "mp3");
    ASSERT_GT(viaEntry, 0);
    EXPECT_EQ(state().findSongById(viaEntry)->title, "E");
    EXPECT_EQ(state().findSongById(viaEntry)->artist, "");
    EXPECT_EQ(state().addSongFromFile("", "T", "", ""), 0);

    // Songs from every other road (index import, folder scan) are repaired too;
    // the path is kept exactly, or the file could not be found again.
    Song imported;
    imported.path = "/m/\xE9t\xE9.mp3";
    imported.title = "\xE9t\xE9";
    imported.artist = "ok";
    int32_t importedId = state().addSong(imported);
    ASSERT_GT(importedId, 0);
    // addSong repairs the title but does not trim it: each stray byte becomes a space, and both
    // stay at the ends.
    EXPECT_EQ(state().findSongById(importedId)->title, " t ");
    EXPECT_EQ(state().findSongById(importedId)->path, imported.path);
}

TEST(MediaPairsWithCdg, ByExtension) {
    struct Case {
        const char* extension;
        int pairs;
    };
    // Upper or lower case and one leading dot make no difference. A second dot, a whole file name
    // or null gives 0.
    const Case cases[] = {{"MP3", 1}, {"mp3", 1}, {".mp3", 1}, {"mp4", 0}, {"zip", 0},
                          {"cdg", 0}, {"song.mp3", 0}, {"", 0}, {"..mp3", 0}, {nullptr, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension ? c.extension : "(null)");
        EXPECT_EQ(zarn_media_pairs_with_cdg(c.extension), c.pairs);
    }
}

}  // namespace
}  // namespace zarn::core

namespace zarn::core {
namespace {

TEST_F(SongLibrary, ProviderInTheFileName) {
    // A null provider keeps the code found in the file name; an empty one clears it.
    int32_t kept = zarn_core_add_song_file(core, "/m/[SC] Artist - Song.mp3", "T", "", "", nullptr);
    int32_t cleared = zarn_core_add_song_file(core, "/m/Other - Song [SF].mp3", "T", "", "", "");
    int32_t replaced = zarn_core_add_song_file(core, "/m/Third [SF].mp3", "T", "", "", "zm");
    EXPECT_STREQ(zarn_core_song_provider(core, zarn_core_song_index(core, kept)), "SC");
    EXPECT_STREQ(zarn_core_song_provider(core, zarn_core_song_index(core, cleared)), "");
    EXPECT_STREQ(zarn_core_song_provider(core, zarn_core_song_index(core, replaced)), "ZM");
    // The songs with SC and ZM count; the cleared one does not.
    EXPECT_EQ(state().providerSongCount, 2u);
}

}  // namespace
}  // namespace zarn::core


namespace zarn::core {
namespace {

TEST_F(SongLibrary, KaraokeZipCarriesItsIdentity) {
    namespace fs = std::filesystem;
    fs::path folder = fs::temp_directory_path() / ("zarn-song-zip-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::string bytes = testing::buildZip(testing::karaokePair("duet")).bytes;
    std::ofstream(folder / "Duet.ZIP", std::ios::binary) << bytes;
    // A directory with a ZIP name, to show below that the extension alone is not enough.
    fs::create_directory(folder / "folder.zip");

    int32_t id = zarn_core_add_song(core, (folder / "Duet.ZIP").c_str(), "", "", "");
    ASSERT_GT(id, 0);
    EXPECT_STREQ(zarn_core_song_format(core, 0), "zip");
    int32_t singerId = zarn_core_add_singer(core, "A");
    // The identity is read through the current performance, so the song needs a singer and has to
    // be made current first.
    ASSERT_EQ(zarn_core_restore_current(core, id, singerId), 1);
    zarn_zip_identity* handle = zarn_core_current_zip_identity(core);
    ASSERT_NE(handle, nullptr);
    zarn_zip_member audio{}, graphics{};
    // Member 0 is the audio and member 1 the graphics. The names are compared before the handle is
    // freed, which is up to the caller.
    ASSERT_EQ(zarn_zip_identity_member(handle, 0, &audio), 1);
    ASSERT_EQ(zarn_zip_identity_member(handle, 1, &graphics), 1);
    EXPECT_STREQ(audio.name, "duet.mp3");
    EXPECT_EQ(audio.bytes, 40u);
    EXPECT_STREQ(graphics.name, "duet.cdg");
    zarn_zip_identity_free(handle);

    // A ZIP that is no regular file, or not a karaoke ZIP, is no song.
    std::ofstream(folder / "broken.zip", std::ios::binary) << "not a zip";
    // A title is given in these calls, so a missing title can't be the reason for the refusal.
    // Unlike an MP3 path, which may name a file that does not exist, a ZIP has to be opened and
    // read.
    EXPECT_EQ(zarn_core_add_song(core, (folder / "folder.zip").c_str(), "T", "", ""), 0);
    EXPECT_EQ(zarn_core_add_song(core, (folder / "missing.zip").c_str(), "T", "", ""), 0);
    EXPECT_EQ(zarn_core_add_song(core, (folder / "broken.zip").c_str(), "T", "", ""), 0);
    EXPECT_EQ(zarn_core_song_count(core), 1);
    fs::remove_all(folder);
}

}  // namespace
}  // namespace zarn::core

namespace zarn::core {
namespace {

TEST_F(SongLibrary, OverlappingAddsOfOneFileMakeOneSong) {
    // The file is read outside the lock; the second add of a path must find
    // the song the first one inserted.
    std::vector<std::thread> threads;
    // Sized before the threads start, so the outer vector does not move and each thread appends to
    // a list of its own.
    std::vector<std::vector<int32_t>> ids(6);
    for (size_t t = 0; t < ids.size(); ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                std::string path = "/nonexistent-zarn-media/shared" + std::to_string(i) + ".mp3";
                ids[t].push_back(zarn_core_add_song(core, path.c_str(), "T", "", ""));
            }
        });
    // The lists may be read only after the threads have ended, and a std::thread destroyed before
    // it is joined ends the program.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(zarn_core_song_count(core), 200);
    // The threads walk the paths in the same order, so equal lists mean that each path gave the
    // same id to all six.
    for (size_t t = 1; t < ids.size(); ++t) EXPECT_EQ(ids[t], ids[0]);
    // The revision starts at 1, and each of the 1200 adds raises it by one, whether it inserts the
    // song or finds it there already.
    EXPECT_EQ(zarn_core_library_revision(core), 1u + 6 * 200);
}

}  // namespace
}  // namespace zarn::core
