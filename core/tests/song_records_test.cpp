// Song records built from files on disk: sidecars, UltraStar headers,
// provider brackets, karaoke ZIP identities and companions.
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>

#include "media_import/song_from_media_file.h"
#include "media_tool_fixture.h"

namespace zarn::core {
namespace {

namespace fs = std::filesystem;
using testing::haveTool;
using testing::runTool;
using testing::shellQuoted;
using testing::TemporaryFolder;

// Gives each test a temporary folder of its own, so a sidecar or companion from one test cannot
// affect the names read in another.
class SongRecords : public ::testing::Test {
protected:
    // The folder is made canonical before the name is added, so the returned path can be compared
    // as text with canonical song paths even if the temporary folder is reached through a link.
    fs::path put(const std::string& name, const std::string& bytes = "") {
        fs::path path = fs::canonical(dir_.path()) / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    TemporaryFolder dir_;
};

TEST_F(SongRecords, NamesProviderAndFormatFromTheFile) {
    struct Case {
        const char* file;
        const char* artist;
        const char* title;
        const char* provider;
        const char* format;
    };
    // A provider bracket is taken from either end of the stem and removed from the names. "Title
    // by Artist" reverses the usual order. The format is the extension in lower case, and stays
    // empty for a type such as rtf that is not known as media.
    const Case cases[] = {
        {"[SC] Artist - Title.mp3", "Artist", "Title", "SC", "mp3"},
        {"Artist - Title [SF].MP3", "Artist", "Title", "SF", "mp3"},
        {"Title by Artist.m4a", "Artist", "Title", "", "m4a"},
        {"   .ogg", "", "   ", "", "ogg"},  // nothing left: the stem itself is the title
        {"Lonely.webm", "", "Lonely", "", "webm"},
        {"notes.rtf", "", "notes", "", ""},
    };
    for (const Case& c : cases) {
        fs::path path = put(c.file);
        Song song = songFromScannedFile(7, path, {});
        EXPECT_EQ(song.id, 7) << c.file;
        EXPECT_EQ(song.path, path.string()) << c.file;
        EXPECT_EQ(song.artist, c.artist) << c.file;
        EXPECT_EQ(song.title, c.title) << c.file;
        EXPECT_EQ(song.ruzazidProvider, c.provider) << c.file;
        EXPECT_EQ(song.format, c.format) << c.file;
        EXPECT_EQ(song.cdgPath, "") << c.file;
        EXPECT_EQ(song.zipIdentity, nullptr) << c.file;
    }
}

TEST_F(SongRecords, SidecarOverridesOnlyWhatItSets) {
    fs::path media = put("Artist - Title.mp3");
    // The sidecar counts only while its mediaPath names this very file. The artist shows the
    // cleaning, with angle brackets dropped and runs of spaces reduced to one, and the empty
    // songTitle leaves the title from the file name in force.
    put("Artist - Title.json", "{\"artist\":\" Other  <Band> \",\"songTitle\":\"\",\"mediaPath\":\"" + media.string() +
                                   "\"}");
    // The folder x does not exist, so "x/.." can only be removed by working on the text of the
    // path, not by asking the disk.
    Song song = songFromScannedFile(1, media, dir_.path() / "x" / ".." / "Artist - Title.cdg");
    EXPECT_EQ(song.artist, "Other Band");
    EXPECT_EQ(song.title, "Title");
    EXPECT_EQ(song.cdgPath, (dir_.path() / "Artist - Title.cdg").string());  // lexically normal

    put("Artist - Title.json", "{\"artist\":\"Stranger\",\"mediaPath\":\"/elsewhere/Artist - Title.mp3\"}");
    EXPECT_EQ(songFromScannedFile(1, media, {}).artist, "Artist");  // another file's sidecar is ignored
}

TEST_F(SongRecords, UltraStarSongsTakeTheirHeader) {
    put("song.mp3", std::string(2000, 'a'));  // the audio must be a non-empty file
    // The header wins over the file name. Only the first colon after TITLE separates, so the
    // second stays in the title.
    fs::path text = put("Wrong - Name.txt", "#TITLE:Real: Title\n#ARTIST:Real Band\n#MP3:song.mp3\n#BPM:300\n: 0 4 1 la\nE\n");
    Song song = songFromScannedFile(2, text, dir_.path() / "Wrong - Name.cdg");
    EXPECT_EQ(song.title, "Real: Title");  // taken as it is
    EXPECT_EQ(song.artist, "Real Band");
    EXPECT_EQ(song.format, "ultrastar");
    // The companion path passed in is dropped for this format.
    EXPECT_EQ(song.cdgPath, "");
    // Without the other headers the record cannot be built, and the call throws instead of falling
    // back to the file name.
    fs::path broken = put("broken.txt", "#TITLE:Only\n");
    EXPECT_ANY_THROW(songFromScannedFile(3, broken, {}));
}

TEST_F(SongRecords, KaraokeZipsCarryTheirIdentity) {
    ASSERT_TRUE(haveTool("zip"));
    std::string cdg;
    // Each round adds 2 + 22 = 24 bytes, so 20 rounds give the 480 bytes expected of the graphics
    // member below.
    for (int i = 0; i < 20; ++i) cdg += std::string{'\x09', '\x06'} + std::string(22, '\x02');
    put("Band - Song.mp3", std::string(3000, 'm'));
    put("Band - Song.cdg", cdg);
    // Running zip inside the folder stores bare member names. The -m option moves the files into
    // the archive, so the loose mp3 and cdg no longer exist afterwards.
    ASSERT_TRUE(runTool("cd " + shellQuoted(fs::canonical(dir_.path()).string()) +
                        " && zip -q -m 'Band - Song.ZIP' 'Band - Song.mp3' 'Band - Song.cdg'"));
    fs::path archive = fs::canonical(dir_.path()) / "Band - Song.ZIP";
    Song song = songFromScannedFile(4, archive, dir_.path() / "ignored.cdg");
    EXPECT_EQ(song.format, "zip");
    ASSERT_NE(song.zipIdentity, nullptr);
    EXPECT_EQ(song.zipIdentity->audio.name, "Band - Song.mp3");
    EXPECT_EQ(song.zipIdentity->audio.bytes, 3000u);
    EXPECT_EQ(song.zipIdentity->graphics.name, "Band - Song.cdg");
    EXPECT_EQ(song.zipIdentity->graphics.bytes, 480u);
    Song copy = song;
    EXPECT_EQ(copy.zipIdentity.get(), song.zipIdentity.get());  // shared, not copied

    // The leading bytes look like a ZIP but no archive follows, so the scan throws instead of
    // returning a song without an identity.
    fs::path broken = put("Broken.zip", "PK\x03\x04 but nothing else");
    EXPECT_THROW(songFromScannedFile(5, broken, {}), std::invalid_argument);
    // The link points to the good archive from above, so the refusal can only be about the link
    // itself.
    fs::create_symlink(archive, dir_.path() / "Linked.zip");
    try {
        ruzazidZipIdentityOf(dir_.path() / "Linked.zip");
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Ruzazid ZIP must be a regular file");
    }
    EXPECT_THROW(ruzazidZipIdentityOf(dir_.path() / "missing.zip"), std::invalid_argument);
    // A name without the ZIP extension gives null before the disk matters: this mp3 was moved into
    // the archive and is gone, yet nothing is thrown as it is for missing.zip.
    EXPECT_EQ(ruzazidZipIdentityOf(dir_.path() / "Band - Song.mp3"), nullptr);
}

TEST_F(SongRecords, SingleFilesAreCanonicalAndFindTheirCompanion) {
    fs::path media = put("Artist - Song.mp3");
    // Differs from the media name in letter case. The companion is still found, and the song
    // records the spelling used on disk.
    put("artist - song.CDG");
    fs::create_directories(dir_.path() / "sub");
    std::string viaDots = (dir_.path() / "sub" / ".." / "Artist - Song.mp3").string();
    Song song = songFromMediaFile(9, viaDots, true);
    EXPECT_EQ(song.path, media.string());
    EXPECT_EQ(song.cdgPath, (fs::canonical(dir_.path()) / "artist - song.CDG").string());
    EXPECT_EQ(song.artist, "Artist");
    EXPECT_EQ(songFromMediaFile(9, viaDots, false).cdgPath, "");
    // A file that does not exist is no error here: the names come from the path text, and the
    // companion stays empty.
    Song missing = songFromMediaFile(1, "relative/Nobody - Nothing.mp3", true);
    EXPECT_EQ(missing.title, "Nothing");
    EXPECT_EQ(missing.cdgPath, "");
}

}  // namespace
}  // namespace zarn::core
