// The rebuild and watch sweeps as a parent sees them: PROGRESS, PAUSED,
// UPDATED and FAILED lines on standard output while the test steers the
// program through PAUSE and RESUME lines on its standard input.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "generations/writer_lock.h"
#include "index_fixture.h"
#include "indexer_control.h"
#include "indexer_process.h"
#include "outside_media.h"

namespace zarn::indexer::testing {
namespace {

namespace fs = std::filesystem;

// Enough songs that the sweep is still going when the test's line arrives.
fs::path manySongs(const TemporaryFolder& folder, int count) {
    const fs::path media = folder.path() / "media";
    fs::create_directories(media);
    for (int i = 0; i < count; ++i) writeFile(media / ("Artist " + std::to_string(i) + " - Title.mp3"), "");
    // The program reports roots in canonical form, so tests that compare its status text need the
    // path with symbolic links resolved.
    return fs::canonical(media);
}

std::string currentGeneration(const fs::path& root) { return readFile(root / "current.txt"); }

TEST(IndexerProtocolTest, PausesWhereAskedEchoesEachNewIdentifierAndResumes) {
    TemporaryFolder folder;
    const fs::path media = manySongs(folder, 3000);
    const fs::path root = folder.path() / "root";
    IndexerProcess indexer({"rebuild", "--stdin-control", "--out", root.string(), "--media-root", media.string()});
    const std::optional<std::string> first = indexer.readLine();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, "PROGRESS\t{\"percent\":0,\"processed\":0,\"total\":0,\"status\":\"Scanning folder 1 of 1: " +
                          media.string() + "\"}");
    // The carriage return before the line feed is not part of the command, so the identifier is
    // still 7.
    indexer.send("PAUSE 7\r\n");
    std::vector<std::string> before;
    ASSERT_EQ(indexer.readUntil("PAUSED", &before), "PAUSED\t7");
    // Repeating the current identifier brings no second echo, so the next line is already the
    // answer to "+08", which reads as decimal 8 despite the sign and the leading zero.
    indexer.send("PAUSE 7\nPAUSE +08\n");
    EXPECT_EQ(indexer.readLine(), "PAUSED\t8");
    // Ignored lines leave it stopped.
    indexer.send("pause 9\nPAUSE  9\nPAUSE -9\nPAUSE 18446744073709551616\nRESUME \n");
    // Silence is the proof here: a sweep that had taken one of these lines for a resume would go
    // on printing progress. "RESUME " fails because of its trailing space, and the long number is
    // one above the 64-bit maximum.
    EXPECT_EQ(indexer.readLine(std::chrono::milliseconds(400)), std::nullopt);
    indexer.send("RESUME\n");
    std::vector<std::string> after;
    const std::optional<std::string> updated = indexer.readUntil("UPDATED", &after);
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->rfind("UPDATED\ttracks=3000\tkeys=", 0), 0u) << *updated;
    EXPECT_EQ(indexer.finish(), 0) << indexer.errorText();
    EXPECT_EQ(indexer.remainingOutput(), "");

    // Progress must not run backwards across the pause, so the lines from before and after it are
    // joined and checked as one sequence. It stays at 99 or below, since completion is announced
    // by UPDATED and not by a percentage.
    uint64_t lastPercent = 0;
    before.insert(before.end(), after.begin(), after.end());
    for (const std::string& line : before) {
        ASSERT_EQ(line.rfind("PROGRESS\t", 0), 0u) << line;
        // "PROGRESS" and the tab take nine characters, and the JSON starts right after them.
        const nlohmann::json progress = nlohmann::json::parse(line.substr(9));
        EXPECT_GE(progress["percent"].get<uint64_t>(), lastPercent) << line;
        EXPECT_LE(progress["percent"].get<uint64_t>(), 99u) << line;
        lastPercent = progress["percent"];
    }
    EXPECT_EQ(before.back(),
              "PROGRESS\t{\"percent\":97,\"processed\":3000,\"total\":3000,\"status\":\"Removing previous cache files\"}");
    EXPECT_NE(indexer.errorText().find("zarn-indexer: published 3000 tracks, "), std::string::npos);
    EXPECT_EQ(currentGeneration(root).rfind("generations/", 0), 0u);
}

