// The media folder scan over real trees: audio made by ffmpeg and sox,
// karaoke ZIPs made by zip, names with spaces, Unicode, backslashes and
// bytes that are not UTF-8, links and FIFOs.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "boundary/boundary_rejection.h"
#include "media_scan/media_folder_scan.h"
#include "media_scan/media_path_order.h"
#include "media_tool_fixture.h"
#include "song_sidecar/song_document.h"

namespace zarn::core {
namespace {

namespace fs = std::filesystem;
using testing::haveTool;
using testing::runTool;
using testing::shellQuoted;
using testing::TemporaryFolder;

// Each packet is 24 bytes: the two leading bytes 0x09 0x06 plus 22 filler bytes of 0x01.
// cdgPackets(40) is therefore 960 bytes, the size the ZIP check in the first test expects for the
// graphics entry.
std::string cdgPackets(size_t count) {
    std::string bytes;
    for (size_t i = 0; i < count; ++i) bytes += std::string{'\x09', '\x06'} + std::string(22, '\x01');
    return bytes;
}

// Returns what the command wrote to standard output, trailing newline included, so callers compare
// with "0\n" or let std::stoi stop at the newline. The exit status is dropped. When no pipe can be
// opened the result is empty, which makes std::stoi throw.
std::string commandOutput(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
    ::pclose(pipe);
    return out;
}

// put() and tone() build the tree below dir_, and at() names the same files by the resolved path
// that the scan reports. Each test gets a folder of its own, removed again when the fixture is
// destroyed.
class MediaScan : public ::testing::Test {
protected:
    // The scan answers with resolved paths, so expected paths start from the canonical folder too.
    // Without this, a temporary directory reached through a link would make equal files compare
    // unequal as strings.
    fs::path root() { return fs::canonical(dir_.path()); }
    std::string at(const std::string& relative) { return (root() / relative).string(); }
    // Makes missing parent folders and replaces an existing file. With the default empty bytes the
    // file has a name and no content, so the scan has just the name to go by.
    void put(const std::string& relative, const std::string& bytes = "") {
        fs::path path = dir_ / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Writes a short real recording. The ASSERT macros return from this helper and not from the
    // test that called it, so after a failed tool the test is marked failed but runs on.
    void tone(const std::string& relative, bool useSox = false) {
        fs::path path = dir_ / relative;
        fs::create_directories(path.parent_path());
        std::string target = shellQuoted(path.string());
        // ffmpeg picks the container from the file extension, so a name without one needs an
        // explicit "-f mp3". The sox branch has no such fallback and is called with names that
        // have an extension.
        if (useSox)
            ASSERT_TRUE(runTool("sox -n -r 8000 " + target + " synth 0.1 sine 330"));
        else
            ASSERT_TRUE(runTool("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=0.2 " +
                                std::string(path.has_extension() ? "" : "-f mp3 ") + target));
    }
    static std::vector<std::string> pathsOf(const std::vector<Song>& songs) {
        std::vector<std::string> paths;
        for (const Song& song : songs) paths.push_back(song.path);
        return paths;
    }
    // The pointer refers into the caller's vector and is valid while that vector lives unchanged.
    // A song that is absent gives nullptr.
    const Song* find(const std::vector<Song>& songs, const std::string& relative) {
        for (const Song& song : songs)
            if (song.path == at(relative)) return &song;
        return nullptr;
    }
    TemporaryFolder dir_;
};

TEST_F(MediaScan, RealTreeMatchesFindAndPairsCompanions) {
    for (const char* tool : {"ffmpeg", "sox", "zip"}) ASSERT_TRUE(haveTool(tool));
    tone("Artist - Song.mp3");
    put("Artist - Song.cdg", cdgPackets(30));
    tone("mixed case/Song.MP3");
    put("mixed case/SONG.cdg", cdgPackets(30));
    tone("Bj\xC3\xB6rk/Bj\xC3\xB6rk - J\xC3\xB3ga.m4a");
    // The companion differs from its song in the case of accented letters as well as ASCII ones,
    // so pairing has to fold case beyond ASCII.
    put("Bj\xC3\xB6rk/BJ\xC3\x96RK - J\xC3\x93GA.cdg", cdgPackets(30));
    tone("nested/deeper/AC\\DC - Back in Black.ogg", true);
    tone("nested/deeper/loop.wav", true);
    tone("nested/Untagged");  // an MP3 without an extension
    put("nested/readme.md", "# not a song");
    put("zips/Karaoke Song.mp3", std::string(4000, 'a'));
    put("zips/Karaoke Song.cdg", cdgPackets(40));
    // With -m, zip deletes the loose MP3 and CDG once they are archived, which leaves the ZIP as
    // the one song in this folder. The cd keeps folder names out of the entries, so the audio
    // entry is plainly "Karaoke Song.mp3".
    ASSERT_TRUE(runTool("cd " + shellQuoted((dir_ / "zips").string()) +
                        " && zip -q -m 'Karaoke Song.zip' 'Karaoke Song.mp3' 'Karaoke Song.cdg'"));
    put("zips/Karaoke Song.cdg", cdgPackets(40));  // a loose CDG beside the ZIP never pairs with it
    tone("bad/name \xFF.mp3");                      // not UTF-8: skipped and recorded
    // hidden.mp3 has a good name of its own, but its path runs through a folder whose name is not
    // UTF-8, so it cannot become a song either.
    fs::create_directories(dir_ / "bad/\xFE folder");
    tone("bad/\xFE folder/hidden.mp3");
    fs::create_directory_symlink(dir_ / "nested", dir_ / "link to nested");
    fs::create_symlink(dir_ / "Artist - Song.mp3", dir_ / "Linked.mp3");
    // Opening a FIFO for reading normally waits for a writer, so a scan that opened one could
    // hang. The three names cover a song by extension, a file without extension that would need
    // its bytes read, and a companion.
    ASSERT_EQ(::mkfifo((dir_ / "pipe.mp3").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir_ / "pipe.cdg").c_str(), 0600), 0);

