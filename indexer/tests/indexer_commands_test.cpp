// The zarn-indexer command line as a user meets it: usage on misuse, the
// option rules, the automation commands, and the search, bench and
// prune-cache commands against real indexes.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "command_options.h"
#include "index_fixture.h"
#include "indexer_main.h"
#include "inspection_commands.h"
#include "store/index_loader.h"
#include "indexer_process.h"
#include "outside_media.h"

namespace zarn::indexer::testing {
namespace {

namespace fs = std::filesystem;

// The command word must match exactly: "Build" differs from a real command only in case,
// "rebuild-all" only extends one, and both are refused. "--help" is not special either and gets
// the same status 2. The usage goes to standard error, so a parent that reads standard output sees
// nothing.
TEST(IndexerCommandsTest, PrintsTheUsageWithStatusTwoForAMissingOrUnknownCommand) {
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{}, {"Build"}, {"--help"}, {"help"}, {"rebuild-all", "--out", "x"}}) {
        const IndexerRun run = runIndexer(arguments);
        // With no arguments there is no first element to name, so the failure message falls back
        // to an empty text.
        EXPECT_EQ(run.exitCode, 2) << (arguments.empty() ? "" : arguments[0]);
        EXPECT_EQ(run.err, tool::kUsageText);
        EXPECT_EQ(run.out, "");
    }
    // The option works, as the protocol tests show by passing it, but the usage text must not
    // mention it.
    EXPECT_EQ(std::string(tool::kUsageText).find("stdin-control"), std::string::npos);
}

// A missing option ends with status 1, while an unusable command word ends with 2, so a caller can
// tell the two apart. An option that stands last with nothing after it counts as missing, as in
// the second "build" case.
TEST(IndexerCommandsTest, NamesTheMissingOptionAndEndsWithStatusOne) {
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Case cases[] = {
        {{"build", "--media-root", "x"}, "--out is required"},
        {{"build", "--media-root", "x", "--out"}, "--out is required"},
        {{"rebuild"}, "--out is required"},
        {{"watch", "--stdin-control"}, "--out is required"},
        {{"prune-cache"}, "--out is required"},
        {{"search", "--query", "q"}, "--index is required"},
        {{"search", "--index", "i", "--query"}, "--query is required"},
        {{"bench"}, "--media-root is required"},
    };
    for (const Case& c : cases) {
        const IndexerRun run = runIndexer(c.arguments);
        EXPECT_EQ(run.exitCode, 1) << c.message;
        // The message appears in quotes within the error line. Comparing the whole of standard
        // error also proves that no usage text is printed along with it.
        EXPECT_EQ(run.err, "Error: \"" + c.message + "\"\n");
        EXPECT_EQ(run.out, "");
    }
}

// Any word after an option is its value, even one that looks like an option. Counting from 0,
// "--out" at position 2 takes "--media-root" at position 3, and value() keeps this first hit over
// "second". mediaRoots() looks at every position without skipping words already used as values:
// position 3 gives "x", position 7 gives "--media-root" and position 8 gives "y".
TEST(IndexerCommandsTest, TakesTheNextArgumentVerbatimAsAnOptionValue) {
    const tool::CommandOptions options(
        {"zarn-indexer", "build", "--out", "--media-root", "x", "--out", "second", "--media-root", "--media-root", "y"});
    EXPECT_EQ(options.value("--out"), "--media-root");
    EXPECT_EQ(options.mediaRoots(), (std::vector<std::string>{"x", "--media-root", "y"}));
    EXPECT_EQ(options.value("--index"), std::nullopt);

    // Each text is given to two options with different limits and defaults, so one row shows both
    // results. 4294967296 fits the 64-bit interval but is one above UINT32_MAX, so the distance
    // falls back to 2. A number beyond the limit yields the default and is not cut down to the
    // limit.
    struct Case {
        std::string text;
        uint64_t interval;
        uint64_t distance;
    };
    const Case cases[] = {
        {"15", 15, 15},        {"+15", 15, 15},   {"0", 0, 0},       {"", 300, 2},
        {"+", 300, 2},         {"-", 300, 2},     {"-3", 300, 2},    {"abc", 300, 2},
        {"1 5", 300, 2},       {"++1", 300, 2},   {"4294967295", 4294967295, 4294967295},
        {"4294967296", 4294967296, 2},            {"18446744073709551615", UINT64_MAX, 2},
        {"18446744073709551616", 300, 2},
    };
    for (const Case& c : cases) {
        const tool::CommandOptions given({"zarn-indexer", "watch", "--interval-seconds", c.text, "--distance", c.text});
        // The second argument is the largest value accepted, the limit itself included, and the
        // third is the answer for text that is absent, malformed or too large.
        EXPECT_EQ(given.number("--interval-seconds", UINT64_MAX, 300), c.interval) << c.text;
        EXPECT_EQ(given.number("--distance", UINT32_MAX, 2), c.distance) << c.text;
    }
}

