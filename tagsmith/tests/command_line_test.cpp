// The zarn-tagsmith command line: usage and format option failures, where
// the format option may stand, what goes to which stream, exit codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outside_material.h"
#include "tool_process.h"

namespace zarn::tagsmith_tool::testing {
namespace {

// The prefix stands before the first line alone, as the usage text is passed on as one message.
// The last line feed is the one added to the message on printing.
const std::string kUsageLine =
    "Zarn Tagsmith: Usage: zarn-tagsmith inspect <file.mp3>\n"
    "       zarn-tagsmith compatibility <file.mp3> <plan.json>\n"
    "       zarn-tagsmith id3v1 <file.mp3> [plan.json]\n"
    "       zarn-tagsmith legacy <file.mp3> [plan.json]\n"
    "Plans accept JSON/GCF; --format json|gcf|auto selects report output.\n"
    "Reviews are read-only; exit 2 means unresolved choices.\n";

// The wording matches that of the automation commands; here it comes as a plain line and not as a
// JSON document.
const std::string kFormatLine = "Zarn Tagsmith: --format requires json, gcf or auto\n";

TEST(TagsmithCommandLine, MisuseFailsWithOneLineOnStandardError) {
    // A real tagged song, so the rows that name it cannot fail for want of a readable file.
    const std::string song = outsideMaterial().ffmpegV3;
    // Plans such as plan.json need not exist, because the count is refused before a file is
    // opened. In the row with two format pairs one pair is taken out and the other stays, making
    // four arguments where inspect wants two. The automation word after the option is declined at
    // first, and once the option is gone it is no review command.
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string err;
    } cases[] = {
        {"no argument", {}, kUsageLine},
        {"unknown command", {"tag", song}, kUsageLine},
        {"command word in capitals", {"INSPECT", song}, kUsageLine},
        {"inspect with a plan", {"inspect", song, "plan.json"}, kUsageLine},
        {"compatibility without a plan", {"compatibility", song}, kUsageLine},
        {"id3v1 with two plans", {"id3v1", song, "a.json", "b.json"}, kUsageLine},
        {"legacy without a file", {"legacy"}, kUsageLine},
        {"second format pair", {"inspect", song, "--format", "json", "--format", "gcf"}, kUsageLine},
        {"automation word after the option", {"--format", "json", "capabilities"}, kUsageLine},
        {"format without a value", {"inspect", song, "--format"}, kFormatLine},
        {"format in capitals", {"inspect", song, "--format", "JSON"}, kFormatLine},
        {"format checked before the command", {"bogus", "--format", "xml"}, kFormatLine},
        {"format value not UTF-8", {"inspect", song, "--format", "\xFF"}, kFormatLine},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        ProcessRun run = runTagsmith(row.arguments);
        EXPECT_EQ(run.exitCode, 1);
        // Nothing may reach standard output on misuse, so a script never takes a usage text for a
        // report.
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, row.err);
    }
}

// The option is removed before the arguments are counted, so its place makes no difference to a
// review. The automation commands are stricter and want their word first.
TEST(TagsmithCommandLine, FormatOptionMayStandAnywhereForTheReviews) {
    const std::string song = outsideMaterial().ffmpegV3;
    ProcessRun before = runTagsmith({"--format", "gcf", "inspect", song});
    ProcessRun after = runTagsmith({"inspect", song, "--format", "gcf"});
    ProcessRun between = runTagsmith({"inspect", "--format", "gcf", song});
    EXPECT_EQ(before.exitCode, 0);
    EXPECT_EQ(before.err, "");
    EXPECT_EQ(before.out.rfind("GCF profile=generic\n", 0), 0u) << before.out;
    // The GCF text ends with a line feed and the printer adds its own.
    EXPECT_EQ(before.out.substr(before.out.size() - 2), "\n\n");
    // Comparing with the first run is enough, as that run has just been checked in detail.
    EXPECT_EQ(after.out, before.out);
    EXPECT_EQ(between.out, before.out);

    // The same report, whatever its encoding.
    ProcessRun json = runTagsmith({"inspect", song});
    // Turning the GCF report back into JSON must give what inspect prints by default, the closing
    // line feed included.
    EXPECT_EQ(runTagsmith({"data", "decode", "-"}, before.out).out, json.out);
}

TEST(TagsmithCommandLine, AutoPrintsWhicheverTextIsShorter) {
    const OutsideMaterial& files = outsideMaterial();
    // One tagged and one untagged song, so that auto is seen choosing each of the two formats.
    for (const std::string& song : {files.ffmpegV3, files.silent}) {
        SCOPED_TRACE(song);
        ProcessRun json = runTagsmith({"inspect", song, "--format", "json"});
        ProcessRun gcf = runTagsmith({"inspect", song, "--format", "gcf"});
        ProcessRun chosen = runTagsmith({"inspect", song, "--format", "auto"});
        EXPECT_EQ(chosen.exitCode, 0);
        // Both texts carry the printer's line feed, so their lengths compare as the encodings do.
        EXPECT_EQ(chosen.out, gcf.out.size() < json.out.size() ? gcf.out : json.out);
    }
    // Four short fields favour GCF; the empty object favours JSON.
    EXPECT_EQ(runTagsmith({"inspect", files.ffmpegV3, "--format", "auto"}).out.rfind("GCF", 0), 0u);
    // The two characters of an empty object are shorter than the GCF header line by itself.
    EXPECT_EQ(runTagsmith({"inspect", files.silent, "--format", "auto"}).out, "{}\n");
}

TEST(TagsmithCommandLine, AReportThatCannotBeWrittenFails) {
    const std::string song = outsideMaterial().ffmpegV3;
    // A shell is used for the redirection: the program arrives as $0 and the song as $1, which
    // needs no quoting of paths in the script. With exec the program takes the shell's place, so
    // the exit code is its own. Writing to /dev/full fails with "no space left".
    ProcessRun full = runProcess("/bin/sh", {"-c", "exec \"$0\" inspect \"$1\" >/dev/full", ZARN_TAGSMITH_BIN, song});
    EXPECT_EQ(full.exitCode, 1);
    // The review itself went well, so this message shows that the error from the write reaches the
    // user with its number.
    EXPECT_EQ(full.err, "Zarn Tagsmith: No space left on device (errno 28)\n");
}

}  // namespace
}  // namespace zarn::tagsmith_tool::testing