    BoundaryRejectionReport report;
    std::vector<Song> songs;
    {
        BoundaryRejectionScope scope(report);
        songs = scanMediaFolder(dir_.path());
    }
    // find sees every regular file; the scan keeps the media ones whose
    // names are UTF-8, and leaves links and FIFOs alone as find -P does.
    std::string tree = shellQuoted(root().string());
    // This count runs after the scan, so it includes the sidecars: 14 files made above plus one
    // JSON file for each of the three songs with a loose CDG.
    int regularFiles = std::stoi(commandOutput("find -P " + tree + " -type f | wc -l"));
    int mediaFiles = std::stoi(commandOutput(
        "find -P " + tree + " -type f \\( -iname '*.mp3' -o -iname '*.m4a' -o -iname '*.ogg' -o -iname '*.wav' "
        "-o -iname '*.zip' -o -name Untagged \\) | wc -l"));
    // name \xFF.mp3 and the hidden.mp3 inside the \xFE folder: find matches both, the scan returns
    // neither. Nine media files less these two leave the seven songs expected below.
    int notUtf8 = 2;
    EXPECT_EQ(static_cast<int>(songs.size()), mediaFiles - notUtf8);
    EXPECT_EQ(regularFiles, 14 + 3);  // the three sidecars written by this scan included
    EXPECT_EQ(report.byTarget[7], 2u);
    EXPECT_EQ(report.first.reason, 10u);

    // The order is case-sensitive, with capitals first: "nested/Untagged" comes before
    // "nested/deeper" because 'U' is 0x55 and 'd' is 0x64.
    std::vector<std::string> expected = {
        at("Artist - Song.mp3"),
        at("Bj\xC3\xB6rk/Bj\xC3\xB6rk - J\xC3\xB3ga.m4a"),
        at("mixed case/Song.MP3"),
        at("nested/Untagged"),
        at("nested/deeper/AC\\DC - Back in Black.ogg"),
        at("nested/deeper/loop.wav"),
        at("zips/Karaoke Song.zip"),
    };
    EXPECT_EQ(pathsOf(songs), expected);
    // Ids count from 1 in path order, so the song at index 0 has id 1.
    for (size_t i = 0; i < songs.size(); ++i) EXPECT_EQ(songs[i].id, static_cast<int32_t>(i + 1));

