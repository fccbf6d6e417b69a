// Media kinds, content tests and CDG companions over files made by ffmpeg,
// sox and zip.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "media_import/companion_cdg_lookup.h"
#include "media_import/media_content.h"
#include "media_import/media_kind.h"
#include "media_tool_fixture.h"

namespace zarn::core {
namespace {

namespace fs = std::filesystem;
using testing::haveTool;
using testing::runTool;
using testing::shellQuoted;
using testing::TemporaryFolder;

// Packets whose command byte is CD+G and whose instruction draws.
std::string cdgPackets(size_t count, int instruction = 6) {
    // A packet is 24 bytes: command 9, the instruction and 22 bytes of filler. Tests pass
    // instruction 3 to get packets that carry the command but do not draw.
    std::string bytes;
    for (size_t i = 0; i < count; ++i) bytes += std::string{'\x09', static_cast<char>(instruction)} + std::string(22, '\x01');
    return bytes;
}

class MediaFiles : public ::testing::Test {
protected:
    // The temporary stream is closed at the end of the statement, so the bytes are on disk before
    // the next call reads them. Opening truncates an earlier file of that name. It creates no
    // folders, so "one/Song.MP3" needs "one" to exist first.
    void put(const std::string& name, const std::string& bytes) { std::ofstream(dir_ / name, std::ios::binary) << bytes; }
    fs::path path(const std::string& name) { return dir_ / name; }
    // A short tone in the format the name's extension asks for.
    void tone(const std::string& name, const std::string& tool = "ffmpeg") {
        // The tools choose the container by the extension, so a file that should have none is made
        // with one and renamed afterwards. A failed ASSERT_TRUE leaves only this helper, not the
        // test that called it.
        std::string target = shellQuoted(path(name).string());
        if (tool == "sox")
            ASSERT_TRUE(runTool("sox -n -r 8000 " + target + " synth 0.1 sine 440"));
        else
            ASSERT_TRUE(runTool("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=0.2 " + target));
    }
    void rename(const std::string& from, const std::string& to) { fs::rename(path(from), path(to)); }
    TemporaryFolder dir_;
};

TEST(MediaKindTable, LooksUpExtensionsIgnoringAsciiCase) {
    struct Case {
        const char* extension;
        const char* kind;  // empty for none
        uint32_t mediaClass, preparation, graphics, lyricsSource;
    };
    // One leading dot is dropped and no more, so ".MP3" is found and "..mp3" is not. The whole
    // extension has to match: "mp" and "mp3x" are both unknown. A cdg file is no media kind by
    // itself and is recognised by isCdgExtension instead.
    const Case cases[] = {
        {"mp3", "mp3", 0, 0, 1, 1},  {".MP3", "mp3", 0, 0, 1, 1}, {"Zip", "zip", 2, 1, 2, 3},
        {"txt", "txt", 3, 2, 2, 2},  {"webm", "webm", 1, 0, 0, 3}, {"flac", "flac", 0, 0, 0, 0},
        {"", "", 0, 0, 0, 0},        {".", "", 0, 0, 0, 0},         {"..mp3", "", 0, 0, 0, 0},
        {"mp", "", 0, 0, 0, 0},      {"mp3x", "", 0, 0, 0, 0},      {"cdg", "", 0, 0, 0, 0},
        {"\xC3\x9Cp3", "", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        std::optional<MediaKind> kind = mediaKindForExtension(c.extension);
        // An ASSERT, because the lines below dereference the kind; rows that expect none end at
        // the continue.
        ASSERT_EQ(kind.has_value(), *c.kind != '\0') << c.extension;
        if (!kind) continue;
        EXPECT_EQ(kind->extension, c.kind);
        EXPECT_EQ(kind->mediaClass, c.mediaClass) << c.extension;
        EXPECT_EQ(kind->preparation, c.preparation) << c.extension;
        EXPECT_EQ(kind->graphics, c.graphics) << c.extension;
        EXPECT_EQ(kind->lyricsSource, c.lyricsSource) << c.extension;
    }
    EXPECT_TRUE(needsCompanionCdg(".Mp3"));
    EXPECT_FALSE(needsCompanionCdg("m4a"));
    EXPECT_FALSE(needsCompanionCdg("zip"));
    EXPECT_TRUE(isMediaExtension("/m/Song.OGG"));
    EXPECT_FALSE(isMediaExtension("/m/notes.txt"));
    EXPECT_FALSE(isMediaExtension("/m/.mp3"));  // a leading dot alone is no extension
    EXPECT_TRUE(isCdgExtension("/m/Song.CDG"));
    // Only the last extension counts.
    EXPECT_FALSE(isCdgExtension("/m/Song.cdg.mp3"));
    // The second argument alone makes the check necessary, even with the third set. The first does
    // so only while the third is false.
    EXPECT_TRUE(companionCheckNeeded(false, true, true));
    EXPECT_TRUE(companionCheckNeeded(true, false, false));
    EXPECT_FALSE(companionCheckNeeded(true, false, true));
    EXPECT_FALSE(companionCheckNeeded(false, false, false));
}

TEST_F(MediaFiles, ContentDecidesWhenTheExtensionDoesNot) {
    // A missing tool fails the test instead of skipping it.
    ASSERT_TRUE(haveTool("ffmpeg"));
    ASSERT_TRUE(haveTool("sox"));
    tone("a.mp3");
    tone("a.m4a");
    tone("b.ogg", "sox");
    tone("c.wav", "sox");
    // From here on nothing in these two names tells the format, so the answer has to come from the
    // bytes.
    rename("a.mp3", "Song");
    rename("a.m4a", "Clip");
    put("Other", "plain notes, no media here");
    put("clip.MP4", "not really a video");
    put("Empty", "");
    struct Case {
        const char* name;
        const char* format;
        const char* kind;
    };
    // A known extension decides without a look at the content: clip.MP4 counts as mp4 though it
    // holds plain text. A file without an extension is judged by its bytes, and an empty or
    // missing one yields no kind rather than an error.
    const Case cases[] = {
        {"Song", "mp3", "mp3"}, {"Clip", "mp4", "mp4"}, {"Other", "", ""},      {"c.wav", "wav", "wav"}, {"b.ogg", "ogg", "ogg"},
        {"clip.MP4", "mp4", "mp4"}, {"Empty", "", ""},  {"missing", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mediaFormatText(path(c.name)), c.format) << c.name;
        std::optional<MediaKind> kind = mediaKindOfFile(path(c.name));
        EXPECT_EQ(kind ? std::string(kind->extension) : std::string(), c.kind) << c.name;
    }
    // The target is a file that was just recognised as mp3, so a refusal here can come only from
    // the link.
    fs::create_symlink(path("Song"), path("Link"));
    EXPECT_FALSE(mediaKindOfFile(path("Link")).has_value());  // links are not followed
    EXPECT_TRUE(looksLikeMp3(path("Song")));
    EXPECT_FALSE(looksLikeMp3(path("Clip")));
    EXPECT_TRUE(looksLikeMp4(path("Clip")));
}

TEST_F(MediaFiles, Mp3ContentTestFindsTheFrameAfterTheTag) {
    const std::string frame = "\xFF\xFB\x90\x64";
    // The length is given because the header contains zero bytes.
    const std::string tagHeader = std::string("ID3\x04\x00\x00\x00\x00\x00\x0A", 10);  // a 10-byte body
    struct Case {
        const char* name;
        std::string bytes;
        bool mp3;
    };
    // Without a tag the frame may start at any offset up to 1024. With a tag it must stand right
    // behind it: here at 10 + 10 = 20, so the frame at 24 after "abcd" does not count. The size
    // bytes 0x40, 0x00 mean 64 * 128 = 8192, more than the 5010 bytes in the file, and there the
    // tag alone is enough. Three bytes are too few for a frame header and give false, not the
    // exception that isMpegFrameHeader throws.
    const Case cases[] = {
        {"frame at 0", frame + std::string(100, '\0'), true},
        {"frame at 1024", std::string(1024, '\0') + frame, true},
        {"frame at 1025", std::string(1025, '\0') + frame, false},
        {"tag then frame", tagHeader + std::string(10, '\0') + frame, true},
        {"tag then garbage", tagHeader + std::string(10, '\0') + "abcd" + frame, false},
        {"tag larger than the window", std::string("ID3\x04\x00\x00\x00\x00\x40\x00", 10) + std::string(5000, '\0'), true},
        {"three bytes", "\xFF\xFB\x90", false},
    };
    for (const Case& c : cases) {
        put("probe", c.bytes);
        EXPECT_EQ(looksLikeMp3(path("probe")), c.mp3) << c.name;
    }
}

TEST_F(MediaFiles, CdgContentTestJudgesTheFirstPackets) {
    struct Case {
        const char* name;
        std::string bytes;
        bool cdg;
    };
    // Command 1 instead of 9, so these packets have the right size but are not CD+G.
    std::string plain(24, '\x01');
    std::string halfPlain;
    for (int i = 0; i < 150; ++i) halfPlain += plain;
    // The file length must be a multiple of 24 and at least one packet must draw. Only the first
    // 300 packets are judged, and half of them suffice: 150 of 300 pass, 149 do not. Command and
    // instruction are compared by their low six bits, so 0xC9 reads as 9 and 0x41 as 1.
    const Case cases[] = {
        {"one drawing packet", cdgPackets(1, 1), true},
        {"25 bytes", cdgPackets(1, 1) + "x", false},
        {"empty", "", false},
        {"commands that never draw", cdgPackets(10, 3), false},
        {"half the packets are CD+G", halfPlain + cdgPackets(150), true},
        {"fewer than half are CD+G", halfPlain + plain + cdgPackets(149), false},
        {"judged by the first 300 of 1000", std::string(24 * 300, '\0') + cdgPackets(700), false},
        {"good start, anything after", cdgPackets(300) + std::string(24 * 700, '\0'), true},
        {"command with high bits set", std::string{'\xC9', '\x41'} + std::string(22, '\0'), true},
    };
    for (const Case& c : cases) {
        put("probe", c.bytes);
        EXPECT_EQ(looksLikeCdg(path("probe")), c.cdg) << c.name;
    }
}

TEST_F(MediaFiles, UsableSongFilesAreCheckedByTheirPreparation) {
    ASSERT_TRUE(haveTool("zip"));
    ASSERT_TRUE(haveTool("ffmpeg"));
    tone("Song.mp3");
    put("Song.cdg", cdgPackets(40));
    std::string folder = shellQuoted(dir_.path().string());
    // The cd keeps folder names out of the archives, so the song and its CDG lie side by side at
    // the top level.
    ASSERT_TRUE(runTool("cd " + folder + " && zip -q karaoke.zip Song.mp3 Song.cdg && zip -q lonely.zip Song.mp3"));
    put("notes.txt", "key of G\n");
    put("song.txt", "#TITLE:Song\n#ARTIST:Band\n#MP3:Song.mp3\n#BPM:300\n: 0 4 1 la\nE\n");
    put("broken.zip", "PK not at all");
    fs::create_symlink(path("karaoke.zip"), path("linked.zip"));
    // Opening a pipe for reading normally waits for a writer, and none ever comes here, so a check
    // that simply opened it would hang the test.
    ASSERT_EQ(::mkfifo(path("pipe.zip").c_str(), 0600), 0);
    // An archive needs the CDG next to the song, so lonely.zip fails. A text file needs song
    // headers such as those in song.txt. A link is refused even when its target is usable, and a
    // CDG is not a song by itself.
    const std::pair<const char*, bool> cases[] = {
        {"karaoke.zip", true}, {"lonely.zip", false}, {"broken.zip", false}, {"linked.zip", false},
        {"pipe.zip", false},   {"song.txt", true},    {"notes.txt", false},  {"Song.mp3", true},
        {"Song.cdg", false},   {"missing.zip", false},
    };
    for (const auto& [name, usable] : cases) EXPECT_EQ(isUsableSongFile(path(name)), usable) << name;
}

TEST_F(MediaFiles, CompanionLookupPairsByFoldedStem) {
    fs::create_directories(path("one"));
    put("one/Song.MP3", "");
    put("one/SONG.cdg", "");
    // Both files are empty, so the pair is made by name alone: stems are compared without regard
    // to case, and the .cdg extension is taken at its word.
    CompanionCdgLookup found = findCompanionCdg(path("one/Song.MP3"), {});
    EXPECT_EQ(found.status, CompanionCdgLookup::Found);
    EXPECT_EQ(found.path, fs::canonical(path("one/SONG.cdg")).string());
    EXPECT_EQ(companionCdgPath(path("one/Song.MP3")), found.path);

    fs::create_directories(path("two"));
    put("two/Song.mp3", "");
    put("two/Song.cdg", "");
    put("two/Song", cdgPackets(4));  // no extension, CDG content, same key
    // Song.cdg qualifies by extension and the bare "Song" by content. With two candidates none is
    // preferred, and companionCdgPath turns that into an empty path.
    EXPECT_EQ(findCompanionCdg(path("two/Song.mp3"), {}).status, CompanionCdgLookup::Ambiguous);
    EXPECT_EQ(companionCdgPath(path("two/Song.mp3")), "");

    fs::create_directories(path("link"));
    put("link/Song.mp3", "");
    // The real file lies outside the "link" folder, so the link is the only possible candidate
    // there.
    put("elsewhere.cdg", cdgPackets(4));
    fs::create_symlink(path("elsewhere.cdg"), path("link/Song.cdg"));
    EXPECT_EQ(findCompanionCdg(path("link/Song.mp3"), {}).status, CompanionCdgLookup::None);

    fs::create_directories(path("unicode"));
    put("unicode/Bj\xC3\xB6rk - J\xC3\xB3ga.mp3", "");
    put("unicode/BJ\xC3\x96RK - J\xC3\x93GA.cdg", "");
    put("unicode/bad \xFF.cdg", "");  // a name that is not UTF-8 is passed over
    // Case folding goes beyond ASCII here: the umlaut and the accented letter differ in case
    // between the two names.
    EXPECT_EQ(findCompanionCdg(path("unicode/Bj\xC3\xB6rk - J\xC3\xB3ga.mp3"), {}).status, CompanionCdgLookup::Found);

    // For zip and txt the answer is None before the folder matters, although it does not exist. An
    // mp3 needs the listing, so the same missing folder gives Failed.
    EXPECT_EQ(findCompanionCdg(path("nowhere/Song.zip"), {}).status, CompanionCdgLookup::None);
    EXPECT_EQ(findCompanionCdg(path("nowhere/Song.TXT"), {}).status, CompanionCdgLookup::None);
    EXPECT_EQ(findCompanionCdg(path("nowhere/Song.mp3"), {}).status, CompanionCdgLookup::Failed);
    // A callback that returns true ends the lookup as Failed, though this same song was Found
    // above.
    EXPECT_EQ(findCompanionCdg(path("one/Song.MP3"), [] { return true; }).status, CompanionCdgLookup::Failed);
}

TEST_F(MediaFiles, CompanionLookupStopsAfterTenThousandEntries) {
    fs::create_directories(path("big"));
    put("big/Song.mp3", "");
    // With Song.mp3 this makes exactly 10,000 entries. The fillers are empty and have no
    // extension, so none of them passes for a CDG.
    for (int i = 0; i < 9999; ++i) put("big/f" + std::to_string(i), "");
    EXPECT_EQ(findCompanionCdg(path("big/Song.mp3"), {}).status, CompanionCdgLookup::None);  // 10,000 entries
    put("big/one-more", "");
    // An incomplete search reports Failed and not None, since a companion could still be among the
    // entries it did not reach.
    EXPECT_EQ(findCompanionCdg(path("big/Song.mp3"), {}).status, CompanionCdgLookup::Failed);
}

}  // namespace
}  // namespace zarn::core