TEST(IndexerProtocolTest, ClosingTheInputMidSweepFailsItAndKeepsThePreviousGeneration) {
    TemporaryFolder folder;
    const fs::path media = manySongs(folder, 3000);
    const fs::path root = folder.path() / "root";
    // A first complete sweep publishes a generation, so there is something the cancelled one could
    // damage.
    ASSERT_EQ(runIndexer({"rebuild", "--out", root.string(), "--media-root", media.string()}).exitCode, 0);
    const std::string published = currentGeneration(root);

    IndexerProcess indexer({"rebuild", "--stdin-control", "--out", root.string(), "--media-root", media.string()});
    // Waiting for a progress line makes sure the sweep has begun. Input closed earlier would be
    // noticed before the sweep, which ends the program without FAILED.
    ASSERT_TRUE(indexer.readUntil("PROGRESS"));
    indexer.send("PAUSE 0\n");
    // An identifier of 0 stops without a word; closing the input then cancels.
    while (std::optional<std::string> line = indexer.readLine(std::chrono::milliseconds(500))) {
        // The loop ends after half a second without output. Until then only progress lines may
        // arrive, so a "PAUSED\t0" would fail here.
        EXPECT_EQ(line->rfind("PROGRESS\t", 0), 0u) << *line;
    }
    indexer.closeInput();
    EXPECT_EQ(indexer.finish(), 1);
    EXPECT_NE(indexer.remainingOutput().find("FAILED\n"), std::string::npos) << indexer.remainingOutput();
    EXPECT_NE(indexer.errorText().find("zarn-indexer: index sweep failed: Index controller disconnected\n"),
              std::string::npos)
        << indexer.errorText();
    // The cancelled sweep must leave current.txt as it was and its staging folder empty.
    EXPECT_EQ(currentGeneration(root), published);
    EXPECT_TRUE(fs::is_empty(root / ".staging"));
}

// Input the controller sent before the program started counts at the first
// control point, the one before the sweep begins.
TEST(IndexerProtocolTest, AnInputClosedBeforeTheStartEndsTheProgramWithoutASweep) {
    TemporaryFolder folder;
    const fs::path media = manySongs(folder, 20);
    const fs::path root = folder.path() / "root";
    // The end of input decides in all three cases: with nothing sent, after a pause that will
    // never be resumed, and after a resume followed by a byte that is not valid UTF-8.
    for (const std::string& ahead : {std::string(), std::string("PAUSE 4\n"), std::string("RESUME\n\xff\n")}) {
        IndexerProcess indexer({"rebuild", "--stdin-control", "--out", root.string(), "--media-root", media.string()},
                               IndexerProcess::InputAhead{ahead, true});
        EXPECT_EQ(indexer.finish(), 1);
        // No PROGRESS, no PAUSED, and no FAILED: the sweep never began.
        EXPECT_EQ(indexer.remainingOutput(), "");
        // The wording differs from a disconnect during a sweep: there is no "index sweep failed"
        // line, only the final error.
        EXPECT_EQ(indexer.errorText(), "Error: BrokenPipe: Index controller disconnected\n") << indexer.errorText();
        EXPECT_FALSE(fs::exists(root / "current.txt"));
    }
}

TEST(IndexerProtocolTest, APauseSentBeforeTheStartHoldsTheSweepBeforeItsFirstLine) {
    TemporaryFolder folder;
    const fs::path media = manySongs(folder, 20);
    const fs::path root = folder.path() / "root";
    // The input stays open after the pause, since the test still has to send RESUME through it.
    IndexerProcess indexer({"rebuild", "--stdin-control", "--out", root.string(), "--media-root", media.string()},
                           IndexerProcess::InputAhead{"PAUSE 4\n", false});
    // PAUSED comes first, before any progress line, so the pause took effect ahead of the sweep.
    EXPECT_EQ(indexer.readLine(), "PAUSED\t4");
    EXPECT_EQ(indexer.readLine(std::chrono::milliseconds(300)), std::nullopt);
    indexer.send("RESUME\n");
    EXPECT_EQ(indexer.readLine()->rfind("PROGRESS\t{\"percent\":0,", 0), 0u);
    ASSERT_TRUE(indexer.readUntil("UPDATED"));
    EXPECT_EQ(indexer.finish(), 0) << indexer.errorText();
}