    const Song* plain = find(songs, "Artist - Song.mp3");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->cdgPath, at("Artist - Song.cdg"));
    EXPECT_EQ(plain->artist, "Artist");
    EXPECT_EQ(plain->title, "Song");
    EXPECT_EQ(plain->format, "mp3");
    EXPECT_EQ(find(songs, "mixed case/Song.MP3")->cdgPath, at("mixed case/SONG.cdg"));
    EXPECT_EQ(find(songs, "Bj\xC3\xB6rk/Bj\xC3\xB6rk - J\xC3\xB3ga.m4a")->cdgPath,
              at("Bj\xC3\xB6rk/BJ\xC3\x96RK - J\xC3\x93GA.cdg"));
    const Song* backslash = find(songs, "nested/deeper/AC\\DC - Back in Black.ogg");
    EXPECT_EQ(backslash->artist, "AC DC");  // a backslash is not allowed in song texts
    EXPECT_EQ(backslash->title, "Back in Black");
    EXPECT_EQ(backslash->cdgPath, "");
    // The name has no extension, so the format has to come from the bytes of the file.
    EXPECT_EQ(find(songs, "nested/Untagged")->format, "mp3");
    const Song* zipSong = find(songs, "zips/Karaoke Song.zip");
    EXPECT_EQ(zipSong->cdgPath, "");
    ASSERT_NE(zipSong->zipIdentity, nullptr);
    EXPECT_EQ(zipSong->zipIdentity->audio.name, "Karaoke Song.mp3");
    // 40 packets of 24 bytes, 960 in all: the size is that of the unpacked CDG entry.
    EXPECT_EQ(zipSong->zipIdentity->graphics.bytes, 40u * 24);

    // Sidecars beside the paired songs only, and nothing half-written.
    EXPECT_TRUE(fs::exists(dir_ / "Artist - Song.json"));
    EXPECT_TRUE(fs::exists(dir_ / "mixed case/Song.json"));
    EXPECT_FALSE(fs::exists(dir_ / "nested/deeper/loop.json"));
    EXPECT_EQ(commandOutput("find -P " + tree + " -name '*.tmp' | wc -l"), "0\n");
    EXPECT_EQ(readSongSidecar(plain->path).artist, "Artist");

