// The four reviews run as a process on files tagged by ffmpeg and mutagen
// and on hand-built tags: what they report against what mutagen reads,
// the order of their checks, plan limits and shapes, and exit codes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "outside_material.h"
#include "tool_process.h"

namespace zarn::tagsmith_tool::testing {
namespace {

using Json = nlohmann::ordered_json;

// Takes a run that ended in a report, whether it exited 0 or 2: standard error must be empty and
// the text must end in a newline. The exit code is left to the caller. Text that is not JSON makes
// parse throw, which fails the test.
Json reportOf(const ProcessRun& run) {
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(run.out.empty());
    EXPECT_EQ(run.out.back(), '\n');
    return Json::parse(run.out);
}

// Tests compare this with the whole of standard error, so a second line or a missing newline fails
// too.
std::string failureLine(const std::string& message) { return "Zarn Tagsmith: " + message + "\n"; }

TEST(TagReviews, InspectGivesTheBasicFieldsMutagenReads) {
    const OutsideMaterial& files = outsideMaterial();
    for (const std::string& path : {files.ffmpegV3, files.ffmpegV4, files.mutagenV4}) {
        SCOPED_TRACE(path);
        ProcessRun run = runTagsmith({"inspect", path});
        EXPECT_EQ(run.exitCode, 0);
        // ordered_json keeps keys in the order they were read. A sorting JSON type would put both
        // sides in the same order and hide a report that lists its fields wrongly.
        const Json expected = mutagenView("id3v2", path);
        // Same keys, same texts, same order (title first, comment last).
        EXPECT_EQ(reportOf(run).dump(), expected["fields"].dump());
    }
}

TEST(TagReviews, Id3v1ReadsTheTailMutagenReads) {
    const OutsideMaterial& files = outsideMaterial();
    for (const std::string& path : {files.ffmpegV3, files.ffmpegV4, files.mutagenV4}) {
        SCOPED_TRACE(path);
        ProcessRun run = runTagsmith({"id3v1", path});
        EXPECT_EQ(run.exitCode, 0) << "a tail report carries no ready member";
        const Json report = reportOf(run);
        EXPECT_FALSE(report.contains("ready"));
        const Json expected = mutagenView("id3v1", path);
        EXPECT_EQ(report["present"], true);
        EXPECT_EQ(report["genreCode"], expected["genreCode"]);
        // The loop walks the fields mutagen found, so a further field in the report is not
        // compared.
        for (const auto& [key, text] : expected["fields"].items()) EXPECT_EQ(report["fields"][key], text) << key;
    }
    // A file without a tail, shorter than the tail: only its own bytes are read.
    ProcessRun shortFile = runTagsmith({"id3v1", ScratchFolder().write("short.mp3", std::string(50, 'x'))});
    // The unnamed scratch folder lives until the end of the statement above, so the file is still
    // there while the tool runs. Its 50 bytes are fewer than the 128 of an ID3v1 tail.
    EXPECT_EQ(shortFile.exitCode, 0);
    EXPECT_EQ(reportOf(shortFile)["present"], false);
}

TEST(TagReviews, LegacyReviewsIdv22ThatTheStrictReviewsRefuse) {
    const OutsideMaterial& files = outsideMaterial();
    const Json expected = mutagenView("id3v2", files.legacyV22);
    // Checks the hand-built material first: if mutagen did not see ID3v2.2 here, the refusals
    // below would prove nothing about that version.
    ASSERT_EQ(expected["version"], "2.2");
    ProcessRun run = runTagsmith({"legacy", files.legacyV22});
    EXPECT_EQ(run.exitCode, 0);
    const Json report = reportOf(run);
    EXPECT_EQ(report["sourceVersion"], 2);
    for (const auto& [key, text] : expected["fields"].items()) EXPECT_EQ(report["fields"][key], text) << key;

    ScratchFolder folder;
    // The same plan is accepted for an ID3v2.3 file in the compatibility test, so the refusal here
    // comes from the tag and not from the plan.
    const std::string plan = folder.write("plan.json", R"({"version":4})");
    // The first element names its type because the loop deduces the list's element type from it; a
    // bare inner brace list gives nothing to deduce from.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"inspect", files.legacyV22}, {"compatibility", files.legacyV22, plan}}) {
        ProcessRun refused = runTagsmith(arguments);
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(refused.err, failureLine("Unsupported ID3 version"));
    }
}

// Exit 2 means the plan was understood but still leaves a decision open, while exit 1 means it was
// refused. The first plan names only a version and stays open; the second also answers normalize
// and archiveSource and is ready.
TEST(TagReviews, LegacyPlanNormalisesAndWaitsForItsDecisions) {
    const OutsideMaterial& files = outsideMaterial();
    ScratchFolder folder;
    ProcessRun open = runTagsmith({"legacy", files.legacyV22, folder.write("open.json", R"({"version":4})")});
    EXPECT_EQ(open.exitCode, 2);
    EXPECT_EQ(reportOf(open)["ready"], false);
    // archiveSource is false here and the report is still ready, so a false counts as an answer
    // and only leaving the decision out keeps the plan open.
    ProcessRun decided = runTagsmith(
        {"legacy", files.legacyV22, folder.write("decided.json", R"({"version":4,"normalize":true,"archiveSource":false})")});
    EXPECT_EQ(decided.exitCode, 0) << decided.out;
    EXPECT_EQ(reportOf(decided)["ready"], true);
    // A text where a boolean belongs is not converted. It is a faulty plan, hence exit 1 and not
    // the 2 of an open one.
    ProcessRun bad = runTagsmith({"legacy", files.legacyV22, folder.write("bad.json", R"({"normalize":"yes"})")});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.err, failureLine("Normalize must be a boolean"));
}