TEST(IndexerProtocolTest, ABusyIndexRootFailsTheSweepAndPruneCache) {
    TemporaryFolder folder;
    const fs::path media = manySongs(folder, 2);
    const fs::path root = folder.path() / "root";
    // The test itself holds the writer lock through `held` until the end of its scope, so both
    // runs below meet a busy root.
    IndexResult<WriterLock> held = lock_writer(root);
    ASSERT_TRUE(held.ok());
    IndexerRun run = runIndexer({"rebuild", "--out", root.string(), "--media-root", media.string()});
    EXPECT_EQ(run.exitCode, 1);
    // No progress line precedes FAILED, so the lock is tried before the sweep reports anything.
    EXPECT_EQ(run.out, "FAILED\n");
    // Rebuild reports the failure twice, once for the sweep and once as the program's final error.
    // prune-cache runs no sweep and prints only the latter.
    EXPECT_EQ(run.err, "zarn-indexer: index sweep failed: index writer is busy\nError: \"index writer is busy\"\n");
    run = runIndexer({"prune-cache", "--out", root.string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "Error: \"index writer is busy\"\n");
}

TEST(IndexerProtocolTest, WatchSweepsAgainAfterFailuresAndNeverReadsItsInput) {
    TemporaryFolder folder;
    const fs::path root = folder.path() / "root";
    // Without a media root each sweep fails, and an interval of 0 starts the next one without a
    // wait. The second FAILED shows that a failure does not end the watch, and that "PAUSE 5" did
    // not hold it.
    IndexerProcess failing({"watch", "--stdin-control", "--out", root.string(), "--interval-seconds", "0"});
    failing.send("PAUSE 5\n");
    EXPECT_EQ(failing.readUntil("FAILED"), "FAILED");
    EXPECT_EQ(failing.readUntil("FAILED"), "FAILED");
    // Watch goes on sweeping, so the test has to kill it. The error file stays readable until the
    // object is destroyed.
    failing.kill();
    EXPECT_NE(failing.errorText().find("zarn-indexer: index sweep failed: at least one --media-root is required\n"),
              std::string::npos);

    const fs::path media = manySongs(folder, 2);
    // "+1" is accepted as one second, so the second UPDATED arrives soon, although no file has
    // changed in between.
    IndexerProcess watching({"watch", "--out", root.string(), "--media-root", media.string(), "--interval-seconds", "+1"});
    for (int sweep = 0; sweep < 2; ++sweep) {
        const std::optional<std::string> updated = watching.readUntil("UPDATED");
        ASSERT_TRUE(updated);
        EXPECT_EQ(updated->rfind("UPDATED\ttracks=2\tkeys=", 0), 0u) << *updated;
    }
    watching.kill();
}

TEST(IndexerProtocolTest, AReaderThatHasGoneEndsTheProgramWithStatusOne) {
    TemporaryFolder folder;
    const fs::path media = manySongs(folder, 2);
    IndexerProcess indexer({"rebuild", "--out", (folder.path() / "root").string(), "--media-root", media.string()},
                           true);
    // Status 1 means the program noticed the failed write and ended by itself. Death by a signal
    // would make finish() return -1.
    EXPECT_EQ(indexer.finish(), 1);
    EXPECT_NE(indexer.errorText().find("Error: standard output closed"), std::string::npos) << indexer.errorText();
}

TEST(IndexerProtocolTest, EscapesTheRootInsideTheProgressStatus) {
    TemporaryFolder folder;
    // The folder is named a"b\c, with the two characters JSON must escape. In the status they have
    // to appear as a\"b\\c.
    const fs::path media = folder.path() / "a\"b\\c";
    fs::create_directories(media);
    const IndexerRun run = runIndexer({"rebuild", "--out", (folder.path() / "root").string(), "--media-root", media.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Only the parent is made canonical here, and the escaped folder name is appended by hand
    // below.
    const std::string canonical = fs::canonical(folder.path()).string();
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')),
              "PROGRESS\t{\"percent\":0,\"processed\":0,\"total\":0,\"status\":\"Scanning folder 1 of 1: " + canonical +
                  "/a\\\"b\\\\c\"}");
    // A root without songs still publishes and reports zero tracks and keys, and does not fail.
    EXPECT_NE(run.out.find("\nUPDATED\ttracks=0\tkeys=0\t"), std::string::npos) << run.out;
}

// The parser gets the line without its line ending and must match all of it: the case of the word,
// exactly one space, an optional plus sign and then digits only. The largest 64-bit number is
// accepted, and one more makes the line ignored and not capped.
TEST(IndexerProtocolTest, ReadsControlLinesExactly) {
    struct Case {
        std::string line;
        std::optional<uint64_t> pause;  // nothing: ignored unless a resume
        bool resume = false;
    };
    const Case cases[] = {
        {"RESUME", std::nullopt, true},     {"PAUSE 7", 7},          {"PAUSE +7", 7},
        {"PAUSE 0", 0},                     {"PAUSE 007", 7},        {"PAUSE 18446744073709551615", UINT64_MAX},
        {"PAUSE 18446744073709551616", {}}, {"PAUSE ", {}},          {"PAUSE +", {}},
        {"PAUSE -1", {}},                   {"PAUSE  7", {}},        {"pause 7", {}},
        {"RESUME ", {}},                    {"PAUSE 7 ", {}},        {"PAUSE 1x", {}},
    };
    for (const Case& c : cases) {
        const std::optional<tool::ControlLine> parsed = tool::parse_control_line(c.line);
        // Resume is tested first because its row has no pause value either, and would otherwise be
        // taken for an ignored line.
        if (c.resume) {
            ASSERT_TRUE(parsed) << c.line;
            EXPECT_EQ(parsed->kind, tool::ControlLine::Resume);
        } else if (c.pause) {
            ASSERT_TRUE(parsed) << c.line;
            EXPECT_EQ(parsed->kind, tool::ControlLine::Pause) << c.line;
            EXPECT_EQ(parsed->identifier, *c.pause) << c.line;
        } else {
            EXPECT_FALSE(parsed) << c.line;
        }
    }
}

}  // namespace
}  // namespace zarn::indexer::testing