    // A second scan finds the same library and leaves the sidecars alone.
    auto before = fs::last_write_time(dir_ / "Artist - Song.json");
    // The unchanged modification time shows that the sidecar was not written again, which
    // comparing its content alone could not tell.
    std::vector<Song> again = scanMediaFolder(dir_.path());
    EXPECT_EQ(pathsOf(again), expected);
    EXPECT_EQ(fs::last_write_time(dir_ / "Artist - Song.json"), before);
}

// The files are read on several threads: the songs, the rejections and
// the sidecars must be those of a scan on the caller's thread alone, on a
// first scan and on a rescan. Two copies of one tree, one scanned each way.
TEST_F(MediaScan, ParallelScanEqualsOneWorker) {
    for (const char* tool : {"ffmpeg", "sox", "zip"}) ASSERT_TRUE(haveTool(tool));
    // Twelve folders of 25 songs each. Every seventh song has no .cdg file, and the CDG sizes vary
    // from one to three packets. Six songs also get a .CDG file: 3, 53, 103, 153, 203 and 253. Of
    // these, 203 is divisible by 7, so .CDG is the one companion file it has.
    for (int i = 0; i < 300; ++i) {
        const std::string stem = "many/Artist " + std::to_string(i / 25) + "/Artist - Song " + std::to_string(i);
        put(stem + ".mp3");
        if (i % 7 != 0) put(stem + ".cdg", cdgPackets(1 + i % 3));
        if (i % 50 == 3) put(stem + ".CDG", cdgPackets(1));  // two companions: neither pairs
    }
    tone("Artist - Song.mp3");
    put("Artist - Song.cdg", cdgPackets(30));
    tone("nested/Untagged");                                     // an MP3 found by its bytes
    // The tone is made without an extension, because tone() asks ffmpeg for MP3 just for such
    // names, and is renamed afterwards. As no song here shares its key, it can appear in the
    // result just as a song recognised by content.
    tone("nested/disguised");  // an MP3 named like a companion
    fs::rename(dir_ / "nested/disguised", dir_ / "nested/disguised.cdg");
    // Both songs map to shared/Song.json, so the answer and the file left behind would depend on
    // which thread came first if the scan did not fix the order.
    put("shared/Song.m4a", std::string(100, 'm'));               // two songs, one sidecar path
    put("shared/Song.mp3");
    put("shared/Song.cdg", cdgPackets(2));
    put("broken/Song.mp3");
    put("broken/Song.cdg", cdgPackets(2));
    put("broken/Song.json", "{\"schema\": \"zarn.song\", broken");  // not JSON: recorded
    put("foreign/Song.mp3");
    put("foreign/Song.cdg", cdgPackets(2));
    put("foreign/Song.json", "{\"schema\": \"other\"}");  // another program's file stays
    put("zips/Karaoke Song.mp3", std::string(4000, 'a'));
    put("zips/Karaoke Song.cdg", cdgPackets(40));
    ASSERT_TRUE(runTool("cd " + shellQuoted((dir_ / "zips").string()) +
                        " && zip -q -m 'Karaoke Song.zip' 'Karaoke Song.mp3' 'Karaoke Song.cdg'"));
    tone("bad/name \xFF.mp3");
    put("bad/\xFE.cdg", cdgPackets(1));
    put("a target/Song.mp3");  // its sidecar is written before the linked one is read
    put("a target/Song.cdg", cdgPackets(2));
    put("linked/Song.mp3");
    put("linked/Song.cdg", cdgPackets(2));
    // The relative target makes the link in the copied tree lead to the copy's own "a target"
    // folder and not back into the first tree. The link dangles at first, since the scan is what
    // creates that sidecar.
    fs::create_symlink("../a target/Song.json", dir_ / "linked/Song.json");
    ASSERT_EQ(::mkfifo((dir_ / "pipe.mp3").c_str(), 0600), 0);
    fs::create_symlink(dir_ / "Artist - Song.mp3", dir_ / "Linked.mp3");

    TemporaryFolder copy;
    // The copy is taken before either tree is scanned, so both start without generated sidecars.
    // With -a, links and the FIFO are recreated as such; a copy that read the FIFO would block.
    ASSERT_TRUE(runTool("cp -a " + shellQuoted(root().string()) + "/. " + shellQuoted(copy.path().string())));
    const std::string one = root().string(), many = fs::canonical(copy.path()).string();
    // Replaces every occurrence, since the folder's path can also stand inside sidecar text and
    // rejection reports. The loop ends because "@" cannot bring the absolute prefix back.
    auto relative = [](std::string text, const std::string& prefix) {
        for (size_t at; (at = text.find(prefix)) != std::string::npos;) text.replace(at, prefix.size(), "@");
        return text;
    };
    // Everything a scan answers and leaves on disk, with the tree's own folder taken out.
    auto outcome = [&](const std::string& tree, unsigned workers) {
        BoundaryRejectionReport report;
        std::string text;
        {
            BoundaryRejectionScope scope(report);
            for (const Song& song : scanMediaFolder(tree, kMediaFolderScanLimits, workers)) {
                text += std::to_string(song.id) + "|" + song.path + "|" + song.cdgPath + "|" + song.title + "|" +
                        song.artist + "|" + song.format + "|" + song.ruzazidProvider + "|" +
                        (song.zipIdentity ? song.zipIdentity->audio.name : "-") + "\n";
            }
        }
        text += formatBoundaryRejections(report) + "\n";
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(tree))
            if (entry.is_regular_file() && entry.path().extension() == ".json") {
                std::ifstream in(entry.path(), std::ios::binary);
                text += entry.path().string() + ":" + std::string(std::istreambuf_iterator<char>(in), {}) + "\n";
            }
        return relative(text, tree);
    };
    // The first pass creates sidecars and the second reads those back. Each tree keeps its worker
    // count in both passes, so one tree's files come from one worker alone and the other's from
    // eight.
    for (const char* pass : {"first scan", "rescan"}) {
        SCOPED_TRACE(pass);
        const std::string alone = outcome(one, 1);
        EXPECT_EQ(outcome(many, 8), alone);
        // These two checks keep the comparison from passing on poor input: a rejection was really
        // recorded, and the disguised MP3 was really found.
        EXPECT_NE(alone.find("\"rejected\":"), std::string::npos);
        EXPECT_NE(alone.find("@/nested/disguised.cdg|"), std::string::npos);
    }
}

