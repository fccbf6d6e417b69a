// Index generation import through the C entries: manifest and track table
// refusals with their messages and rejections, cancellation, paths, provider
// codes, ids kept across imports, and an outcome only the caller sees.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "media_tool_fixture.h"
#include "zarn/library.h"

namespace zarn::core::testing {
namespace {

// Both headers are plain pointers, so joining them with another literal needs one side turned into
// a std::string; hence the conversions in the tests below.
constexpr const char* kHeader = "ordinal\tmedia_rel\tcdg_rel\tartist\ttitle\n";
constexpr const char* kHeader6 = "ordinal\tmedia_rel\tcdg_rel\tartist\ttitle\tprovider\n";

class IndexImport : public CoreFixture {
protected:
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream out(dir_ / name, std::ios::binary);
        out << bytes;
    }
    // Replaces both files, so nothing from an earlier case carries over. With the default
    // manifest, relative paths in the table are joined to /media/k.
    void generation(const std::string& tracks, const std::string& manifest = R"({"mediaRoot":"/media/k"})") {
        write("manifest.json", manifest);
        write("tracks.tsv", tracks);
    }
    // Runs one import and checks that the returned count and the outcome agree: song_count on
    // success, 0 on failure. A count of 0 alone is ambiguous, since an empty table also succeeds
    // with it, so tests look at succeeded.
    zarn_index_import_outcome run(int (*keepGoing)(void*) = nullptr, void* user = nullptr) {
        zarn_index_import_outcome outcome{};
        uint32_t count = zarn_core_import_index_generation_outcome(core, dir_.path().c_str(), keepGoing, user, &outcome);
        EXPECT_EQ(count, outcome.succeeded ? outcome.song_count : 0u);
        return outcome;
    }
    std::string rejections() { return zarn_core_import_rejections_json(core); }
    TemporaryFolder dir_;
};

TEST_F(IndexImport, Refusals) {
    const std::string row = "0\ta.mp3\t\tArtist\tTitle\n";
    struct Case {
        std::string manifest, tracks, message;
    };
    // The second case has both no root and a schema, and gets the root message. The path
    // x/../a.mp3 collides with the first row because both join to /m/a.mp3. A 40000-byte path
    // breaks the field limit of 32768, while 32768 bytes pass it and fail once /m/ is put in
    // front. In the last case 11 bytes precede the title, making a line of 1048577 bytes, one over
    // the limit, and its message differs from that of the longer line.
    const std::vector<Case> cases = {
        {R"({"mediaRoot":"   "})", kHeader, "index manifest has an invalid mediaRoot"},
        {R"({"schema":"zarn.fst-index.v1"})", kHeader, "index manifest has an invalid mediaRoot"},
        {R"({"mediaRoot":5})", kHeader, "index manifest has an invalid mediaRoot"},
        {"not json", kHeader, "index manifest has an invalid mediaRoot"},
        {R"({"mediaRoot":"/m","schema":"other"})", kHeader, "index manifest schema is invalid"},
        {R"({"mediaRoot":"/m","tracks":"1"})", kHeader + row, "index manifest track count is invalid"},
        {R"({"mediaRoot":"/m","tracks":500001})", kHeader, "index manifest track count is invalid"},
        {R"({"mediaRoot":"/m","tracks":-1})", kHeader, "index manifest track count is invalid"},
        {R"({"mediaRoot":"/m","tracks":2})", kHeader + row + "1\tb.mp3\t\tA\tT\n2\tc.mp3\t\tA\tT\n",
         "index manifest track count disagrees"},
        {R"({"mediaRoot":"/m"})", "", "index track header is missing"},
        {R"({"mediaRoot":"/m"})", "ordinal\tmedia_rel\tcdg_rel\tartist\ttitle\t\n", "index track header is invalid"},
        {R"({"mediaRoot":"/m"})", "media_rel\tordinal\tcdg_rel\tartist\ttitle\n", "index track header is invalid"},
        {R"({"mediaRoot":"/m"})", kHeader + row + "\n1\tb.mp3\t\tA\tT\n", "index track row is invalid"},
        {R"({"mediaRoot":"/m"})", kHeader + std::string("1\ta.mp3\t\tA\tT\n"), "index track row is invalid"},
        {R"({"mediaRoot":"/m"})", kHeader + row + "1\tx/../a.mp3\t\tA\tT\n",
         "index has an oversized or duplicate media path"},
        {R"({"mediaRoot":"/m"})", kHeader + std::string("0\t") + std::string(40000, 'p') + "\t\tA\tT\n",
         "index track row is invalid"},
        {R"({"mediaRoot":"/m"})", kHeader + std::string("0\ta.mp3\t\tA\t") + std::string(1048600, 't') + "\n",
         "index track row is unreadable or too long"},
        {R"({"mediaRoot":"/m"})", kHeader + std::string("0\tbroken.zip\t\tA\tT\n"), "index generation import failed"},
        // Fields within their limit whose joined paths are not.
        {R"({"mediaRoot":"/m"})", kHeader + std::string("0\t") + std::string(32768, 'p') + "\t\tA\tT\n",
         "index has an oversized or duplicate media path"},
        {R"({"mediaRoot":"/m"})", kHeader + std::string("0\ta.mp3\t") + std::string(32768, 'c') + "\tA\tT\n",
         "index CDG path exceeds its limit"},
        // One byte over the line limit, its line break still read.
        {R"({"mediaRoot":"/m"})", kHeader + std::string("0\ta.mp3\t\tA\t") + std::string(1048577 - 11, 't') + "\n",
         "index track row is too long"},
    };
    for (const Case& c : cases) {
        generation(c.tracks, c.manifest);
        zarn_index_import_outcome outcome = run();
        EXPECT_EQ(outcome.succeeded, 0) << c.message;
        EXPECT_EQ(std::string(outcome.message), c.message);
        EXPECT_EQ(std::string(zarn_core_last_error(core)), c.message);
        EXPECT_NE(rejections().find("\"rejected\":"), std::string::npos) << rejections();
        // The cases share one core, so this also shows that no refused import left songs behind
        // for the next.
        EXPECT_EQ(zarn_core_song_count(core), 0);
    }
    std::filesystem::remove(dir_ / "manifest.json");
    EXPECT_EQ(std::string(run().message), "index manifest is unavailable or exceeds its read limit");
    generation(kHeader);
    // Also frees the name for mkfifo, which fails on an existing path.
    std::filesystem::remove(dir_ / "tracks.tsv");
    EXPECT_EQ(std::string(run().message), "index tracks.tsv is unavailable");
    // A FIFO in place of the table is refused without waiting for a writer.
    ASSERT_EQ(::mkfifo((dir_ / "tracks.tsv").c_str(), 0600), 0);
    EXPECT_EQ(std::string(run().message), "index tracks.tsv is unavailable");
    std::filesystem::remove(dir_ / "tracks.tsv");
    EXPECT_EQ(zarn_core_import_index_generation(nullptr, "x"), 0u);
    EXPECT_EQ(zarn_core_import_index_generation(core, nullptr), 0u);
    // The byte 0xFF cannot occur in UTF-8, so this path is refused as an invalid directory, not
    // reported as a missing manifest.
    std::string bad = "/tmp/\xff";
    zarn_index_import_outcome outcome{};
    EXPECT_EQ(zarn_core_import_index_generation_outcome(core, bad.c_str(), nullptr, nullptr, &outcome), 0u);
    EXPECT_STREQ(outcome.message, "index directory is invalid");
}

TEST_F(IndexImport, FirstRejectionIsTheImports) {
    generation(kHeader, R"({"mediaRoot":"/m","schema":"other"})");
    run();
    // The schema refusal is the first entry recorded, under target 37 with reason 10. The good
    // import that follows must start from an empty record and clear the last error; otherwise the
    // old refusal would seem to belong to it.
    EXPECT_NE(rejections().find("\"target\":37"), std::string::npos) << rejections();
    EXPECT_NE(rejections().find("\"reason\":10"), std::string::npos) << rejections();
    generation(kHeader + std::string("0\ta.mp3\t\tA\tT\n"));
    EXPECT_EQ(run().succeeded, 1);
    EXPECT_NE(rejections().find("\"rejected\":0"), std::string::npos) << rejections();
    EXPECT_STREQ(zarn_core_last_error(core), "");
}

TEST_F(IndexImport, EmptyTableSucceedsAndIsToldApartFromFailure) {
    generation(kHeader);
    zarn_index_import_outcome outcome = run();
    EXPECT_EQ(outcome.succeeded, 1);
    // Zero songs is also what the return value gives for a failure; succeeded and the empty
    // message separate the two.
    EXPECT_EQ(outcome.song_count, 0u);
    EXPECT_STREQ(outcome.message, "");
    EXPECT_STREQ(zarn_core_last_error(core), "");
    // A failure that another thread's import writes later does not change
    // what this caller was told.
    generation("");
    zarn_index_import_outcome failed = run();
    EXPECT_EQ(failed.succeeded, 0);
    EXPECT_EQ(outcome.succeeded, 1);
}

TEST_F(IndexImport, RowsPathsProvidersAndIds) {
    int32_t singerId = singer("A");
    // Row 0 has five fields under a six-column header and takes its provider from [SC] in the file
    // name. Row 1 has an absolute path, kept without the root, escapes to decode, and zz, which is
    // raised to capitals. In row 2 the dot parts fold, sub/./dir/../x.mp3 becoming sub/x.mp3, and
    // badcode yields an empty provider, not a failed import. Row 3 has no extension, so its format
    // is empty.
    generation(std::string(kHeader6) + "0\tSong [SC].mp3\tSong [SC].cdg\tArtist\tTitle\r\n" +
               "1\t/abs/olute.mp3\t\tA\\tB\tT\\\\x\tzz\r\n" + "2\tsub/./dir/../x.mp3\t\tA\tT\tbadcode\n" +
               "3\tnoext\t\tA\tT\n");
    zarn_index_import_outcome outcome = run();
    ASSERT_EQ(outcome.succeeded, 1) << outcome.message;
    ASSERT_EQ(outcome.song_count, 4u);
    EXPECT_STREQ(zarn_core_song_path(core, 0), "/media/k/Song [SC].mp3");
    EXPECT_STREQ(zarn_core_song_cdg_path(core, 0), "/media/k/Song [SC].cdg");
    EXPECT_STREQ(zarn_core_song_provider(core, 0), "SC");  // 5 fields: from the file name
    EXPECT_STREQ(zarn_core_song_format(core, 0), "MP3");
    EXPECT_STREQ(zarn_core_song_path(core, 1), "/abs/olute.mp3");
    EXPECT_STREQ(zarn_core_song_artist(core, 1), "A\tB");
    EXPECT_STREQ(zarn_core_song_title(core, 1), "T\\x");
    EXPECT_STREQ(zarn_core_song_provider(core, 1), "ZZ");
    EXPECT_STREQ(zarn_core_song_path(core, 2), "/media/k/sub/x.mp3");
    EXPECT_STREQ(zarn_core_song_provider(core, 2), "");
    EXPECT_STREQ(zarn_core_song_format(core, 3), "");
    // Default search results and the prebuilt search text come with it.
    EXPECT_EQ(zarn_core_search_result_count(core), 4);
    EXPECT_TRUE(core->search.searchTextBuilt);

    // In the next table this song moves from position 2 to 1, its artist and title change, and its
    // path is spelled without the dots. The id survives because the normalised path is the same,
    // and the queue entry depends on that, since it refers to the song by id.
    int32_t keptId = zarn_core_song_id(core, 2);
    enqueue(keptId, singerId);
    generation(std::string(kHeader) + "0\tnew.mp3\t\tA\tT\n1\tsub/x.mp3\t\tNew\tName\n");
    ASSERT_EQ(run().succeeded, 1);
    EXPECT_EQ(zarn_core_song_id(core, 1), keptId);
    EXPECT_GT(zarn_core_song_id(core, 0), zarn_core_song_id(core, 1));
    ASSERT_EQ(zarn_core_queue_count(core), 1);
    EXPECT_EQ(zarn_core_queue_entry_song_id(core, 0), keptId);
}

TEST_F(IndexImport, CancellationLeavesTheLibrary) {
    song("kept");
    generation(std::string(kHeader) + "0\ta.mp3\t\tA\tT\n");
    struct Counter {
        int calls = 0;
        int stopAt = 0;
    };
    // A C callback can carry no captures, so the counter travels through user. It returns 0,
    // meaning stop, on call number stopAt and 1 on the others.
    auto keepGoing = [](void* user) {
        auto* counter = static_cast<Counter*>(user);
        return ++counter->calls == counter->stopAt ? 0 : 1;
    };
    for (int stopAt : {1, 2, 4, 5}) {  // first line, a row, before the text, before installing
        Counter counter{0, stopAt};
        zarn_index_import_outcome outcome = run(keepGoing, &counter);
        EXPECT_STREQ(outcome.message, "index import cancelled") << stopAt;
        // The song added beforehand is still there and the generation's row is not, even when the
        // stop comes at the last check.
        EXPECT_EQ(zarn_core_song_count(core), 1) << stopAt;
        // A cancelled import is no refusal: it gives a message but records no rejection.
        EXPECT_NE(rejections().find("\"rejected\":0"), std::string::npos) << rejections();
    }
    Counter never{0, -1};
    EXPECT_EQ(run(keepGoing, &never).succeeded, 1);
    // Adding or removing a check in the import shifts this number, and the stopAt values above
    // with it.
    EXPECT_EQ(never.calls, 5);  // header, row, end of table, twice before installing
}

}  // namespace
}  // namespace zarn::core::testing
