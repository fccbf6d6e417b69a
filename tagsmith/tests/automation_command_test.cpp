// The automation commands as zarn-tagsmith answers them: the capabilities
// document, data encode/decode/stats round trips, the input limit, and one
// JSON error document on standard error for every failure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool_process.h"

namespace zarn::tagsmith_tool::testing {
namespace {

// Builds the exact line expected on standard error. The message goes in unescaped, so it must hold
// no quotes or backslashes.
std::string errorDocument(const std::string& message) {
    return R"({"schemaVersion":1,"status":"error","message":")" + message + "\"}\n";
}

// Shared by the rows below in which the data command gets a wrong subcommand or a wrong number of
// inputs.
const std::string kDataUsage = "Usage: data encode|decode|stats FILE|- [--format json|gcf|auto]";

// The document is compared byte for byte, so the order of its keys and commands is part of what is
// tested, and a new version number must be changed here too.
TEST(AutomationCommands, CapabilitiesNameTheToolAndItsCommands) {
    const std::string document =
        R"({"schemaVersion":1,"tool":"ZarnTagsmith","version":"0.20.0","formats":["json","gcf","auto"],)"
        R"("commands":["capabilities","data encode","data decode","data stats","inspect","compatibility","id3v1","legacy"],)"
        R"("maximumBytes":67108864,"dataCommandsReadOnly":true,"mediaCommandsReadOnly":true})";
    ProcessRun json = runTagsmith({"capabilities"});
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_EQ(json.err, "");
    EXPECT_EQ(json.out, document + "\n");

    ProcessRun gcf = runTagsmith({"capabilities", "--format", "gcf"});
    EXPECT_EQ(gcf.exitCode, 0);
    // Stops the test on a mismatch, because the substr below needs at least two characters.
    ASSERT_EQ(gcf.out.rfind("GCF profile=generic\n", 0), 0u);
    // The automation commands add no line feed to a text that ends with one. This differs from
    // print_report, which adds its own regardless.
    EXPECT_NE(gcf.out.substr(gcf.out.size() - 2), "\n\n") << "no second line feed after a GCF text";
    // Decoding the GCF text must give the JSON document back, which shows that both formats carry
    // the same content.
    EXPECT_EQ(runTagsmith({"data", "decode", "-"}, gcf.out).out, document + "\n");

    ProcessRun extra = runTagsmith({"capabilities", "extra"});
    EXPECT_EQ(extra.exitCode, 1);
    // A refused command leaves standard output empty, so a reader of that stream sees no half
    // answer.
    EXPECT_EQ(extra.out, "");
    EXPECT_EQ(extra.err, errorDocument("capabilities accepts only --format"));
}

TEST(AutomationCommands, DataConvertsBothWaysWithTheirDefaults) {
    ScratchFolder folder;
    // Between them these cover a non-ASCII letter, a list of like rows, an empty object, null, a
    // negative and a fractional number, an escaped line break, an empty string, and top-level
    // values that are not objects.
    const std::string documents[] = {
        R"({"title":"Sång","tracks":[1,2,3],"rows":[{"a":1,"b":"x"},{"a":2,"b":"y"}],"empty":{},"none":null})",
        R"([true,false,-7,2.5,"line\nbreak",""])",
        R"("just a string")",
    };
    for (const std::string& document : documents) {
        SCOPED_TRACE(document);
        const std::string path = folder.write("doc.json", document);
        ProcessRun encoded = runTagsmith({"data", "encode", path});
        EXPECT_EQ(encoded.exitCode, 0) << encoded.err;
        // The prefix is checked without its line feed, so the header line may go on after the
        // profile.
        ASSERT_EQ(encoded.out.rfind("GCF profile=generic", 0), 0u) << encoded.out;
        ASSERT_EQ(encoded.out.back(), '\n');
        // Without a format option, encode writes GCF and decode writes JSON. The round trip must
        // restore the very bytes, key order included.
        ProcessRun decoded = runTagsmith({"data", "decode", folder.write("doc.gcf", encoded.out)});
        EXPECT_EQ(decoded.out, document + "\n");
        // Standard input serves as well as a file, and the default can be overridden.
        EXPECT_EQ(runTagsmith({"data", "decode", "-", "--format", "gcf"}, document).out, encoded.out);
        // Crossing the defaults: decode can be told to write GCF and encode to write JSON, so the
        // input's format is not tied to the subcommand.
        EXPECT_EQ(runTagsmith({"data", "encode", "-", "--format", "json"}, encoded.out).out, document + "\n");
    }
    // Pretty JSON comes out compact.
    EXPECT_EQ(runTagsmith({"data", "decode", "-"}, "{ \"a\" : [ 1 , 2 ] }\n").out, "{\"a\":[1,2]}\n");
}

TEST(AutomationCommands, StatsMeasuresBothEncodings) {
    // In the tie the JSON has 2 braces, 7 commas, 8 characters for the null member and 5 for each
    // of the seven integers: 2 + 7 + 8 + 35 = 52. Making b null as well adds 3 to the JSON, giving
    // 55, while the GCF stays at 52 and wins.
    struct Case {
        const char* name;
        std::string document;
        std::string stats;
    } cases[] = {
        // One null and seven integers make a GCF text exactly as long as the JSON.
        {"tie selects json", R"({"a":null,"b":1,"c":1,"d":1,"e":1,"f":1,"g":1,"h":1})",
         R"({"schemaVersion":1,"jsonBytes":52,"gcfBytes":52,"selected":"json"})"},
        {"shorter gcf", R"({"a":null,"b":null,"c":1,"d":1,"e":1,"f":1,"g":1,"h":1})",
         R"({"schemaVersion":1,"jsonBytes":55,"gcfBytes":52,"selected":"gcf"})"},
        {"shorter json", "5", R"({"schemaVersion":1,"jsonBytes":1,"gcfBytes":23,"selected":"json"})"},
        // GCF would read 1.0 back as an integer: measured, never selected.
        {"inexact gcf", R"({"a":1.0})", R"({"schemaVersion":1,"jsonBytes":9,"gcfBytes":24,"selected":"json"})"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        ProcessRun run = runTagsmith({"data", "stats", "-"}, row.document);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // The sizes leave out the line feed that ends printed output: the document 5 counts as one
        // byte.
        EXPECT_EQ(run.out, row.stats + "\n");
    }
}

// Encode writes GCF unless told otherwise, so the first run has no way out and fails. With auto
// the same document comes out as JSON, and 1.0 keeps its fraction.
TEST(AutomationCommands, InexactGcfIsRefusedUnlessAutoMayChooseJson) {
    ProcessRun gcf = runTagsmith({"data", "encode", "-"}, R"({"a":1.0})");
    EXPECT_EQ(gcf.exitCode, 1);
    EXPECT_EQ(gcf.out, "");
    EXPECT_EQ(gcf.err, errorDocument("GCF output cannot round-trip exactly"));
    ProcessRun chosen = runTagsmith({"data", "encode", "-", "--format", "auto"}, R"({"a":1.0})");
    EXPECT_EQ(chosen.exitCode, 0);
    EXPECT_EQ(chosen.out, "{\"a\":1.0}\n");
}

TEST(AutomationCommands, InputLimitIsSixtyFourMebibytes) {
    ScratchFolder folder;
    const size_t limit = 67108864;
    // Three characters and 67108861 spaces make exactly the limit. Spaces after the value mean
    // nothing in JSON, so the output stays small.
    const std::string atLimit = "[1]" + std::string(limit - 3, ' ');
    EXPECT_EQ(runTagsmith({"data", "decode", folder.write("big.json", atLimit)}).out, "[1]\n");
    EXPECT_EQ(runTagsmith({"data", "decode", "-"}, atLimit).out, "[1]\n");
    // One more space is one byte too many. A file and standard input must refuse it with the same
    // message.
    for (bool fromFile : {true, false}) {
        SCOPED_TRACE(fromFile ? "file" : "standard input");
        ProcessRun over = fromFile ? runTagsmith({"data", "decode", folder.write("big.json", atLimit + " ")})
                                   : runTagsmith({"data", "decode", "-"}, atLimit + " ");
        EXPECT_EQ(over.exitCode, 1);
        EXPECT_EQ(over.out, "");
        EXPECT_EQ(over.err, errorDocument("Structured input exceeds byte limit"));
    }
}

TEST(AutomationCommands, FailuresPrintOneErrorDocument) {
    ScratchFolder folder;
    // A valid document, so the rows that name it fail because of their arguments and not its
    // content.
    const std::string doc = folder.write("doc.json", "{}");
    // An empty message means that the wording is left open and only the shape of the error is
    // tested.
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string input;
        std::string message;
    } cases[] = {
        {"data alone", {"data"}, "", kDataUsage},
        {"unknown subcommand", {"data", "convert", doc}, "", kDataUsage},
        {"no input", {"data", "encode"}, "", kDataUsage},
        {"two inputs", {"data", "encode", doc, doc}, "", kDataUsage},
        {"subcommand not UTF-8", {"data", "\xC3", doc}, "", kDataUsage},
        {"format before the subcommand", {"data", "--format", "json", "encode", doc}, "", kDataUsage},
        {"format checked before the subcommand", {"data", "bogus", doc, "--format", "xml"}, "", "--format requires json, gcf or auto"},
        {"format last", {"capabilities", "--format"}, "", "--format requires json, gcf or auto"},
        {"missing file", {"data", "decode", (folder.path() / "none.json").string()}, "", "No such file or directory (errno 2)"},
        {"folder as input", {"data", "decode", folder.path().string()}, "", "not a regular file (errno 22)"},
        {"partial GCF", {"data", "decode", "-"}, "GCF profile=generic delta=1\na=1\n", "Expected a complete generic GCF snapshot"},
        {"GCF without the generic profile", {"data", "decode", "-"}, "GCF\na=1\n", "Expected a complete generic GCF snapshot"},
        {"empty input", {"data", "stats", "-"}, "", ""},
        {"input not UTF-8", {"data", "decode", "-"}, "\"\xFF\"", ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Rows that do not read standard input leave the input text empty.
        ProcessRun run = runTagsmith(row.arguments, row.input);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        // Must stop the test here, since size() - 1 below would wrap around for an empty text.
        ASSERT_FALSE(run.err.empty());
        // The first line feed is also the last byte, so there is exactly one line.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
        EXPECT_EQ(run.err.rfind(R"({"schemaVersion":1,"status":"error","message":")", 0), 0u) << run.err;
        if (!row.message.empty()) {
            EXPECT_EQ(run.err, errorDocument(row.message));
        }
    }
}

}  // namespace
}  // namespace zarn::tagsmith_tool::testing