TEST_F(MediaScan, SidecarValuesRenameSongs) {
    put("Old Name.mp3");
    put("Old Name.cdg", cdgPackets(3));
    // The colon is not allowed in song texts and is dropped, giving "Real Artist". The empty
    // songTitle does not blank the title, which falls back to the file name, "Old Name".
    put("Old Name.json", "{\"schema\":\"zarn.song\",\"artist\":\"Real: Artist\",\"songTitle\":\"\",\"mediaPath\":\"" +
                             at("Old Name.mp3") + "\"}");
    std::vector<Song> songs = scanMediaFolder(dir_.path());
    ASSERT_EQ(songs.size(), 1u);
    EXPECT_EQ(songs[0].artist, "Real Artist");
    EXPECT_EQ(songs[0].title, "Old Name");
}

// Each lettered folder holds one rule. Folders c, e and i yield no song at all, so they are
// missing from the expected list.
TEST_F(MediaScan, PairingRules) {
    put("a/Song.mp3");
    put("a/Song.cdg", cdgPackets(2));
    put("b/Song.mp3");
    put("c/Song.cdg", cdgPackets(2));  // another folder never pairs
    put("d/Song.mp3");
    put("d/song.cdg");
    put("d/SONG.CDG");  // two CDG files of one key: no companion
    put("d/Song.Cdg");  // a third changes nothing
    put("e/Song.zip", "not an archive");
    put("e/Song.cdg", cdgPackets(2));
    put("f/Song.mp3");
    put("f/Song", cdgPackets(2));  // CDG by content
    put("g/Song.mp3/inner.mp3");   // a directory named like a song is walked
    put("h/.zip", "\xFF\xFB\x90\x64");  // no extension: the media tests see an MPEG frame
    put("i/song.txt", "not UltraStar");
    std::vector<Song> songs = scanMediaFolder(dir_.path());
    std::vector<std::pair<std::string, std::string>> got;
    // Cuts off the root and the slash after it, hence the size plus one.
    for (const Song& song : songs) got.emplace_back(song.path.substr(root().string().size() + 1), song.cdgPath);
    std::vector<std::pair<std::string, std::string>> expected = {
        {"a/Song.mp3", at("a/Song.cdg")}, {"b/Song.mp3", ""},      {"d/Song.mp3", ""},
        {"f/Song.mp3", at("f/Song")},     {"g/Song.mp3/inner.mp3", ""}, {"h/.zip", ""},
    };
    EXPECT_EQ(got, expected);
}

// Folders are walked a few hundred at a time and the songs put in path
// order along the listings: across many folders and levels, with names
// whose order differs from a plain byte order, the songs still come in the
// order of one sort of all their paths, and as one worker finds them.
TEST_F(MediaScan, PathOrderHoldsAcrossManyFoldersAndLevels) {
    // The last but one pair are U+E000 and U+1F3A4. As bytes 0xEE sorts before 0xF0, but the scan
    // orders them the other way round. "A", "A B" and "A.b" test names that are prefixes of one
    // another, next to a space and a dot.
    const char* names[] = {"A", "a", "A B", "A.b", "\xEE\x80\x80", "\xF0\x9F\x8E\xA4", "z"};
    size_t folders = 0;
    for (int i = 0; i < 60; ++i)
        for (const char* name : names) {
            // i % 7 and i / 7 together with the name make each top folder unique: 60 times 7 gives
            // 420 of them. The folders are created out of sorted order.
            const std::string top = std::to_string(i % 7) + " " + name + std::to_string(i / 7);
            put(top + "/" + name + ".mp3");
            put(top + "/" + name + "/x.mp3");
            put(top + "/" + name + " y/" + name + ".mp3");
            put(top + ".mp3");
            // The top folder, its subfolder and the " y" subfolder: 420 times 3 is 1260 folders.
            // With four songs per round, the tree holds 1680 songs.
            folders += 3;
        }
    ASSERT_GT(folders, 1000u);
    std::vector<Song> many = scanMediaFolder(dir_.path(), kMediaFolderScanLimits, 8);
    std::vector<std::string> paths = pathsOf(many);
    ASSERT_EQ(paths.size(), 60u * 7 * 4);
    std::vector<std::string> sorted = paths;
    // The reference uses the same mediaPathLess, so this proves that the scan assembles its
    // listings in the right order; the comparison itself is pinned by SongIdsFollowPathOrder.
    std::sort(sorted.begin(), sorted.end(),
              [](const std::string& a, const std::string& b) { return mediaPathLess(a, b); });
    EXPECT_EQ(paths, sorted);
    EXPECT_EQ(pathsOf(scanMediaFolder(dir_.path(), kMediaFolderScanLimits, 1)), paths);
    for (size_t i = 0; i < many.size(); ++i) ASSERT_EQ(many[i].id, static_cast<int32_t>(i + 1));
}

