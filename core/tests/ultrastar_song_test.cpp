/*
 * Prepares real song files in a throwaway folder and checks the resolved audio path, the kept text
 * and the exact refusal messages. Each test writes its files below root_, then calls
 * prepareUltraStarSong directly or through refusal, which turns an invalid_argument into its
 * message and success into an empty string. The reference and size tables rewrite one file per
 * row, so a row must write before it prepares.
 */
#include "ultrastar/prepared_ultrastar_song.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace zarn::core {
namespace {

namespace fs = std::filesystem;

class UltraStarSong : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/zarn-ultrastar-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path write(const fs::path& relative, const std::string& bytes) {
        fs::path path = root_ / relative;
        fs::create_directories(path.parent_path());
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before the path is used. An existing file is replaced.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    fs::path writeSong(const std::string& audio, const std::string& name = "song.txt") {
        return write(name, "#TITLE:Song\n#ARTIST:Band\n#MP3:" + audio + "\n#BPM:300\n: 0 4 1 la\nE\n");
    }
    // Catches only invalid_argument; another exception type escapes and fails the test rather than
    // passing as a message.
    std::string refusal(const fs::path& song, const CancellationCheck& cancelled = {}) {
        try {
            prepareUltraStarSong(song, cancelled);
            return "";
        } catch (const std::invalid_argument& error) {
            return error.what();
        }
    }