// Plays the user's part: the first run lists the issues, the test answers each one, and the second
// run with those answers must be ready.
TEST(TagReviews, CompatibilityExitsTwoUntilEveryChoiceIsSettled) {
    const OutsideMaterial& files = outsideMaterial();
    ScratchFolder folder;
    // mutagen's full timestamp does not fit ID3v2.3 without a decision.
    ProcessRun open = runTagsmith({"compatibility", files.mutagenV4, folder.write("down.json", R"({"version":3})")});
    EXPECT_EQ(open.exitCode, 2);
    const Json report = reportOf(open);
    EXPECT_EQ(report["ready"], false);
    // Stops here on an empty list, since there would be nothing to resolve and the second run
    // would settle nothing.
    ASSERT_FALSE(report["issues"].empty());
    Json resolutions = Json::object();
    // Resolutions are keyed by the issue's index written as text, because JSON object keys are
    // strings. An issue with index 4 gives {"4":"drop"}, and the plan becomes
    // {"version":3,"resolutions":{"4":"drop"}}.
    for (const Json& issue : report["issues"]) resolutions[std::to_string(issue["index"].get<int>())] = "drop";
    const Json settledPlan = {{"version", 3}, {"resolutions", resolutions}};
    ProcessRun settled = runTagsmith({"compatibility", files.mutagenV4, folder.write("settled.json", settledPlan.dump())});
    EXPECT_EQ(settled.exitCode, 0) << settled.out;
    EXPECT_EQ(reportOf(settled)["ready"], true);

    // ffmpeg's ID3v2.3 tag goes up to ID3v2.4 without a question.
    ProcessRun up = runTagsmith({"compatibility", files.ffmpegV3, folder.write("up.json", R"({"version":4})")});
    EXPECT_EQ(up.exitCode, 0);
    EXPECT_EQ(reportOf(up)["sourceVersion"], 3);

    // An option the tool does not know is refused rather than skipped, so a misspelt key cannot
    // pass as a decision.
    ProcessRun unknown = runTagsmith({"compatibility", files.ffmpegV3, folder.write("odd.json", R"({"colour":1})")});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_EQ(unknown.err, failureLine("Unknown compatibility option"));
}

TEST(TagReviews, Id3v1PlanWaitsForTextTheTailCannotHold) {
    const OutsideMaterial& files = outsideMaterial();
    ScratchFolder folder;
    // Only the title lies outside the single-byte text of an ID3v1 tail. The other values are
    // short ASCII, so the title is what keeps the sync plan open.
    const Json fields = {{"title", "日本の歌"}, {"artist", "A"}, {"album", "B"}, {"year", "2001"},
                         {"track", "1"},       {"genre", "Rock"}, {"comment", ""}};
    ProcessRun sync = runTagsmith({"id3v1", files.ffmpegV3, folder.write("sync.json", Json{{"action", "sync"}, {"fields", fields}}.dump())});
    EXPECT_EQ(sync.exitCode, 2) << sync.out;
    EXPECT_EQ(reportOf(sync)["ready"], false);
    // Preserve carries no fields and is ready at once on the same file.
    ProcessRun keep = runTagsmith({"id3v1", files.ffmpegV3, folder.write("keep.json", R"({"action":"preserve"})")});
    EXPECT_EQ(keep.exitCode, 0);
    EXPECT_EQ(reportOf(keep)["ready"], true);
}