TEST_F(MediaScan, SongIdsFollowPathOrder) {
    for (const char* name : {"A.mp3", "a.mp3", "B.mp3", "A B/y.mp3", "A/x.mp3", "\xEE\x80\x80.mp3",
                             "\xF0\x9F\x8E\xA4.mp3", "z.mp3"})
        put(name);
    std::vector<Song> songs = scanMediaFolder(dir_.path());
    // Paths compare name by name, not as whole strings: "A" sorts before "A B", so A/x.mp3 comes
    // first although a slash (0x2F) is greater than a space (0x20). U+1F3A4 precedes U+E000 as it
    // would in UTF-16, where its first unit is 0xD83C.
    std::vector<std::string> expected = {at("A/x.mp3"), at("A B/y.mp3"), at("A.mp3"), at("B.mp3"), at("a.mp3"),
                                         at("z.mp3"), at("\xF0\x9F\x8E\xA4.mp3"), at("\xEE\x80\x80.mp3")};
    EXPECT_EQ(pathsOf(songs), expected);
    EXPECT_TRUE(mediaPathLess("/m/A/x", "/m/A B"));
    EXPECT_TRUE(mediaPathLess("/m/A", "/m/A/x"));
    EXPECT_FALSE(mediaPathLess("/m/a", "/m/B"));
}

TEST_F(MediaScan, FailuresCarryTheirMessagePathAndCode) {
    put("file.mp3");
    struct Case {
        const char* name;
        fs::path folder;
        std::string message;
        std::errc code;
    };
    const Case cases[] = {
        {"missing", dir_ / "missing", "Could not resolve media folder", std::errc::no_such_file_or_directory},
        {"regular file", dir_ / "file.mp3", "Media folder is not a directory", std::errc::not_a_directory},
    };
    // ADD_FAILURE is reached when the scan returns normally. The message is searched for inside
    // what(), since filesystem_error adds paths and the system's text around it.
    for (const Case& c : cases) {
        try {
            scanMediaFolder(c.folder);
            ADD_FAILURE() << c.name;
        } catch (const fs::filesystem_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
            EXPECT_EQ(e.code(), std::make_error_code(c.code)) << c.name;
        }
    }
    fs::create_directory(dir_ / "empty");
    // An empty folder is a valid library without songs, not an error.
    EXPECT_TRUE(scanMediaFolder(dir_ / "empty").empty());
}

TEST_F(MediaScan, DepthLimitIsSixtyFourLevels) {
    fs::path deep = dir_ / "deep";
    // The scanned folder "deep" is level 0, so the song lies in the 64th level, the last one
    // allowed.
    for (int level = 1; level <= 64; ++level) deep /= "d";
    fs::create_directories(deep);
    std::ofstream(deep / "bottom.mp3") << "";
    std::vector<Song> songs = scanMediaFolder(dir_ / "deep");
    ASSERT_EQ(songs.size(), 1u);
    // The folder is empty, so entering the level is what fails, not finding something in it. The
    // error names that folder by its resolved path.
    fs::create_directory(deep / "d");  // level 65, empty
    try {
        scanMediaFolder(dir_ / "deep");
        ADD_FAILURE() << "a 65th level was entered";
    } catch (const fs::filesystem_error& e) {
        EXPECT_NE(std::string(e.what()).find("Media folder nesting exceeded the safe depth limit"), std::string::npos);
        EXPECT_EQ(e.path1(), fs::canonical(deep) / "d");
        EXPECT_EQ(e.code(), std::make_error_code(std::errc::value_too_large));
    }
}