    fs::path root_;
};

TEST_F(UltraStarSong, ResolvesTheAudioInsideTheSongFolder) {
    fs::path song = writeSong("song.mp3");
    write("song.mp3", "ID3 audio bytes");
    PreparedUltraStarSong prepared = prepareUltraStarSong(song, {});
    // canonical also resolves links above root_, so the comparison holds where /tmp is itself a
    // symlink.
    EXPECT_EQ(prepared.audioPath, fs::canonical(root_ / "song.mp3"));
    EXPECT_TRUE(prepared.audioPath.is_absolute());
    EXPECT_EQ(prepared.timeline.profile, "ultrastar-legacy");
    EXPECT_EQ(prepared.timeline.audio, "song.mp3");
    std::ifstream file(song, std::ios::binary);
    EXPECT_EQ(prepared.text, std::string(std::istreambuf_iterator<char>(file), {}));
}

TEST_F(UltraStarSong, ReferenceForms) {
    write("audio/song.ogg", "x");
    write("SONG.MP3", "x");
    write("Song.flac", "x");
    write("song.aac", "x");
    write("sub/inner/deep.opus", "x");
    fs::create_directories(root_ / "folder.mp3");
    fs::create_directories(root_ / "real");
    write("real/inside.wav", "x");
    // Both links lead to places inside the song folder, so their refusal comes from the link
    // itself and not from where it ends.
    fs::create_symlink(root_ / "real", root_ / "linked");
    fs::create_symlink(root_ / "real/inside.wav", root_ / "alias.wav");
    struct Case {
        const char* reference;
        const char* message;  // "" when accepted
        const char* resolved;
    };
    // Rows are built so that one rule decides: song.aac exists and is refused for its extension,
    // folder.mp3 has an accepted extension but is a directory, and sub/../SONG.MP3 would end at an
    // existing file in the folder yet is refused for its parent step.
    const Case cases[] = {
        {"audio\\song.ogg", "", "audio/song.ogg"},
        {"audio/song.ogg", "", "audio/song.ogg"},
        {"./audio//song.ogg", "", "audio/song.ogg"},
        {"SONG.MP3", "", "SONG.MP3"},
        {"sub/inner/deep.opus", "", "sub/inner/deep.opus"},
        // Names are matched exactly: letter case is not folded.
        {"song.mp3", "UltraStar audio is missing", ""},
        {"song.FLAC", "UltraStar audio is missing", ""},
        {"song.aac", "Unsupported UltraStar audio reference", ""},
        {"folder.mp3", "UltraStar audio is missing", ""},
        {"nowhere/song.mp3", "UltraStar audio is missing", ""},
        {"linked/inside.wav", "UltraStar audio cannot traverse symlinks", ""},
        {"alias.wav", "UltraStar audio cannot traverse symlinks", ""},
        {"sub/../SONG.MP3", "UltraStar audio escapes asset root", ""},
        {"../song.mp3", "UltraStar audio escapes asset root", ""},
        {"/etc/passwd", "UltraStar audio must be relative", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        fs::path song = writeSong(c.reference);
        EXPECT_EQ(refusal(song), c.message);
        if (*c.message == 0) {
            EXPECT_EQ(prepareUltraStarSong(song, {}).audioPath, fs::canonical(root_ / c.resolved));
        }
    }
}

TEST_F(UltraStarSong, AudioSizeBounds) {
    fs::path song = writeSong("song.wav");
    struct Case {
        uintmax_t size;
        const char* message;
    };
    // Both ends are inclusive: 1 byte and 268435456 bytes (256 MiB) pass, while 0 and one byte
    // more are refused with the same message.
    const Case cases[] = {
        {0, "UltraStar audio exceeds preload bounds"},
        {1, ""},
        {268435456, ""},
        {268435457, "UltraStar audio exceeds preload bounds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        write("song.wav", "");
        fs::resize_file(root_ / "song.wav", c.size);  // sparse: costs no disk
        EXPECT_EQ(refusal(song), c.message);
    }
}

TEST_F(UltraStarSong, SongFileRules) {
    write("song.mp3", "x");
    const std::string head = "#TITLE:Song\n#ARTIST:Band\n#MP3:song.mp3\n#BPM:300\n: 0 4 1 la\nE\n";
    // Line breaks after the end line pad the valid song to exactly 262144 bytes (256 KiB) without
    // changing its notes.
    fs::path exact = write("exact.txt", head + std::string(262144 - head.size(), '\n'));
    EXPECT_EQ(refusal(exact), "");
    fs::path over = write("over.txt", head + std::string(262145 - head.size(), '\n'));
    EXPECT_EQ(refusal(over), "UltraStar exceeds text limit");
    // The target is the file just accepted, so the link alone causes the refusal.
    fs::create_symlink(exact, root_ / "link.txt");
    EXPECT_EQ(refusal(root_ / "link.txt"), "UltraStar must be a regular file");
    EXPECT_EQ(refusal(root_ / "missing.txt"), "UltraStar must be a regular file");
    EXPECT_EQ(refusal(root_), "UltraStar must be a regular file");
    fs::path broken = write("broken.txt", "#TITLE:Song\n#MP3:song.mp3\n");
    EXPECT_EQ(refusal(broken), "UltraStar requires title/artist");
}

TEST_F(UltraStarSong, SongPathWithoutFolderUsesTheWorkingDirectory) {
    writeSong("song.mp3");
    write("song.mp3", "x");
    fs::path previous = fs::current_path();
    fs::current_path(root_);
    fs::path audio;
    // A throw is caught here so that the working directory, which belongs to the whole process, is
    // restored before TearDown deletes root_.
    EXPECT_NO_THROW(audio = prepareUltraStarSong("song.txt", {}).audioPath);
    fs::current_path(previous);
    EXPECT_EQ(audio, fs::canonical(root_ / "song.mp3"));
}

TEST_F(UltraStarSong, CancellationStopsAtEveryCheckpoint) {
    fs::path song = writeSong("a/b/song.mp3");
    write("a/b/song.mp3", "x");
    int total = 0;
    prepareUltraStarSong(song, [&] { ++total; return false; });
    // The start, one read chunk, three reference elements, the last check.
    EXPECT_EQ(total, 6);
    // Repeats the run, cancelling at checkpoint 1, then 2, up to 6. The equal count afterwards
    // shows that the callback is not asked again once it has said stop.
    for (int stopAt = 1; stopAt <= total; ++stopAt) {
        SCOPED_TRACE(stopAt);
        int calls = 0;
        EXPECT_EQ(refusal(song, [&] { return ++calls == stopAt; }), "UltraStar preparation cancelled");
        EXPECT_EQ(calls, stopAt);
    }
}

}  // namespace
}  // namespace zarn::core
