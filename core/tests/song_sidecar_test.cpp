/*
 * Checks the JSON sidecar kept beside a media file: its path, how its text is parsed, and when
 * writeSongSidecar creates, refreshes or leaves it. A document belongs to the media file named in
 * its mediaPath, and that ownership decides whether its marks are read, carried over or dropped.
 * The writer tests work on real files in a temporary folder, writing a sidecar, calling the writer
 * and comparing the bytes afterwards. Files that do not carry the program's schema, and anything
 * that is not a regular file, must come through unchanged.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "boundary/boundary_rejection.h"
#include "song_sidecar/song_document.h"
#include "song_sidecar/song_sidecar.h"
#include "zarn/song_document.h"

namespace zarn::core {
namespace {

namespace fs = std::filesystem;

TEST(SongSidecarPath, ReplacesTheLastExtensionOfTheName) {
    // Only the last dot of the file name starts an extension. A dot in a folder name does not
    // count, nor does the leading dot of a hidden file, and a backslash is an ordinary character,
    // not a separator.
    const std::pair<std::string, std::string> cases[] = {
        {"/m/Song.mp3", "/m/Song.json"},
        {"/m/A.B - Song.mp3", "/m/A.B - Song.json"},
        {"/m/Song", "/m/Song.json"},
        {"/m/.hidden", "/m/.hidden.json"},
        {"/m.d/Song", "/m.d/Song.json"},
        {"Song.MP3", "Song.json"},
        {"/m/back\\slash.mp3", "/m/back\\slash.json"},
    };
    for (const auto& [media, sidecar] : cases) EXPECT_EQ(sidecarPathFor(media), sidecar) << media;
}

TEST(SongDocumentParse, ReadsTheMembersItKnows) {
    struct Case {
        const char* name;
        std::string text;
        SongDocument expected;
    };
    const std::string path = "/m/Song.mp3";
    // The three flags are bad health, favorite and has text, in that order. A mediaPath naming
    // another file, even by letter case alone, empties the whole result, but a missing or empty
    // one is accepted. Health is trimmed and compared without case, so " bAd\t" counts and "b ad"
    // does not. Values of the wrong type are ignored, and of repeated members the last wins. Has
    // text is set once an artist or title is present, and a trailing comma spoils the whole
    // document.
    const Case cases[] = {
        {"full", "{\"schema\":\"zarn.song\",\"artist\":\"A\\u00e9\",\"songTitle\":\"T\",\"mediaPath\":\"/m/Song.mp3\","
                 "\"venueFavorite\":true,\"filePairHealth\":\"BAD\"}",
         {"A\xC3\xA9", "T", path, true, true, true}},
        {"health spaced and mixed case", "{\"filePairHealth\":\" bAd\\t\"}", {"", "", "", true, false, false}},
        {"health with inner space", "{\"filePairHealth\":\"b ad\"}", {"", "", "", false, false, false}},
        {"health not a string", "{\"filePairHealth\":1}", {"", "", "", false, false, false}},
        {"favorite as a string", "{\"venueFavorite\":\"true\"}", {"", "", "", false, false, false}},
        {"favorite last wins", "{\"venueFavorite\":true,\"venueFavorite\":false}", {"", "", "", false, false, false}},
        {"no media path, artist set", "{\"artist\":\"A\"}", {"A", "", "", false, false, true}},
        {"two artists", "{\"artist\":\"A\",\"artist\":\"B\"}", {"B", "", "", false, false, true}},
        {"another file", "{\"artist\":\"A\",\"mediaPath\":\"/m/Other.mp3\",\"venueFavorite\":true}", {}},
        {"path differs in case", "{\"artist\":\"A\",\"mediaPath\":\"/m/song.mp3\"}", {}},
        {"empty media path", "{\"artist\":\"A\",\"mediaPath\":\"\"}", {"A", "", "", false, false, true}},
        {"artist not a string", "{\"artist\":[\"A\"]}", {}},
        {"not JSON", "{\"artist\":\"A\",}", {}},
        {"untrimmed", "{\"songTitle\":\"  x \"}", {"", "  x ", "", false, false, true}},
    };
    for (const Case& c : cases) {
        SongDocument d = parseSongDocument(c.text, path);
        EXPECT_EQ(d.artist, c.expected.artist) << c.name;
        EXPECT_EQ(d.songTitle, c.expected.songTitle) << c.name;
        EXPECT_EQ(d.mediaPath, c.expected.mediaPath) << c.name;
        EXPECT_EQ(d.filePairHealthBad, c.expected.filePairHealthBad) << c.name;
        EXPECT_EQ(d.venueFavorite, c.expected.venueFavorite) << c.name;
        EXPECT_EQ(d.hasText, c.expected.hasText) << c.name;
    }
}

TEST(SongDocumentParse, RefusesBrokenArguments) {
    std::string text = "{\"artist\":\"A\"}";
    ZarnSongDocument out{};
    // Each call breaks one argument: no place for the result, null text with a length of 4, and a
    // null path with a length of 1.
    EXPECT_EQ(zarn_lib_song_document_parse(text.data(), text.size(), "p", 1, nullptr), nullptr);
    EXPECT_EQ(zarn_lib_song_document_parse(nullptr, 4, "p", 1, &out), nullptr);
    EXPECT_EQ(zarn_lib_song_document_parse(text.data(), text.size(), nullptr, 1, &out), nullptr);
    // Serves two refusals. The text and the result first share the same memory, and then the
    // result starts 4 bytes in, off its alignment. The 8 spare bytes keep that shifted result
    // inside the buffer.
    alignas(8) char inside[sizeof(ZarnSongDocument) + 8];
    EXPECT_EQ(zarn_lib_song_document_parse(inside, sizeof inside, "p", 1, reinterpret_cast<ZarnSongDocument*>(inside)),
              nullptr);
    EXPECT_EQ(zarn_lib_song_document_parse(text.data(), text.size(), "p", 1,
                                           reinterpret_cast<ZarnSongDocument*>(inside + 4)),
              nullptr);
    // 1 MiB is 1048576 bytes, so this text is one byte longer.
    std::string big(1048577, ' ');
    EXPECT_EQ(zarn_lib_song_document_parse(big.data(), big.size(), "p", 1, &out), nullptr);
    zarn_lib_song_document_free(nullptr);
    zarn_song_document* handle = zarn_lib_song_document_parse(text.data(), text.size(), "p", 1, &out);
    ASSERT_NE(handle, nullptr);
    // The artist comes as a pointer and a length, so both are used to copy it, and that is done
    // before the handle is freed.
    EXPECT_EQ(std::string(out.artist.data, out.artist.length), "A");
    EXPECT_EQ(out.flags, static_cast<uint32_t>(ZARN_SONG_DOCUMENT_HAS_TEXT));
    zarn_lib_song_document_free(handle);
}

class SongSidecarWriter : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep test runs going on at the same time out of each
        // other's folder. The folder is removed first, in case an earlier run with the same id
        // left files behind.
        dir_ = fs::temp_directory_path() / ("zarn-sidecar-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Creates the media file as well, because a sidecar's standing depends on whether the file it
    // names exists. The companion path is set but no such file is made; the writer tests need only
    // the path, since a song without one gets no sidecar.
    Song song(const std::string& name, const std::string& artist = "Artist", const std::string& title = "Title") {
        Song s;
        s.id = 1;
        s.path = (dir_ / name).string();
        s.artist = artist;
        s.title = title;
        s.cdgPath = (dir_ / "Song.cdg").string();
        std::ofstream(s.path) << "";
        return s;
    }
    std::string path(const std::string& name) { return (dir_ / name).string(); }
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // next call looks at the file.
    void put(const std::string& name, const std::string& bytes) { std::ofstream(dir_ / name, std::ios::binary) << bytes; }
    std::string get(const std::string& name) {
        std::ifstream in(dir_ / name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Builds the exact text the writer should produce, spacing and final line break included.
    // Values go in without escaping, so it suits only paths and names that need none.
    static std::string document(const std::string& mediaPath, const std::string& artist, bool favorite,
                                const std::string& health) {
        return "{\n  \"schema\": \"zarn.song\",\n  \"version\": 1,\n  \"artist\": \"" + artist +
               "\",\n  \"songTitle\": \"Title\",\n  \"mediaPath\": \"" + mediaPath + "\",\n  \"venueFavorite\": " +
               (favorite ? "true" : "false") + ",\n  \"filePairHealth\": \"" + health + "\"\n}\n";
    }
    fs::path dir_;
};

TEST_F(SongSidecarWriter, WritesTheExactLayoutAndLeavesNoTemporary) {
    // The literal is split after \x01 because the e that follows would be read as another hex
    // digit.
    Song s = song("Song.mp3", std::string("a\tb\"c\\d\x01" "e\xC3\xA9\x7F"), "T\nU\r");
    writeSongSidecar(s);
    // Tab, quote, backslash and line breaks are escaped and come back on reading. The byte 0x01 is
    // replaced by a space for good, and 0x7F and the accented letter are written raw.
    EXPECT_EQ(get("Song.json"), "{\n  \"schema\": \"zarn.song\",\n  \"version\": 1,\n  \"artist\": \"a\\tb\\\"c\\\\d e"
                                "\xC3\xA9\x7F\",\n  \"songTitle\": \"T\\nU\\r\",\n  \"mediaPath\": \"" +
                                    s.path + "\",\n  \"venueFavorite\": false,\n  \"filePairHealth\": \"OK\"\n}\n");
    EXPECT_FALSE(fs::exists(path("Song.json.tmp")));
    SongDocument back = readSongSidecar(s.path);
    EXPECT_EQ(back.artist, std::string("a\tb\"c\\d e\xC3\xA9\x7F"));
    EXPECT_EQ(back.songTitle, "T\nU\r");
    // A sidecar just written must pass the freshness test, or each scan would write it again.
    EXPECT_TRUE(isSidecarCurrent(path("Song.json"), s.path));
}

TEST_F(SongSidecarWriter, WritesNothingForASongWithoutCompanion) {
    Song s = song("Song.mp3");
    s.cdgPath.clear();
    writeSongSidecar(s);
    EXPECT_FALSE(fs::exists(path("Song.json")));
}

TEST_F(SongSidecarWriter, KeepsCurrentSidecarsAndRefreshesStaleOnes) {
    struct Case {
        const char* name;
        std::string before;  // with @ standing for the song's path
        bool kept;
        std::string afterFavorite, afterHealth;
    };
    // A current sidecar is kept byte for byte, even with another artist and a different version
    // number. One without a version is rewritten, but its favorite and its health mark carry over,
    // with " Bad " tidied to "BAD". One naming a file that is gone is rewritten with fresh marks,
    // because the old ones belonged to that file.
    const Case cases[] = {
        {"current with version 2 and another artist",
         "{\"schema\":\"zarn.song\",\"version\":2,\"artist\":\"Old\",\"mediaPath\":\"@\",\"venueFavorite\":false,"
         "\"filePairHealth\":\"OK\"}",
         true, "", ""},
        {"no version member", "{\"schema\":\"zarn.song\",\"mediaPath\":\"@\",\"venueFavorite\":true,"
                              "\"filePairHealth\":\" Bad \"}",
         false, "true", "BAD"},
        {"names a file that is gone", "{\"schema\":\"zarn.song\",\"version\":1,\"mediaPath\":\"/gone/Song.mp3\","
                                      "\"venueFavorite\":true,\"filePairHealth\":\"BAD\"}",
         false, "false", "OK"},
    };
    for (const Case& c : cases) {
        Song s = song("Song.mp3", "Artist");
        std::string before = c.before;
        // The path is known only after the fixture has made the folder, so it is filled in here.
        if (size_t at = before.find('@'); at != std::string::npos) before.replace(at, 1, s.path);
        put("Song.json", before);
        writeSongSidecar(s);
        std::string after = get("Song.json");
        if (c.kept) {
            EXPECT_EQ(after, before) << c.name;
            continue;
        }
        EXPECT_EQ(after, document(s.path, "Artist", c.afterFavorite == "true", c.afterHealth)) << c.name;
    }
}

// Other programs' files beside the media are never replaced.
TEST_F(SongSidecarWriter, LeavesFilesItDidNotWriteUntouched) {
    // What these contents share is that none can be read as a document with the schema
    // "zarn.song". Even an empty file counts as somebody else's and is not filled in.
    const std::pair<const char*, std::string> cases[] = {
        {"another program's JSON", "{\"name\":\"project\"}\n"},
        {"another schema", "{\"schema\":\"other\",\"mediaPath\":\"x\"}"},
        {"not JSON at all", "plain notes"},
        {"empty file", ""},
        {"over 1 MiB", std::string(1048577, ' ')},
    };
    for (const auto& [name, before] : cases) {
        Song s = song("Song.mp3");
        put("Song.json", before);
        writeSongSidecar(s);
        EXPECT_EQ(get("Song.json"), before) << name;
        EXPECT_FALSE(fs::exists(path("Song.json.tmp"))) << name;
    }
}

TEST_F(SongSidecarWriter, LeavesLinksFifosAndFoldersAlone) {
    Song s = song("Song.mp3");
    // Written through the link, the target would change; replaced, the link would vanish. Both are
    // checked.
    put("target.json", "{}");
    fs::create_symlink(dir_ / "target.json", dir_ / "Song.json");
    writeSongSidecar(s);
    EXPECT_TRUE(fs::is_symlink(dir_ / "Song.json"));
    EXPECT_EQ(get("target.json"), "{}");

    Song fifoSong = song("Pipe.mp3");
    // Opening a FIFO for reading normally blocks until a writer appears, so a writer that opened
    // it without checking its type would hang the test.
    ASSERT_EQ(::mkfifo(path("Pipe.json").c_str(), 0600), 0);
    writeSongSidecar(fifoSong);  // must neither hang nor replace the FIFO
    EXPECT_TRUE(fs::is_fifo(dir_ / "Pipe.json"));

    Song folderSong = song("Folder.mp3");
    fs::create_directory(dir_ / "Folder.json");
    writeSongSidecar(folderSong);
    EXPECT_TRUE(fs::is_directory(dir_ / "Folder.json"));

    Song lost = s;
    // The folder is missing, so nothing can be written. The call has to return without throwing
    // and without creating the folder.
    lost.path = path("missing-folder/Song.mp3");
    writeSongSidecar(lost);
    EXPECT_FALSE(fs::exists(dir_ / "missing-folder"));
}

// Song.mp3 and Song.m4a beside one Song.cdg share Song.json: the first one
// written keeps it, and its marks survive any number of scans.
TEST_F(SongSidecarWriter, TwoMediaFilesOfOneStemDoNotTakeTurns) {
    Song m4a = song("Song.m4a", "First");
    Song mp3 = song("Song.mp3", "Second");
    writeSongSidecar(m4a);
    // Marks that a fresh sidecar would not have: favorite set and health bad. If either song's
    // write replaced the file, they would be lost.
    std::string marked = document(m4a.path, "First", true, "BAD");
    put("Song.json", marked);
    // Running both songs several times catches a writer that lets the second song take the file
    // and the first take it back.
    for (int scan = 0; scan < 3; ++scan) {
        writeSongSidecar(m4a);
        writeSongSidecar(mp3);
    }
    EXPECT_EQ(get("Song.json"), marked);
    // Read for the mp3, the same file yields nothing, because its mediaPath names the m4a.
    EXPECT_FALSE(readSongSidecar(mp3.path).hasText);
    EXPECT_TRUE(readSongSidecar(m4a.path).venueFavorite);

    fs::remove(m4a.path);  // the owner is gone: the other file takes over
    writeSongSidecar(mp3);
    // The new owner starts with favorite false and health "OK"; the marks of the removed file are
    // not inherited.
    EXPECT_EQ(get("Song.json"), document(mp3.path, "Second", false, "OK"));
}

TEST_F(SongSidecarWriter, FreshnessTestRecordsBrokenJson) {
    Song s = song("Song.mp3");
    put("Song.json", "{\"mediaPath\":");
    BoundaryRejectionReport report;
    {
        BoundaryRejectionScope scope(report);
        EXPECT_FALSE(isSidecarCurrent(path("Song.json"), s.path));
    }
    // The truncated JSON is counted exactly once, in slot 32.
    EXPECT_EQ(report.byTarget[32], 1u);
    // Valid JSON with members of the wrong type is simply not current, and neither is a file that
    // does not exist; neither case throws.
    put("Song.json", "{\"mediaPath\":1,\"schema\":1,\"version\":1,\"filePairHealth\":1,\"venueFavorite\":1}");
    EXPECT_FALSE(isSidecarCurrent(path("Song.json"), s.path));
    EXPECT_FALSE(isSidecarCurrent(path("absent.json"), s.path));
}

}  // namespace
}  // namespace zarn::core