TEST_F(MediaScan, CountLimitsNameTheEntryThatCrossedThem) {
    put("a.mp3");
    put("b.cdg", cdgPackets(1));
    put("c.mp3");
    fs::create_directories(dir_ / "d1");
    fs::create_directories(dir_ / "d2");
    fs::create_symlink(dir_ / "a.mp3", dir_ / "e-link");
    // Listing order: a.mp3 b.cdg c.mp3 d1 d2 e-link (six entries, two songs).
    struct Case {
        const char* name;
        MediaFolderScanLimits limits;
        const char* message;
        std::string path;
    };
    // The limits stand in the order depth, entries, directories, songs. A link counts as an entry
    // though it yields no song, so e-link is the sixth entry and crosses 5. The scanned folder
    // counts as a directory, so d2 is the third and crosses 2.
    const Case cases[] = {
        {"entries", {64, 5, 100, 100}, "Media folder exceeded the safe entry limit", at("e-link")},
        {"directories", {64, 100, 2, 100}, "Media folder exceeded the safe directory limit", at("d2")},
        {"songs", {64, 100, 100, 1}, "Media folder exceeded the safe song limit", at("c.mp3")},
        {"depth", {0, 100, 100, 100}, "Media folder nesting exceeded the safe depth limit", at("d1")},
    };
    for (const Case& c : cases) {
        try {
            scanMediaFolder(dir_.path(), c.limits);
            ADD_FAILURE() << c.name;
        } catch (const fs::filesystem_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
            EXPECT_EQ(e.path1().string(), c.path) << c.name;
        }
    }
    // Six entries, three directories with the root, and two songs: a limit is the largest value
    // allowed, and one more is what throws.
    EXPECT_EQ(scanMediaFolder(dir_.path(), {64, 6, 3, 2}).size(), 2u);  // exactly at every limit
    try {
        // 9 matches none of the specific limits, so the general message is used.
        throwMediaFolderLimit(9, "/x");
    } catch (const fs::filesystem_error& e) {
        EXPECT_NE(std::string(e.what()).find("Media folder exceeded a safe traversal limit"), std::string::npos);
    }
    try {
        // An empty error code would mean success, so the exception carries io_error in its place.
        throwMediaFolderError("Could not open media folder", "/x", {});
    } catch (const fs::filesystem_error& e) {
        EXPECT_EQ(e.code(), std::make_error_code(std::errc::io_error));
    }
}

TEST_F(MediaScan, UnreadableSubfolderFailsTheScan) {
    if (::geteuid() == 0) {
        // root reads every folder; take the listing error from a folder
        // that turns into a file once queued instead.
        put("sub/x.mp3");
        // A folder that has disappeared by the time it is listed gives an empty listing, while a
        // path that exists but is no directory is an error.
        EXPECT_EQ(listMediaFolderDirectory(at("gone")).size(), 0u);
        try {
            listMediaFolderDirectory(at("sub/x.mp3"));
            ADD_FAILURE();
        } catch (const fs::filesystem_error& e) {
            EXPECT_NE(std::string(e.what()).find("Could not open media folder"), std::string::npos);
            EXPECT_EQ(e.code(), std::make_error_code(std::errc::not_a_directory));
        }
        return;
    }
    put("sub/x.mp3");
    fs::permissions(dir_ / "sub", fs::perms::none);
    EXPECT_THROW(scanMediaFolder(dir_.path()), fs::filesystem_error);
    // Gives the permissions back so that the fixture can delete the folder; its destructor ignores
    // errors and would leave the tree behind.
    fs::permissions(dir_ / "sub", fs::perms::owner_all);
}

}  // namespace
}  // namespace zarn::core