// The automation commands are tried before the indexer's own command words, so neither
// "capabilities" nor "data" may end in the usage text.
TEST(IndexerCommandsTest, AnswersTheAutomationCommandsBeforeItsOwn) {
    const IndexerRun run = runIndexer({"capabilities"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json capabilities = nlohmann::json::parse(run.out);
    EXPECT_EQ(capabilities["tool"], "zarn-indexer");
    EXPECT_EQ(capabilities["version"], "0.1.0");
    // "data" belongs to the automation module even with indexer options after it.
    const IndexerRun data = runIndexer({"data", "--out", "x"});
    // The exact status is left open. These checks rule out only the answers the indexer itself
    // would give: the usage with status 2, or a complaint about its own options.
    EXPECT_NE(data.exitCode, 2);
    EXPECT_EQ(data.err.find("usage:"), std::string::npos) << data.err;
    EXPECT_EQ(data.err.find("--out is required"), std::string::npos) << data.err;
}

// Both programs answer the automation commands through one module: the same
// input gives the same bytes, whichever program is asked.
TEST(IndexerCommandsTest, DataAnswersTheSameBytesAsTheTagTool) {
    TemporaryFolder folder;
    const fs::path document = folder.path() / "document.json";
    // The two rows share their keys but not their value types: "n" is an integer and then a
    // fraction, "ok" a boolean and then null. Together with the non-ASCII title this lets the byte
    // comparison cover more than plain text.
    writeFile(document, R"({"songs":[{"title":"Ünïcode","n":3,"ok":true},{"title":"b","n":1.5,"ok":null}]})");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
    };
    // The last case compares a failure: both programs must print the same on standard output and
    // end with the same status when the file is absent. What the tag tool writes to standard error
    // is discarded and not compared.
    const std::vector<Case> cases = {
        {"encode", {"data", "encode", document.string()}},
        {"stats", {"data", "stats", document.string()}},
        {"encode as auto", {"data", "encode", document.string(), "--format", "auto"}},
        {"missing file", {"data", "decode", (folder.path() / "absent.gcf").string()}},
    };
    for (const Case& c : cases) {
        const IndexerRun indexer = runIndexer(c.arguments);
        std::string command = ZARN_TAGSMITH_BIN;
        // std::system runs the command through a shell, so each argument is put in single quotes.
        // This holds only while no argument contains a single quote itself.
        for (const std::string& argument : c.arguments) command += " '" + argument + "'";
        const std::string tagToolOut = (folder.path() / "tagsmith.out").string();
        // std::system returns a wait status, not an exit code, hence WEXITSTATUS below. It cannot
        // hand back the output either, so that takes the way through a file.
        const int status = std::system((command + " >" + tagToolOut + " 2>/dev/null").c_str());
        std::ifstream in(tagToolOut, std::ios::binary);
        const std::string tagTool((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(indexer.out, tagTool) << c.name;
        EXPECT_EQ(indexer.exitCode, WEXITSTATUS(status)) << c.name;
    }
}

// An index of `count` songs "Artist <i> - Common Title" built by the program.
fs::path builtIndex(const TemporaryFolder& folder, int count) {
    const fs::path media = folder.path() / "media";
    fs::create_directories(media);
    // Empty files are enough here: the label the searches return, such as "Artist 0 - Common
    // Title", is the file name without its extension.
    for (int i = 0; i < count; ++i) writeFile(media / ("Artist " + std::to_string(i) + " - Common Title.mp3"), "");
    const fs::path index = folder.path() / "index";
    const IndexerRun run = runIndexer({"build", "--media-root", media.string(), "--out", index.string()});
    // A fatal ASSERT needs a function that returns void, so a failed build is only recorded here
    // and the caller goes on with the path.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return index;
}

// "matches" counts all hits while "results" stops at 25. The query comes back normalized: lower
// case, one space for two, no exclamation mark. "-1" is not a number to the option reader, so the
// distance is the default 2, which is enough to reach "title" from "titel", where two neighbouring
// letters are swapped.
TEST(IndexerCommandsTest, SearchListsTheFirstTwentyFiveOfAllMatches) {
    TemporaryFolder folder;
    const fs::path index = builtIndex(folder, 40);
    const IndexerRun run = runIndexer({"search", "--index", index.string(), "--query", "Common  TITEL!", "--distance", "-1"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // ordered_json keeps the members in the order they were written, while plain json would sort
    // them by name and hide a changed order.
    const nlohmann::ordered_json result = nlohmann::ordered_json::parse(run.out);
    std::vector<std::string> members;
    for (const auto& [name, value] : result.items()) members.push_back(name);
    EXPECT_EQ(members, (std::vector<std::string>{"name", "query", "distance", "loadMs", "searchMs", "matches", "results",
                                                  "ok"}));
    EXPECT_EQ(result["query"], "common titel");
    EXPECT_EQ(result["distance"], 2);
    EXPECT_EQ(result["matches"], 40);
    ASSERT_EQ(result["results"].size(), 25u);
    EXPECT_EQ(result["results"][0], nlohmann::ordered_json::parse(R"({"ordinal": 0, "label": "Artist 0 - Common Title"})"));
    // Ordinals follow the labels in text order, not number order: Artist 0, 1, 10 to 19, 2, 20 to
    // 29, 3, 30. That makes 1 + 1 + 10 + 1 + 10 + 1 = 24 labels before "Artist 30", so it has
    // ordinal 24 and is the last of the 25 shown. The raw text is searched because parsing would
    // lose the layout.
    EXPECT_NE(run.out.find("\n    {\"ordinal\": 24, \"label\": \"Artist 30 - Common Title\"}\n  ],\n  \"ok\": true\n}\n"),
              std::string::npos)
        << run.out;
}

TEST(IndexerCommandsTest, SearchHandlesEmptyQueriesLimitsAndMissingGenerations) {
    TemporaryFolder folder;
    const fs::path index = builtIndex(folder, 2);
    // Punctuation alone normalizes to an empty query, which is a success without matches and not
    // an error.
    IndexerRun run = runIndexer({"search", "--index", index.string(), "--query", "?!-"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("  \"query\": \"\",\n"), std::string::npos);
    EXPECT_NE(run.out.find("  \"matches\": 0,\n  \"results\": [\n  ],\n"), std::string::npos) << run.out;

    // Refused before the (missing) index is looked at.
    run = runIndexer({"search", "--index", (folder.path() / "none").string(), "--query", std::string(1025, 'a')});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "Error: \"index resource admission exceeded\"\n");
    // The limit lies exactly between the two calls: 1025 characters are refused, 1024 are searched
    // and end with status 0.
    run = runIndexer({"search", "--index", index.string(), "--query", std::string(1024, 'a')});
    EXPECT_EQ(run.exitCode, 0) << run.err;

    const fs::path root = folder.path() / "root";
    fs::create_directories(root);
    // current.txt names the generation to load, and this one points at a folder that does not
    // exist. The search must end with an error, whose wording is left open below.
    writeFile(root / "current.txt", "generations/123\n");
    run = runIndexer({"search", "--index", root.string(), "--query", "x"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err.rfind("Error: \"", 0), 0u) << run.err;
}

TEST(IndexerCommandsTest, PruneCacheKeepsOnlyTheCurrentGeneration) {
    TemporaryFolder folder;
    const fs::path media = folder.path() / "media";
    fs::create_directories(media);
    writeFile(media / "A - B.mp3", "");
    const fs::path root = folder.path() / "root";
    for (int sweep = 0; sweep < 2; ++sweep) {
        ASSERT_EQ(runIndexer({"rebuild", "--media-root", media.string(), "--out", root.string()}).exitCode, 0);
    }
    // A generation made by hand guarantees that there is something obsolete to remove, however
    // many the two rebuilds left behind.
    fs::create_directories(root / "generations" / "1");
    const IndexerRun run = runIndexer({"prune-cache", "--out", root.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Current media cache retained; obsolete generations removed\n");
    const std::string current = readFile(root / "current.txt");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(root / "generations")) left.push_back("generations/" + entry.path().filename().string());
    ASSERT_EQ(left.size(), 1u);
    // current.txt holds the relative path of the generation followed by a line feed, which the
    // collected name lacks.
    EXPECT_EQ(left[0] + "\n", current);
}

TEST(IndexerCommandsTest, BenchTimesTheFiveBuiltInQueriesAndCleansUp) {
    TemporaryFolder folder;
    fs::create_directories(folder.path() / "empty");
    // A media folder without songs is no error: the report still lists all five queries, each with
    // zero matches.
    IndexerRun run = runIndexer({"bench", "--media-root", (folder.path() / "empty").string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    nlohmann::ordered_json result = nlohmann::ordered_json::parse(run.out);
    EXPECT_EQ(result["tracks"], 0);
    ASSERT_EQ(result["queries"].size(), 5u);
    for (const auto& query : result["queries"]) {
        EXPECT_EQ(query["prefixMatches"], 0);
        EXPECT_EQ(query["fuzzyMatches"], 0);
    }

    const fs::path media = folder.path() / "media";
    fs::create_directories(media);
    writeFile(media / "Queen - Bohemian Rhapsody.mp3", "");
    run = runIndexer({"bench", "--media-root", media.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    result = nlohmann::ordered_json::parse(run.out);
    EXPECT_EQ(result["name"], "zarn_indexer_bench");
    EXPECT_EQ(result["tracks"], 1);
    std::vector<std::string> names;
    for (const auto& query : result["queries"]) names.push_back(query["name"]);
    EXPECT_EQ(names, (std::vector<std::string>{"typo", "reordered", "prefix", "title_artist", "miss"}));
    // The song's name satisfies the misspelled and the reordered query, at positions 0 and 1, but
    // not the "miss" query at position 4.
    EXPECT_GT(result["queries"][0]["fuzzyMatches"].get<int>(), 0);
    EXPECT_GT(result["queries"][1]["fuzzyMatches"].get<int>(), 0);
    EXPECT_EQ(result["queries"][4]["fuzzyMatches"], 0);
    // Bench gets no --out, so this looks in the system's temporary directory, outside the test's
    // own folder, for leftovers. rfind with position 0 matches only at the start of a name, and
    // any other result means the entry has a different prefix.
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path())) {
        EXPECT_NE(entry.path().filename().string().rfind("zarn-indexer-bench-", 0), 0u) << entry.path();
    }
}

// The lines a bench writes before a query fails stay written: the head
// through the opening of "queries", then each finished query's line.
TEST(IndexerCommandsTest, BenchLinesBeforeAFailedQueryStayWritten) {
    TemporaryFolder folder;
    const fs::path media = folder.path() / "media";
    fs::create_directories(media);
    writeFile(media / "Queen - Bohemian Rhapsody.mp3", "");
    const fs::path root = folder.path() / "root";
    ASSERT_EQ(runIndexer({"build", "--out", root.string(), "--media-root", media.string()}).exitCode, 0);
    IndexResult<LoadedIndex> loaded = load_index(root);
    ASSERT_TRUE(loaded.ok()) << loaded.error();

    // The figures are made up and unrelated to the index just built. Fixed values let the head of
    // the report be compared byte for byte, which measured times would not allow.
    tool::BuildSummary summary;
    summary.tracks = 1;
    summary.keys = 7;
    summary.indexBytes = 99;
    summary.scanMs = 1.5;
    summary.buildMs = 2.25;
    using namespace std::string_view_literals;
    // The sv suffix keeps the zero byte, so the second query is six characters long. Passed as a
    // plain C string it would end at "queen" and be the same as the third, and nothing would fail.
    const tool::BenchQuery queries[] = {{"found", "bohemian rhapsody", 1}, {"broken", "queen\0"sv, 1},
                                        {"never", "queen", 1}};
    ::testing::internal::CaptureStdout();
    const tool::ProgramStatus status = tool::write_bench_report(*loaded, summary, queries);
    // The capture ends before the first ASSERT, since a fatal failure returns at once and would
    // leave standard output captured for the tests that follow.
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().diagnostic(), "\"index resource admission exceeded\"");

    // The expected text stops before the first match count, because what follows depends on the
    // index and on timing. Times are printed with six decimals, so 1.5 becomes 1.500000.
    const std::string head =
        "{\n  \"name\": \"zarn_indexer_bench\",\n  \"tracks\": 1,\n  \"keys\": 7,\n  \"indexBytes\": 99,\n"
        "  \"scanMs\": 1.500000,\n  \"buildMs\": 2.250000,\n  \"queries\": [\n"
        "    {\"name\": \"found\", \"query\": \"bohemian rhapsody\", \"distance\": 1, \"prefixMatches\": ";
    EXPECT_EQ(out.substr(0, head.size()), head) << out;
    // One query line, ended by its comma; nothing of the failed one or after it.
    EXPECT_EQ(out.back(), '\n');
    // The head accounts for eight line feeds, from the opening brace through "queries", and the
    // finished query adds the ninth.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 9) << out;
    EXPECT_EQ(out.substr(out.size() - 3), "},\n") << out;
    EXPECT_EQ(out.find("broken"), std::string::npos);
}

}  // namespace
}  // namespace zarn::indexer::testing
