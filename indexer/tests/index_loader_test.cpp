/*
 * Loads small index directories with load_index and checks what comes back: the tracks and joined
 * paths of a sound index, or the error text and stage of a damaged one. The damage cases start
 * from the valid directory that sampleIndex describes and then replace one or more of its files,
 * so the change under test decides the result. Cases that need postings of their own go through
 * writeKeys, because the key map and the posting table must hold the same keys. The stage is read
 * from the thread's rejection record straight after the load, before another load can change it.
 */
#include "store/index_loader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "index_fixture.h"
#include "keymap/raw/builder.h"
#include "store/rejection_record.h"

namespace zarn::indexer {
namespace {

using testing::FixtureIndex;
using testing::readFile;
using testing::TemporaryFolder;
using testing::writeFile;
using testing::writeIndexDirectory;

// The three tracks differ in form: a relative path with a CDG, a relative path with brackets but
// no provider, and an absolute path with a tab in the title and a provider in lower case. Tests
// that replace tracks.tsv and still expect a load keep three rows, so that the postings written
// for these tracks still name existing ordinals.
FixtureIndex sampleIndex() {
    FixtureIndex index;
    index.tracks = {
        {"Pop/a.mp3", "Pop/a.cdg", "Abba", "Waterloo", "SC"},
        {"Rock/b [DK].mp3", "", "", "Hello", ""},
        {"/abs/c.mp3", "", "Queen", "Tab\tTitle", "sf"},
    };
    return index;
}

// Writes a posting table and a key map that agree, for hand-made rows.
void writeKeys(const std::filesystem::path& dir, const std::vector<std::pair<std::string, std::string>>& rows) {
    keymap::raw::Builder builder;
    std::string postings;
    for (const auto& [key, ordinals] : rows) {
        // ASSERT_TRUE leaves only this helper, not the test that called it, and it compiles here
        // because the helper returns void.
        ASSERT_TRUE(builder.insert(key).ok());
        // The ordinals text brings its own leading tabs, so a row can be malformed on purpose: ""
        // writes a key alone, "\t" a key with one empty ordinal, "\t0\t3" two ordinals.
        postings += key + ordinals + "\n";
    }
    const std::vector<uint8_t> bytes = builder.finish();
    writeFile(dir / "keys.fst", std::string(bytes.begin(), bytes.end()));
    writeFile(dir / "postings.tsv", postings);
    // This manifest states no track or key counts. The sample's manifest describes other keys, and
    // its counts could fail a load before the damage under test is reached.
    writeFile(dir / "manifest.json", "{\"schema\":\"zarn.fst-index.v1\",\"mediaRoot\":\"/media\"}");
}

TEST(LoadIndexTest, LoadsAGenerationAndAFlatRoot) {
    TemporaryFolder folder;
    const auto root = folder.path();
    writeIndexDirectory(root / "generations" / "17", sampleIndex());
    // White space around the pointer and a missing line end make no difference: the three texts
    // all lead to generations/17.
    for (const char* pointer : {"generations/17\n", "  generations/17\r\n", "generations/17"}) {
        SCOPED_TRACE(pointer);
        writeFile(root / "current.txt", pointer);
        IndexResult<LoadedIndex> index = load_index(root);
        ASSERT_TRUE(index.ok()) << index.error();
        EXPECT_EQ(index->indexDir, (root / "generations" / "17").string());
        ASSERT_EQ(index->tracks.size(), 3u);
        const IndexTrack& first = index->tracks[0];
        // A relative path is joined to the manifest's mediaRoot, so Pop/a.mp3 becomes
        // /media/Pop/a.mp3, while the absolute /abs/c.mp3 further down stays as it was.
        EXPECT_EQ(first.mediaPath, "/media/Pop/a.mp3");
        EXPECT_EQ(first.cdgPath, "/media/Pop/a.cdg");
        EXPECT_EQ(first.provider, "SC");
        EXPECT_EQ(index->tracks[1].provider, "");  // six columns: brackets are not read
        EXPECT_EQ(index->tracks[2].mediaPath, "/abs/c.mp3");
        EXPECT_EQ(index->tracks[2].title, "Tab\tTitle");
        EXPECT_EQ(index->tracks[2].provider, "SF");
        EXPECT_EQ(index->tracks[2].ordinal, 2u);
        // The charge is above 64 MiB (67108864 bytes) even for three tracks, so it does not simply
        // follow the size of the files.
        EXPECT_GT(index->budget.charged(), 67108864u);
        const IndexRejectionRecord& record = threadRejectionRecord();
        EXPECT_EQ(record.operation, 1u);
        EXPECT_EQ(record.stage, 12u);
        EXPECT_EQ(record.outcome, 1u);
        EXPECT_EQ(record.first, 3u);
    }
    // In turn: no generation name, a name that is not all digits, another folder name, and an
    // empty file. An empty current.txt is an error, unlike an absent one, with which the flat
    // folder below loads.
    for (const char* pointer : {"generations/", "generations/17a", "gen/17", ""}) {
        writeFile(root / "current.txt", pointer);
        IndexResult<LoadedIndex> index = load_index(root);
        ASSERT_FALSE(index.ok()) << pointer;
        EXPECT_EQ(index.error(), "invalid current index pointer");
    }
    TemporaryFolder flat;
    writeIndexDirectory(flat.path(), sampleIndex());
    IndexResult<LoadedIndex> index = load_index(flat.path());
    ASSERT_TRUE(index.ok()) << index.error();
    EXPECT_EQ(index->indexDir, flat.path().string());
}

TEST(LoadIndexTest, TheBudgetEndsWithTheIndexOrTheFailure) {
    TemporaryFolder folder;
    writeIndexDirectory(folder.path(), sampleIndex());
    // The process-wide charge is compared with its value before the load, not with zero, so
    // anything charged elsewhere in the process does not matter.
    const uint64_t before = AdmissionBudget::processCharged();
    {
        // The inner block matters: the charge is held as long as the loaded index lives, and the
        // check after the block needs it destroyed.
        IndexResult<LoadedIndex> index = load_index(folder.path());
        ASSERT_TRUE(index.ok());
        EXPECT_EQ(AdmissionBudget::processCharged(), before + index->budget.charged());
    }
    EXPECT_EQ(AdmissionBudget::processCharged(), before);
    // A load that fails halfway must give back what it had charged by then.
    writeFile(folder.path() / "tracks.tsv", "nonsense\n");
    EXPECT_FALSE(load_index(folder.path()).ok());
    EXPECT_EQ(AdmissionBudget::processCharged(), before);
}

TEST(LoadIndexTest, OlderFiveColumnRowsTakeTheProviderFromTheFileName) {
    TemporaryFolder folder;
    const auto dir = folder.path();
    writeIndexDirectory(dir, sampleIndex());
    // The first two rows have five fields, so the code in brackets is looked up: [SC] is known,
    // [ZZ] is not and gives an empty provider. The third row has a sixth field despite the
    // five-column header, and its "sbi" is read and put in upper case.
    writeFile(dir / "tracks.tsv",
              "ordinal\tmedia_rel\tcdg_rel\tartist\ttitle\n"
              "0\tPop/Song [SC].mp3\t\tA\tSong\n"
              "1\tPop/Other [ZZ].mp3\t\tB\tOther\n"
              "2\tPop/Odd.mp3\t\tC\tOdd\tsbi\n");
    IndexResult<LoadedIndex> index = load_index(dir);
    ASSERT_TRUE(index.ok()) << index.error();
    EXPECT_EQ(index->tracks[0].provider, "SC");
    EXPECT_EQ(index->tracks[1].provider, "");
    EXPECT_EQ(index->tracks[2].provider, "SBI");  // each row by its own field count
}

// One change to a valid index. The error is the expected start of the message; in the list of
// edges that load, error and stage are not used.
struct Damage {
    const char* name;
    std::function<void(const std::filesystem::path&)> apply;
    const char* error;
    uint32_t stage;
};

TEST(LoadIndexTest, RefusesDamagedIndexesWithTheFirstMessage) {
    const auto manifest = [](const std::string& body) {
        // The body is captured by value, because the returned function runs long after the
        // argument string is gone.
        return [body](const std::filesystem::path& dir) { writeFile(dir / "manifest.json", body); };
    };
    // Left without its closing brace so that a case can append more members first.
    const std::string okHead = "{\"schema\":\"zarn.fst-index.v1\",\"mediaRoot\":\"/media\"";
    // The outer object is the first level, so 31 arrays make 32 levels, which load, and 32 arrays
    // make 33, which are refused. deep33 copies the prefix before any bracket is added.
    std::string deep32 = okHead + ",\"x\":", deep33 = deep32;
    for (int i = 0; i < 31; ++i) deep32 += "[";
    deep32 += "1" + std::string(31, ']') + "}";
    for (int i = 0; i < 32; ++i) deep33 += "[";
    deep33 += "1" + std::string(32, ']') + "}";
    const auto tracks = [](const std::string& rows) {
        return [rows](const std::filesystem::path& dir) {
            writeFile(dir / "tracks.tsv", "ordinal\tmedia_rel\tcdg_rel\tartist\ttitle\tprovider\n" + rows);
        };
    };
    // The stages follow the part that fails: 3 the manifest, 4 the key map, 5 the postings, 6 the
    // tracks, 7 the checks between them. Several values sit just past a limit: 4294967296 is one
    // more than a 32-bit ordinal holds, and ordinal 3 is the first one past three tracks. A count
    // written 3.0 is refused although its value would agree. The NUL row needs an explicit length,
    // or the string would end at the NUL.
    const Damage cases[] = {
        {"manifest not JSON", manifest("{\"schema\":"), "[json.exception.parse_error.101]", 3},
        {"text after the manifest", manifest(okHead + "} x"), "[json.exception.parse_error.101]", 3},
        {"mediaRoot of spaces", manifest("{\"schema\":\"zarn.fst-index.v1\",\"mediaRoot\":\"   \"}"),
         "missing mediaRoot in manifest", 3},
        {"manifest not an object", manifest("[1]"), "missing mediaRoot in manifest", 3},
        {"wrong schema", manifest("{\"schema\":\"zarn.fst-index.v2\",\"mediaRoot\":\"/media\"}"),
         "invalid index schema", 3},
        {"tracks 500001", manifest(okHead + ",\"tracks\":500001}"), "invalid manifest track count", 3},
        {"tracks -1", manifest(okHead + ",\"tracks\":-1}"), "invalid manifest track count", 3},
        {"tracks 3.0", manifest(okHead + ",\"tracks\":3.0}"), "invalid manifest track count", 3},
        {"tracks a string", manifest(okHead + ",\"tracks\":\"12\"}"), "invalid manifest track count", 3},
        {"33 levels deep", manifest(deep33), "index resource admission exceeded", 3},
        {"tracks disagree", manifest(okHead + ",\"tracks\":4}"), "manifest track count disagrees", 7},
        {"keys disagree", manifest(okHead + ",\"keys\":1}"), "manifest key count disagrees", 7},
        {"key map damaged", [](const std::filesystem::path& dir) { writeFile(dir / "keys.fst", "garbage"); },
         "key map has no valid footer", 4},
        {"posting of a key alone",
         [](const std::filesystem::path& dir) { writeKeys(dir, {{"ab", ""}}); }, "empty index posting", 5},
        {"posting with an empty ordinal",
         [](const std::filesystem::path& dir) { writeKeys(dir, {{"ab", "\t"}}); },
         "cannot parse integer from empty string", 5},
        {"posting ordinal not a number",
         [](const std::filesystem::path& dir) { writeKeys(dir, {{"ab", "\t1x"}}); }, "invalid digit found in string",
         5},
        {"posting ordinal too large",
         [](const std::filesystem::path& dir) { writeKeys(dir, {{"ab", "\t4294967296"}}); },
         "number too large to fit in target type", 5},
        {"posting names a track past the end",
         [](const std::filesystem::path& dir) { writeKeys(dir, {{"ab", "\t0\t3"}}); },
         "index posting references an unknown track", 7},
        {"posting key missing from the map",
         [](const std::filesystem::path& dir) {
             // Both files first agree on "ab"; then the table alone changes to "ac", so the counts
             // still match and only the key differs.
             writeKeys(dir, {{"ab", "\t0"}});
             writeFile(dir / "postings.tsv", "ac\t0\n");
         },
         "index key and posting table disagree", 5},
        {"posting table shorter than the map",
         [](const std::filesystem::path& dir) {
             writeKeys(dir, {{"ab", "\t0"}, {"cd", "\t1"}});
             writeFile(dir / "postings.tsv", "ab\t0\n");
         },
         "index key and posting counts disagree", 5},
        {"tracks without header", [](const std::filesystem::path& dir) { writeFile(dir / "tracks.tsv", ""); },
         "missing index track header", 6},
        {"tracks with another header",
         [](const std::filesystem::path& dir) { writeFile(dir / "tracks.tsv", "ordinal\tmedia\n"); },
         "invalid index track header", 6},
        {"blank row after the header", tracks("\n"), "invalid index track row", 6},
        {"seven fields", tracks("0\ta.mp3\t\t\tt\t\tx\n"), "invalid index track row", 6},
        {"first ordinal 1", tracks("1\ta.mp3\t\tA\tT\t\n"), "invalid index track ordinal or media path", 6},
        {"empty media path", tracks("0\t\t\tA\tT\t\n"), "invalid index track ordinal or media path", 6},
        {"one path relative, one absolute", tracks("0\ta.mp3\t\tA\tT\t\n1\t/media/a.mp3\t\tA\tT\t\n"),
         "duplicate normalized media path", 6},
        {"field with NUL", tracks(std::string("0\ta.mp3\t\tA\0\tT\t\n", 16)), "index field contains NUL", 6},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        writeIndexDirectory(folder.path(), sampleIndex());
        c.apply(folder.path());
        IndexResult<LoadedIndex> index = load_index(folder.path());
        ASSERT_FALSE(index.ok());
        // Only the start is compared, since the JSON parser adds its own details after the error
        // code.
        EXPECT_EQ(index.error().substr(0, std::string(c.error).size()), c.error) << index.error();
        EXPECT_EQ(threadRejectionRecord().stage, c.stage);
    }
    // Edges that load.
    const Damage loads[] = {
        {"32 levels deep", manifest(deep32), nullptr, 0},
        {"no tracks and no keys member", manifest(okHead + "}"), nullptr, 0},
        {"ordinal +0", tracks("+0\ta.mp3\t\tA\tT\t\n1\tb.mp3\t\tB\tT\t\n2\tc.mp3\t\tC\tT\t\n"), nullptr, 0},
        {"paths differing in case", tracks("0\ta.mp3\t\tA\tT\t\n1\tA.mp3\t\tB\tT\t\n2\tc.mp3\t\tC\tT\t\n"), nullptr,
         0},
    };
    // The two cases with track rows keep three of them, as the sample's postings and manifest
    // still apply. They show that "+0" reads as ordinal 0 and that a.mp3 and A.mp3 are different
    // paths.
    for (const Damage& c : loads) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        writeIndexDirectory(folder.path(), sampleIndex());
        c.apply(folder.path());
        IndexResult<LoadedIndex> index = load_index(folder.path());
        EXPECT_TRUE(index.ok()) << index.error();
    }
}

TEST(LoadIndexTest, OnlyHeaderLoadsAnEmptyIndex) {
    TemporaryFolder folder;
    FixtureIndex empty;
    // With no tracks the table is only a header. That is a valid index, whereas a table of zero
    // bytes fails with "missing index track header".
    writeIndexDirectory(folder.path(), empty);
    IndexResult<LoadedIndex> index = load_index(folder.path());
    ASSERT_TRUE(index.ok()) << index.error();
    EXPECT_TRUE(index->tracks.empty());
    EXPECT_EQ(index->keyMap.keyCount(), 0u);
}

}  // namespace
}  // namespace zarn::indexer
