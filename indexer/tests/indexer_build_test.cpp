// zarn-indexer build and rebuild on generated media trees, run as the real
// program: what the published index holds, what the scan leaves out, and
// what a build must never damage.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "index_fixture.h"
#include "indexer_process.h"
#include "outside_media.h"
#include "store/index_field.h"

namespace zarn::indexer::testing {
namespace {

namespace fs = std::filesystem;

// One track without its ordinal and media path, which readTracks checks or uses as the map key.
// The defaulted comparison is what lets whole maps be compared in one expectation.
struct Row {
    std::string cdg, artist, title, provider;
    bool operator==(const Row&) const = default;
};

// Lets GoogleTest print a row's fields when a comparison fails, instead of the raw bytes of the
// object.
std::ostream& operator<<(std::ostream& out, const Row& row) {
    return out << "{" << row.cdg << " | " << row.artist << " | " << row.title << " | " << row.provider << "}";
}

// The track table keyed by media path, after checking its header and ordinals.
std::map<std::string, Row> readTracks(const fs::path& dir) {
    const std::string text = readFile(dir / "tracks.tsv");
    std::map<std::string, Row> rows;
    // From here on, at is the line end before the next row. The loop stops once nothing follows
    // it, so the last row must end with a newline too.
    size_t at = text.find('\n');
    EXPECT_EQ(text.substr(0, at), "ordinal\tmedia_rel\tcdg_rel\tartist\ttitle\tprovider");
    size_t ordinal = 0;
    while (at + 1 < text.size()) {
        const size_t end = text.find('\n', at + 1);
        std::vector<std::string> fields;
        size_t start = at + 1;
        for (;;) {
            const size_t tab = text.find('\t', start);
            // A tab past the line end belongs to a later row, so the rest up to the line end is
            // the last field. Empty fields are kept: "0\ta.mp3\t\tA\tT\t" yields six, with an
            // empty CDG path and an empty provider.
            if (tab == std::string::npos || tab > end) {
                fields.push_back(text.substr(start, end - start));
                break;
            }
            fields.push_back(text.substr(start, tab - start));
            start = tab + 1;
        }
        EXPECT_EQ(fields.size(), 6u);
        // Ordinals must count up from 0 without gaps, in the order of the file.
        EXPECT_EQ(fields[0], std::to_string(ordinal++));
        // A wrong field count is only recorded above, so this keeps the indexing below within
        // bounds when a row is short.
        fields.resize(6);
        // A media path listed twice would overwrite its first row, and the map would then be
        // smaller than the track count.
        rows[unescape_field(fields[1])] = {unescape_field(fields[2]), unescape_field(fields[3]),
                                           unescape_field(fields[4]), unescape_field(fields[5])};
        at = end;
    }
    return rows;
}

// Creates the folder and returns its resolved path. The indexer reports resolved paths, and the
// temporary folder may itself lie behind a symbolic link, so exact comparisons need this form.
fs::path canonicalFolder(const TemporaryFolder& folder, const std::string& name) {
    fs::create_directories(folder.path() / name);
    return fs::canonical(folder.path() / name);
}

TEST(IndexerBuildTest, IndexesARealTreeWithPairingProvidersPackagesAndUltraStarTexts) {
    TemporaryFolder folder;
    const fs::path media = canonicalFolder(folder, "media");
    const std::string m = media.string();
    writeMp3(media / "Queen - Bohemian Rhapsody [SC].mp3");
    // An empty file is enough here, because the extension alone makes it a CDG; the .dat file
    // below has to carry real packets.
    writeFile(media / "queen - bohemian rhapsody [sc].CDG", "");  // a CDG by name, letter case folded away
    writeMp3(media / "Abba - Waterloo [SC].mp3");
    tagProvider(media / "Abba - Waterloo [SC].mp3", "dk");  // the tag's code wins
    writeMp3(media / "Abba - Fernando [SC].mp3");
    tagProvider(media / "Abba - Fernando [SC].mp3", "TOOLONG");  // unusable: no code at all
    writeTaggedTone(media / "Flac - Song [SC].flac", "flac", "zm");  // other containers' tags count too
    writeTaggedTone(media / "Mp4 - Song.m4a", "aac", "kcd");
    writeMp3(media / "Duo - Song.mp3");
    writeFile(media / "Duo - Song.cdg", cdgPackets());
    // With two candidates neither is chosen, and the expected row has no CDG path. The pair needs
    // a file system that tells letter case apart.
    writeFile(media / "DUO - SONG.cdg", cdgPackets());  // a second fold of the stem: ambiguous
    writeMp3(media / "Trio - Other.mp3");
    writeFile(media / "Trio - Other.dat", cdgPackets());  // CD+G by content
    writeMp3(media / "noext");                          // MP3 by content
    // Neither this file nor the broken archive gets a row, and the build must still exit with 0.
    writeFile(media / "readme.txt", "not a song text\n");
    writeFile(media / "broken.zip", "PK junk");
    fs::create_directories(media / "pack");
    // The two parts are written outside the media folder, so that they can reach the index only
    // through the archive.
    writeMp3(folder.path() / "Zipped - Song.mp3");
    writeFile(folder.path() / "Zipped - Song.cdg", cdgPackets());
    packZip(media / "pack" / "Zipped - Song.zip", {folder.path() / "Zipped - Song.mp3", folder.path() / "Zipped - Song.cdg"});
    fs::create_directories(media / "ultra");
    writeMp3(media / "ultra" / "audio.mp3");
    // The song text and the audio file it names each get a row: the text with the artist and title
    // written in it, the audio with its file stem as title.
    writeFile(media / "ultra" / "song.txt", ultraStarText("Star Singer", "Star Song", "audio.mp3"));
    fs::create_directories(media / "elsewhere");
    writeFile(media / "elsewhere" / "Trio - Other.cdg", cdgPackets());  // another folder never pairs

    const IndexerRun run = runIndexer({"build", "--media-root", m, "--out", (folder.path() / "index").string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // rfind with position 0 tests that the output starts with this text. The 11 tracks are the
    // rows listed below.
    EXPECT_EQ(run.out.rfind("{\"name\":\"zarn_indexer_build\",\"tracks\":11,", 0), 0u) << run.out;
    EXPECT_NE(run.out.find(",\"ok\":true}\n"), std::string::npos) << run.out;

    // Names without " - " have no artist, and the whole stem becomes the title, as with noext and
    // audio. A bracketed code is left out of the title even when the tag overrides it.
    const std::map<std::string, Row> expected = {
        {m + "/Abba - Fernando [SC].mp3", {"", "Abba", "Fernando", ""}},
        {m + "/Abba - Waterloo [SC].mp3", {"", "Abba", "Waterloo", "DK"}},
        {m + "/Duo - Song.mp3", {"", "Duo", "Song", ""}},
        {m + "/Flac - Song [SC].flac", {"", "Flac", "Song", "ZM"}},
        {m + "/Mp4 - Song.m4a", {"", "Mp4", "Song", "KCD"}},
        {m + "/Queen - Bohemian Rhapsody [SC].mp3",
         {m + "/queen - bohemian rhapsody [sc].CDG", "Queen", "Bohemian Rhapsody", "SC"}},
        {m + "/Trio - Other.mp3", {m + "/Trio - Other.dat", "Trio", "Other", ""}},
        {m + "/noext", {"", "", "noext", ""}},
        {m + "/pack/Zipped - Song.zip", {"", "Zipped", "Song", ""}},
        {m + "/ultra/audio.mp3", {"", "", "audio", ""}},
        {m + "/ultra/song.txt", {"", "Star Singer", "Star Song", ""}},
    };
    EXPECT_EQ(readTracks(folder.path() / "index"), expected);

    const std::string manifest = readFile(folder.path() / "index" / "manifest.json");
    EXPECT_NE(manifest.find("\"mediaRoots\": [\"" + m + "\"]"), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("\"tracks\": 11,"), std::string::npos) << manifest;
}

TEST(IndexerBuildTest, LeavesOutLinksFifosAndNamesThatAreNotUtf8WithoutFailing) {
    TemporaryFolder folder;
    const fs::path media = canonicalFolder(folder, "media");
    const fs::path outside = canonicalFolder(folder, "outside");
    writeMp3(outside / "Hidden - Song.mp3");
    fs::create_directory_symlink(outside, media / "linked");
    // The target lies outside the media root, so Hidden - Song.mp3 would appear in the rows if
    // either link were followed.
    fs::create_symlink(outside / "Hidden - Song.mp3", media / "Linked - File.mp3");
    // Opening a pipe for reading waits until something writes to it, so a scan that opened this
    // one would hang. The second pipe has no extension, the kind of name whose content is
    // otherwise looked at, so the file type must be checked before opening.
    ASSERT_EQ(::mkfifo((media / "Pipe - Song.mp3").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((media / "pipe-without-extension").c_str(), 0644), 0);
    writeMp3(media / "\xFF\xFE - Bad.mp3");
    writeMp3(media / "back\\slash - Name.mp3");

    const IndexerRun run = runIndexer({"build", "--media-root", media.string(), "--out", (folder.path() / "i").string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Each of the two bad bytes is shown as one U+FFFD replacement character, EF BF BD in UTF-8,
    // which keeps the message itself valid text.
    EXPECT_NE(run.err.find("zarn-indexer: skipped a name that is not UTF-8: " + media.string() + "/\xEF\xBF\xBD\xEF\xBF\xBD - Bad.mp3"),
              std::string::npos)
        << run.err;
    const std::map<std::string, Row> rows = readTracks(folder.path() / "i");
    // Stops the test here on any other count, since the lines below read the first row.
    ASSERT_EQ(rows.size(), 1u);
    // A backslash is a name byte here, kept as it is, never a separator.
    EXPECT_EQ(rows.begin()->first, media.string() + "/back\\slash - Name.mp3");
    EXPECT_EQ(rows.begin()->second, (Row{"", "back\\slash", "Name", ""}));
}

TEST(IndexerBuildTest, ScansEachFolderOnceWhateverRootsOverlap) {
    TemporaryFolder folder;
    const fs::path media = canonicalFolder(folder, "media");
    fs::create_directories(media / "sub");
    writeMp3(media / "A - One.mp3");
    writeMp3(media / "sub" / "B - Two.mp3");
    fs::create_directory_symlink(media, folder.path() / "alias");
    // Four roots name two folders: the alias and the path with "/./sub/.." both resolve to media,
    // and sub lies inside it. Each song must still get a single row.
    const IndexerRun run = runIndexer({"build", "--media-root", (media / "sub").string(), "--media-root", media.string(),
                                       "--media-root", (folder.path() / "alias").string(), "--media-root",
                                       media.string() + "/./sub/..", "--out", (folder.path() / "i").string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(readTracks(folder.path() / "i").size(), 2u);
    const std::string manifest = readFile(folder.path() / "i" / "manifest.json");
    // The manifest lists the resolved roots once each and in sorted order, although sub was given
    // first.
    EXPECT_NE(manifest.find("\"mediaRoots\": [\"" + media.string() + "\", \"" + media.string() + "/sub\"]"),
              std::string::npos)
        << manifest;
}

TEST(IndexerBuildTest, RefusesAFolderNestedDeeperThanSixtyFourLevels) {
    TemporaryFolder folder;
    const fs::path media = canonicalFolder(folder, "media");
    fs::path deep = media;
    // The media folder itself is not counted: this makes 64 folders below it, and a song in the
    // last one is still indexed.
    for (int level = 1; level <= 64; ++level) deep /= "d";
    fs::create_directories(deep);
    writeMp3(deep / "Deep - Song.mp3");
    IndexerRun run = runIndexer({"build", "--media-root", media.string(), "--out", (folder.path() / "i").string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(readTracks(folder.path() / "i").size(), 1u);

    // One empty folder at level 65 is enough to fail the build, although it holds nothing to
    // index.
    fs::create_directory(deep / "d");
    run = runIndexer({"build", "--media-root", media.string(), "--out", (folder.path() / "j").string()});
    EXPECT_EQ(run.exitCode, 1);
    // The message names the first folder past the limit, not the root that was being scanned.
    EXPECT_EQ(run.err, "Error: \"Media folder nesting exceeded the safe depth limit: " + (deep / "d").string() + "\"\n");
    // The failure comes before any track table is placed in the output folder.
    EXPECT_FALSE(fs::exists(folder.path() / "j" / "tracks.tsv"));
}

TEST(IndexerBuildTest, AFlatBuildReplacesFilesAndNeverRewritesTheOldOnesInPlace) {
    TemporaryFolder folder;
    const fs::path media = canonicalFolder(folder, "media");
    const fs::path index = folder.path() / "index";
    writeMp3(media / "First - Song.mp3");
    ASSERT_EQ(runIndexer({"build", "--media-root", media.string(), "--out", index.string()}).exitCode, 0);
    // A reader holding the old files (here a second link to each) keeps them whole.
    for (const char* name : {"tracks.tsv", "postings.tsv", "keys.fst", "manifest.json"}) {
        // A hard link shares the file's content with the original name. Writing into the existing
        // file would change what the link shows, while putting a new file under the name leaves
        // the link on the old content.
        fs::create_hard_link(index / name, folder.path() / (std::string("old-") + name));
    }
    const std::string oldTracks = readFile(index / "tracks.tsv");
    writeMp3(media / "Second - Song.mp3");
    ASSERT_EQ(runIndexer({"build", "--media-root", media.string(), "--out", index.string()}).exitCode, 0);
    // Must equal the text read before the second build; the new table with two rows is found only
    // under the index's own name.
    EXPECT_EQ(readFile(folder.path() / "old-tracks.tsv"), oldTracks);
    EXPECT_EQ(readTracks(index).size(), 2u);
    // A finished build leaves no temporary files beside the published ones.
    for (const auto& entry : fs::directory_iterator(index)) {
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
    }
}

TEST(IndexerBuildTest, ReportsRootAndOptionFailures) {
    TemporaryFolder folder;
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    const std::string out = (folder.path() / "i").string();
    // The whole error text is compared, quotes included: the missing option is reported as a
    // quoted message, the missing folder as a plain one. Both exit with 1 and print nothing to
    // standard output.
    const Case cases[] = {
        {{"build", "--out", out}, "Error: \"at least one --media-root is required\"\n"},
        {{"build", "--media-root", (folder.path() / "missing").string(), "--out", out},
         "Error: NotFound: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        const IndexerRun run = runIndexer(c.arguments);
        EXPECT_EQ(run.exitCode, 1) << c.error;
        EXPECT_EQ(run.err, c.error);
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
}  // namespace zarn::indexer::testing