TEST(TagReviews, PlansAreNeverAppliedToTheFile) {
    const OutsideMaterial& files = outsideMaterial();
    ScratchFolder folder;
    // Works on a copy because the outside material is shared by the whole test run; a tool that
    // did write would otherwise spoil it for other tests.
    const std::string copy = folder.write("song.mp3", readWholeFile(files.ffmpegV4));
    const std::string before = readWholeFile(copy);
    const std::vector<std::vector<std::string>> runs = {
        {"compatibility", copy, folder.write("p1.json", R"({"version":3})")},
        {"id3v1", copy, folder.write("p2.json", R"({"action":"remove"})")},
        {"legacy", copy, folder.write("p3.json", R"({"version":3,"normalize":true,"archiveSource":true})")},
    };
    for (const auto& arguments : runs) {
        ProcessRun run = runTagsmith(arguments);
        // Both 0 and 2 will do, as either shows the plan was reviewed. After exit 1 the unchanged
        // file would say nothing about plans being applied.
        EXPECT_NE(run.exitCode, 1) << run.err;
    }
    EXPECT_EQ(readWholeFile(copy), before);
    // The four entries are song.mp3 and the plans p1.json, p2.json and p3.json. A backup or
    // temporary file left by the tool would make five.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), std::filesystem::directory_iterator()), 4)
        << "no file was made beside the song";
}

TEST(TagReviews, FilesWithoutALeadingTag) {
    const OutsideMaterial& files = outsideMaterial();
    ScratchFolder folder;
    ProcessRun inspect = runTagsmith({"inspect", files.silent});
    EXPECT_EQ(inspect.exitCode, 0);
    // A missing tag is no error for inspect: it prints an empty object and exits 0.
    EXPECT_EQ(inspect.out, "{}\n");
    ProcessRun compatibility = runTagsmith({"compatibility", files.silent, folder.write("p.json", R"({"version":3})")});
    EXPECT_EQ(compatibility.exitCode, 0);
    EXPECT_EQ(reportOf(compatibility)["frameCount"], 0);

    // The legacy review needs a tag, and says so only after the plan was read.
    ProcessRun legacy = runTagsmith({"legacy", files.silent});
    EXPECT_EQ(legacy.err, failureLine("Legacy review requires a leading ID3 tag"));
    ProcessRun legacyPlan = runTagsmith({"legacy", files.silent, folder.write("n.json", "{}")});
    EXPECT_EQ(legacyPlan.err, failureLine("Legacy review requires a leading ID3 tag"));
    ProcessRun brokenPlan = runTagsmith({"legacy", files.silent, folder.write("broken.json", "[1,")});
    EXPECT_EQ(brokenPlan.exitCode, 1);
    // The plan cannot be parsed and the file has no tag, so both could fail. Getting another
    // message than the missing tag's shows that the plan is read first.
    EXPECT_NE(brokenPlan.err, failureLine("Legacy review requires a leading ID3 tag"));
    // rfind from position 0 matches only at the start, so this checks the prefix and leaves the
    // parser's own wording free.
    EXPECT_EQ(brokenPlan.err.rfind("Zarn Tagsmith: ", 0), 0u);
}

// A probe failure comes before any plan trouble; the legacy review reads
// its plan before it looks inside the tag, so it runs without one where
// the tag's body is what fails.
TEST(TagReviews, BrokenTagsFailInTheLibraryBeforeThePlanIsRead) {
    ScratchFolder folder;
    // Never created, so a command that gets as far as reading its plan fails with errno 2 instead
    // of the row's message.
    const std::string missingPlan = (folder.path() / "missing.json").string();
    // One ID3v2.3 frame: 4 bytes of id, 4 of size, 2 of flags, then an encoding byte and "Song",
    // 15 in all. The size field says 5, for the encoding byte and the text. The length is passed
    // because the literal holds zero bytes.
    const std::string v3Frames = std::string("TIT2\0\0\0\5\0\0\0Song", 15);
    // One broken tag, the commands that must refuse it and their shared message. probeFailure
    // marks the rows where legacy fails before its plan and so can be given the missing one. The
    // cut rows keep 20 of 25 bytes, a 10-byte header and 15 bytes of frame.
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> commands;
        std::string message;
        bool probeFailure;
    } cases[] = {
        {"ID3 and five bytes", "ID3\3\0\0\0\0", {"inspect", "compatibility", "legacy"}, "Truncated ID3 header", true},
        {"header declares more than the file holds", id3Tag(3, v3Frames).substr(0, 20), {"inspect", "compatibility"},
         "Truncated ID3 tag", false},
        {"the same under the legacy rules", id3Tag(3, v3Frames).substr(0, 20), {"legacy"}, "Truncated ID3 container", false},
        {"header flag", std::string("ID3\3\0\x80\0\0\0\0", 10), {"inspect", "compatibility"},
         "ID3 header flags are unsupported; original file was preserved", true},
        {"revision one", std::string("ID3\4\1\0\0\0\0\0", 10), {"legacy"}, "Unsupported ID3 version/revision", true},
        {"bad frame id", id3Tag(3, std::string("ti t\0\0\0\1\0\0x", 11)), {"inspect", "compatibility"},
         "Invalid ID3 frame identifier", false},
    };
    for (const Case& row : cases) {
        const std::string mp3 = folder.write("broken.mp3", row.bytes);
        for (const std::string& command : row.commands) {
            SCOPED_TRACE(std::string(row.name) + " / " + command);
            std::vector<std::string> arguments = {command, mp3};
            if (command == "compatibility" || (command == "legacy" && row.probeFailure)) arguments.push_back(missingPlan);
            ProcessRun run = runTagsmith(arguments);
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, failureLine(row.message));
        }
    }
    // With a good tag the missing plan is what fails, with the system's words.
    ProcessRun plan = runTagsmith({"compatibility", folder.write("good.mp3", id3Tag(3, v3Frames)), missingPlan});
    EXPECT_EQ(plan.err, failureLine("No such file or directory (errno 2)"));
    ProcessRun song = runTagsmith({"inspect", (folder.path() / "absent.mp3").string()});
    EXPECT_EQ(song.err, failureLine("No such file or directory (errno 2)"));
    // The folder exists, so this failure is about the kind of file and differs from the absent
    // song above.
    ProcessRun folderAsSong = runTagsmith({"id3v1", folder.path().string()});
    EXPECT_EQ(folderAsSong.exitCode, 1);
    EXPECT_EQ(folderAsSong.err, failureLine("not a regular file (errno 22)"));
}

TEST(TagReviews, PlanSizeLimitsAndShapes) {
    const OutsideMaterial& files = outsideMaterial();
    ScratchFolder folder;
    // Padding with spaces keeps the plan valid at any size.
    auto padded = [](const std::string& plan, size_t size) { return plan + std::string(size - plan.size(), ' '); };
    // Every limit is tried at its exact size and one byte above. For {"version":4}, 13 bytes long,
    // padding to 33554432 adds 33554419 spaces. The size must not be below the plan's length, or
    // the unsigned subtraction wraps round.
    struct Limit {
        std::string command;
        std::string mp3;
        std::string plan;
        size_t limit;
        std::string message;
    } limits[] = {
        {"compatibility", files.ffmpegV3, R"({"version":4})", 33554432, "Compatibility plan exceeds 32 MiB"},
        {"legacy", files.legacyV22, R"({"version":4,"normalize":true,"archiveSource":false})", 33554432, "Legacy plan exceeds 32 MiB"},
        {"id3v1", files.ffmpegV3, R"({"action":"preserve"})", 524288, "ID3v1 plan exceeds 512 KiB"},
    };
    for (const Limit& row : limits) {
        SCOPED_TRACE(row.command);
        ProcessRun atLimit = runTagsmith({row.command, row.mp3, folder.write("plan.json", padded(row.plan, row.limit))});
        // Exit 0 needs a plan with nothing left open, which is why the legacy row answers both of
        // its decisions.
        EXPECT_EQ(atLimit.exitCode, 0) << atLimit.err;
        ProcessRun over = runTagsmith({row.command, row.mp3, folder.write("plan.json", padded(row.plan, row.limit + 1))});
        EXPECT_EQ(over.exitCode, 1);
        EXPECT_EQ(over.out, "");
        EXPECT_EQ(over.err, failureLine(row.message));
    }

    struct Shape {
        std::string command;
        std::string mp3;
        std::string message;
    } shapes[] = {
        {"compatibility", files.ffmpegV3, "Plan must be a JSON object"},
        {"legacy", files.legacyV22, "Plan must be an object"},
        {"id3v1", files.ffmpegV3, "Plan must be an object"},
    };
    for (const Shape& row : shapes) {
        // The first three are valid JSON but not objects. The last is GCF text and must get the
        // same refusal.
        for (const std::string plan : {"[1,2]", "\"text\"", "7", "GCF profile=generic\n=7\n"}) {
            SCOPED_TRACE(row.command + " / " + plan);
            ProcessRun run = runTagsmith({row.command, row.mp3, folder.write("shape.json", plan)});
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.err, failureLine(row.message));
        }
    }

    // A GCF plan is the same plan as its JSON.
    ProcessRun json = runTagsmith({"compatibility", files.ffmpegV4, folder.write("p.json", R"({"version":3,"encoding":"utf16"})")});
    ProcessRun gcf = runTagsmith({"compatibility", files.ffmpegV4, folder.write("p.gcf", "  GCF profile=generic\nversion=3\nencoding=utf16\n")});
    // Without this, two runs that failed alike would both have empty output and pass as equal.
    EXPECT_EQ(json.err, "");
    EXPECT_EQ(gcf.out, json.out);
    // A header that announces a delta is refused, since a plan has to be complete in itself.
    ProcessRun partial = runTagsmith({"compatibility", files.ffmpegV4, folder.write("d.gcf", "GCF profile=generic delta=1\n")});
    EXPECT_EQ(partial.err, failureLine("Expected a complete generic GCF snapshot"));
}

}  // namespace
}  // namespace zarn::tagsmith_tool::testing
