// LRC text: timestamps, line rules, metadata and offset tags, cue
// validation, formatting, the round trip and the C entry.
#include <gtest/gtest.h>

#include <string>

#include "document_entry_reply.h"
#include "gcf/gcf_writer.h"
#include "lrc/lrc.h"
#include "lrc/lrc_rules.h"
#include "structured/json_reader.h"
#include "structured/json_writer.h"
#include "zarn/tagsmith_lyrics.h"

namespace {

using tagsmith::structured::compactJson;
using tagsmith::structured::JsonReader;
using tagsmith::structured::Value;
namespace lrc = tagsmith::lrc;

// Joins count copies of piece; zero copies give an empty string. The limit tests use it to build a
// document exactly at a limit and another one step past it.
std::string repeat(const std::string& piece, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) out += piece;
    return out;
}

// The "cues" of a parse as "time=text" pairs, or the error.
std::string parsedCues(const std::string& text) {
    auto parsed = lrc::parse(text);
    // The prefix keeps a refusal from looking like a cue list, and a failed comparison then shows
    // the parser's reason.
    if (!parsed) return "error: " + parsed.error();
    std::string out;
    for (const Value& cue : (*parsed)["cues"]) {
        if (!out.empty()) out += ' ';
        // Times are read as 64-bit unsigned numbers, so the largest one, 4294967295, prints in
        // full. The text is added unchanged, which is how "1000= x" proves that a leading space
        // was kept.
        out += std::to_string(cue["time"].get<uint64_t>()) + "=" + cue["text"].get<std::string>();
    }
    return out;
}

// The fraction is read by position: .5 is 500 ms, .05 is 50 and .005 is 5, so 1:02.5 gives 60000 +
// 2000 + 500 = 62500. Seconds need two digits and stay below 60, a fraction has one to three
// digits, and signs and spaces are refused. The top is the 32-bit limit: 71582 * 60000 + 47295 =
// 4294967295, and one millisecond more is no timestamp.
TEST(LrcTimestamp, ReadsOnlyTheStrictForm) {
    const struct {
        const char* text;
        // Wider than the 32-bit result so that both the -1 marker and 4294967295 fit.
        long long ms;  // -1: not a timestamp
    } cases[] = {
        {"00:01.00", 1000},       {"00:02", 2000},          {"1:02.5", 62500},       {"123:45.678", 7425678},
        {"00:00.05", 50},         {"00:00.005", 5},         {"71582:47.295", 4294967295LL},
        {"71582:47.296", -1},     {"12345678:00", -1},
        {"123456789:00", -1},     {":01.00", -1},           {"00:60.00", -1},        {"00:01.", -1},
        {"01:02:03.00", -1},      {"00:1.00", -1},          {"00:01.0000", -1},      {"00:01:00", -1},
        {"-1:00.00", -1},         {"00: 1.00", -1},         {"0a:01", -1},           {"00:01.a", -1},
        {"00:001", -1},           {"ti:x", -1},             {"", -1},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        auto time = lrc::parse_timestamp(row.text);
        if (row.ms < 0) {
            // The streamed *time is evaluated only if the check fails, which is just when a value
            // is there to read.
            EXPECT_FALSE(time.has_value()) << *time;
        } else {
            // ASSERT leaves the test here when there is no value, so the next line never reads an
            // empty result.
            ASSERT_TRUE(time.has_value());
            EXPECT_EQ(*time, static_cast<uint32_t>(row.ms));
        }
    }
}

// A line with several stamps gives one cue per stamp, each with the whole text, and the cues come
// out by time; cues of equal time stay in line order. Byte order marks are dropped only at the
// start of the document, even two in a row, and a later one stays in the text. The literal after
// that later mark is split because the letter a would otherwise be read as part of the hex escape.
TEST(LrcParse, CollectsAndSortsCues) {
    const struct {
        const char* name;
        std::string text;
        const char* cues;
    } cases[] = {
        {"two lines", "[00:01.00]a\n[00:02]b", "1000=a 2000=b"},
        {"several stamps, sorted", "[00:12.00][00:05.00]chorus", "5000=chorus 12000=chorus"},
        {"equal times keep line order", "[00:01.00]x\n[00:01.00]y\n[00:01]z", "1000=x 1000=y 1000=z"},
        {"empty text", "[00:01.00]", "1000="},
        {"leading space kept", "[00:01.00] x", "1000= x"},
        {"CR LF line ends", "[00:01.00]a\r\n[00:02.00]b\r\n", "1000=a 2000=b"},
        {"byte order marks removed", "\xEF\xBB\xBF\xEF\xBB\xBF[00:01.00]a", "1000=a"},
        {"a later byte order mark is text", "[00:01.00]\xEF\xBB\xBF" "a", "1000=\xEF\xBB\xBF" "a"},
        {"blank and CR-only lines skipped", "\n\r\n[00:01.00]a\n\n", "1000=a"},
        {"bracket text after a timestamp", "[00:01.00][intro] x", "1000=[intro] x"},
        {"angle text that is not timing", "[00:01.00]I <3 you\n[00:02.00]a <b> c", "1000=I <3 you 2000=a <b> c"},
        {"maximum time", "[71582:47.295]x", "4294967295=x"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(parsedCues(row.text), row.cues);
    }
}

TEST(LrcParse, ReportsTheWholeResult) {
    // The third line names 12000 before 5000, so the cues have to be moved and reordered becomes
    // true. The tag splits at its first colon, which leaves "a:b" as the value of ti, and the
    // spaces around the artist stay.
    auto parsed = lrc::parse("[ar: Some Artist ]\n[ti:a:b]\n[00:12.00][00:05.00]chorus\n[offset:+250]\n");
    ASSERT_TRUE(parsed) << parsed.error();
    // Comparing the whole text also fixes the order of the members, which a member-by-member check
    // would miss.
    EXPECT_EQ(compactJson(*parsed),
              R"({"ok":true,"cues":[{"time":5000,"text":"chorus"},{"time":12000,"text":"chorus"}],)"
              R"("metadata":[{"key":"ar","value":" Some Artist "},{"key":"ti","value":"a:b"},)"
              R"({"key":"offset","value":"+250"}],"offsetMs":250,"offsetApplied":false,"reordered":true})");

    // The offset key is matched without regard to case. The cues are in order already, so
    // reordered stays false, and the first one keeps its 5000 although the offset is -40.
    auto ordered = lrc::parse("[00:05.00]a\n[00:12.00]b\n[OFFSET:-40]");
    ASSERT_TRUE(ordered) << ordered.error();
    EXPECT_EQ((*ordered)["reordered"], false);
    EXPECT_EQ((*ordered)["offsetMs"], -40);
    EXPECT_EQ((*ordered)["cues"][0]["time"], 5000) << "the offset is never applied";

    auto plain = lrc::parse("[00:01.00]a");
    ASSERT_TRUE(plain);
    // Null means that no offset tag was given, which is different from an offset of 0.
    EXPECT_TRUE((*plain)["offsetMs"].is_null());
}

TEST(LrcParse, RefusesBadDocuments) {
    const struct {
        const char* name;
        std::string text;
        const char* error;
    } cases[] = {
        {"empty", "", "LRC needs 1\u20134096 timed lines"},
        {"metadata only", "[ti:x]\n[ar:y]", "LRC needs 1\u20134096 timed lines"},
        {"plain line, empty lines counted", "[00:01.00]a\n\nhello", "LRC line 3: expected a timestamp or metadata tag"},
        {"unclosed first line", "[00:01.00", "LRC line 1: missing closing bracket"},
        {"unclosed after a timestamp", "[00:01.00][00:02", "LRC line 1: missing closing bracket"},
        {"hours field alone", "[01:02:03.00]", "Invalid LRC metadata key"},
        {"seconds 60 alone", "[00:60.00]", "Invalid LRC metadata key"},
        {"dot without digits alone", "[00:01.]", "Invalid LRC metadata key"},
        {"seconds 60 with text", "[00:01.00]a\n[00:60.00]x", "LRC line 2: expected a timestamp or metadata tag"},
        {"time beyond 32 bits", "[71582:47.296]x", "LRC line 1: expected a timestamp or metadata tag"},
        {"tag before a timestamp", "[xx][00:01.00]", "Invalid LRC metadata key"},
        {"tag before a timestamp with text", "[xx][00:01.00]a", "LRC line 1: expected a timestamp or metadata tag"},
        {"indented line", " [00:01.00]a", "LRC line 1: expected a timestamp or metadata tag"},
        {"tag without colon", "[00:01.00]a\n[title]", "Invalid LRC metadata"},
        {"empty brackets", "[]", "Invalid LRC metadata"},
        {"digit key", "[12:ab]", "Invalid LRC metadata key"},
        {"bracket in value", "[ti:a]b]", "LRC metadata cannot contain brackets"},
        {"empty key", "[:x]", "Invalid LRC metadata key"},
        {"key with a space", "[my key:x]", "Invalid LRC metadata key"},
        {"empty offset", "[offset:]", "LRC offset must be a signed 32-bit millisecond integer"},
        {"sign only", "[offset:+]", "LRC offset must be a signed 32-bit millisecond integer"},
        {"offset beyond 32 bits", "[offset:2147483648]", "LRC offset must be a signed 32-bit millisecond integer"},
        {"fractional offset", "[offset:1.5]", "LRC offset must be a signed 32-bit millisecond integer"},
        {"two offsets", "[00:01.00]a\n[offset:1]\n[Offset:2]", "Multiple LRC offsets require explicit resolution"},
        {"carriage return inside a line", "[00:01.00]a\rb", "LRC text exceeds limits or contains an embedded line break/NUL"},
        {"NUL anywhere", std::string("[00:01.00]a\n\0", 13), "LRC exceeds 256 KiB or contains NUL"},
        {"over 256 KiB", "[00:01.00]" + std::string(262144, 'a'), "LRC exceeds 256 KiB or contains NUL"},
        {"word timing", "[00:01.00]say <00:01.50>hi", "Enhanced word-timed LRC requires a separate reviewed conversion"},
        {"text opens with a timestamp after a tag", "[00:01.00][ti:x][00:02.00]y", ""},
        {"line error before cue errors", "[00:01.00]<00:01.00>a\nplain", "LRC line 2: expected a timestamp or metadata tag"},
        {"shared text counted per cue", "[00:01.00][00:02.00]" + std::string(40000, 'a'), "LRC exceeds 65536 lyric text bytes"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto parsed = lrc::parse(row.text);
        // An empty error marks a row that must parse. A timestamp behind a tag inside the text is
        // only text, because the text itself does not begin with a timestamp.
        if (*row.error == '\0') {
            EXPECT_TRUE(parsed) << parsed.error();
            continue;
        }
        // Stops on a document that parsed against expectation, since there would be no error to
        // compare below; the message shows what was read.
        ASSERT_FALSE(parsed) << compactJson(*parsed);
        EXPECT_EQ(parsed.error(), row.error);
    }
}

// Each limit is tried at its last allowed count and one past it. The documents stay small, for
// example 4096 stamps of 7 bytes are 28672 bytes, so the 256 KiB limit cannot answer in place of
// the one under test.
TEST(LrcParse, HoldsItsCountLimits) {
    const std::string stamps4096 = repeat("[00:01]", 4096);
    EXPECT_EQ(lrc::parse(stamps4096 + "x")->at("cues").size(), 4096u);
    // 4097 stamps on one line get their own message, while 4097 lines of one stamp each get the
    // one about timed lines.
    EXPECT_EQ(lrc::parse(stamps4096 + "[00:01]x").error(), "Too many timestamps on one LRC line");
    EXPECT_EQ(lrc::parse(repeat("[00:01]x\n", 4096))->at("cues").size(), 4096u);
    EXPECT_EQ(lrc::parse(repeat("[00:01]x\n", 4097)).error(), "At most 4096 LRC timed lines are supported");
    EXPECT_EQ(lrc::parse(repeat("[k:v]\n", 128) + "[00:01]x")->at("metadata").size(), 128u);
    EXPECT_EQ(lrc::parse(repeat("[k:v]\n", 129) + "[00:01]x").error(), "At most 128 LRC metadata tags are supported");
    // One byte above 65536 in a single cue is refused as too long a text, not with the message for
    // the sum over the cues.
    EXPECT_EQ(lrc::parse("[00:01]" + std::string(65537, 'a')).error(),
              "LRC text exceeds limits or contains an embedded line break/NUL");
}

// A request that cannot be read marks the test as failed and yields a null value, so the caller
// goes on without reading an empty result.
Value json(const std::string& text) {
    auto value = JsonReader::read(text);
    EXPECT_TRUE(value) << value.error();
    return value ? *value : Value();
}

// Stamps are written with at least two digits of minutes and always three of milliseconds: 61005
// becomes 01:01.005 and 6000000 becomes 100:00.000. Formatting is stricter than parsing, as it
// refuses cues out of order instead of sorting them. A time must be an integer in kind as well as
// in value, so 1e3 is refused although it equals 1000. Cues are checked before metadata, so with
// both wrong the cue error is reported.
TEST(LrcFormat, WritesTagsThenCues) {
    const struct {
        const char* name;
        const char* request;
        const char* result;  // the text, or the error
    } cases[] = {
        {"tag and cue", R"({"cues":[{"time":61005,"text":"hi"}],"metadata":[{"key":"ti","value":"Song"}]})",
         "[ti:Song]\n[01:01.005]hi\n"},
        {"minutes beyond 99 and maximum time",
         R"({"cues":[{"time":6000000,"text":"a"},{"time":4294967295,"text":"b"}],"metadata":[]})",
         "[100:00.000]a\n[71582:47.295]b\n"},
        {"equal times", R"({"cues":[{"text":"a","time":0},{"time":0,"text":"b"}],"metadata":[]})",
         "[00:00.000]a\n[00:00.000]b\n"},
        {"offset tag written as given", R"({"cues":[{"time":1,"text":""}],"metadata":[{"key":"Offset","value":"+007"}]})",
         "[Offset:+007]\n[00:00.001]\n"},
        {"bracket text that is no timestamp", R"({"cues":[{"time":1,"text":"[intro] x"}],"metadata":[]})",
         "[00:00.001][intro] x\n"},
        {"no cues", R"({"cues":[],"metadata":[]})", "LRC needs 1\u20134096 timed lines"},
        {"cues not a list", R"({"cues":{},"metadata":[]})", "LRC cues must be an array"},
        {"cues missing", R"({"action":"format","metadata":[]})", "LRC cues must be an array"},
        {"metadata missing", R"({"cues":[{"time":1,"text":"a"}]})", "LRC metadata must be an array"},
        {"out of order", R"({"cues":[{"time":1500,"text":"a"},{"time":1000,"text":"b"}],"metadata":[]})",
         "LRC cues must be chronological"},
        {"fractional time", R"({"cues":[{"time":1.5,"text":"a"}],"metadata":[]})",
         "LRC time must be an unsigned 32-bit millisecond integer"},
        {"negative time", R"({"cues":[{"time":-1,"text":"a"}],"metadata":[]})",
         "LRC time must be an unsigned 32-bit millisecond integer"},
        {"time beyond 32 bits", R"({"cues":[{"time":4294967296,"text":"a"}],"metadata":[]})",
         "LRC time must be an unsigned 32-bit millisecond integer"},
        {"exponent time", R"({"cues":[{"time":1e3,"text":"a"}],"metadata":[]})",
         "LRC time must be an unsigned 32-bit millisecond integer"},
        {"third member", R"({"cues":[{"time":1,"text":"a","x":1}],"metadata":[]})", "LRC cue requires only time and text"},
        {"text not a string", R"({"cues":[{"time":1,"text":5}],"metadata":[]})", "LRC cue text must be a string"},
        {"text with a line feed", R"({"cues":[{"time":1,"text":"a\nb"}],"metadata":[]})",
         "LRC text exceeds limits or contains an embedded line break/NUL"},
        {"text opens with a timestamp", R"({"cues":[{"time":1,"text":"[00:05.00]x"}],"metadata":[]})",
         "LRC line text cannot begin with another timestamp; use a reviewed alternative"},
        {"word timing", R"({"cues":[{"time":1,"text":"a <1:00> b"}],"metadata":[]})",
         "Enhanced word-timed LRC requires a separate reviewed conversion"},
        {"cue error before a metadata error", R"({"cues":[{"time":1,"text":5}],"metadata":{}})",
         "LRC cue text must be a string"},
        {"entry with a third member", R"({"cues":[{"time":1,"text":"a"}],"metadata":[{"key":"a","value":"b","c":1}]})",
         "LRC metadata requires only key and value"},
        {"key not a string", R"({"cues":[{"time":1,"text":"a"}],"metadata":[{"key":1,"value":"b"}]})",
         "LRC key must be a string"},
        {"value not a string", R"({"cues":[{"time":1,"text":"a"}],"metadata":[{"key":"a","value":null}]})",
         "LRC value must be a string"},
        {"two offsets", R"({"cues":[{"time":1,"text":"a"}],"metadata":[{"key":"offset","value":"1"},{"key":"OFFSET","value":"2"}]})",
         "Multiple LRC offsets require explicit resolution"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto text = lrc::format(json(row.request));
        // One column serves both outcomes. They cannot be confused, because a formatted text ends
        // with a line feed and none of the error messages does.
        EXPECT_EQ(text ? *text : text.error(), row.result);
    }
}

TEST(LrcFormat, HoldsItsSizeLimits) {
    Value tags = Value::array();
    for (int i = 0; i < 129; ++i) tags.push_back(Value::object({{"key", "k"}, {"value", "v"}}));
    Value request = Value::object({{"cues", json(R"([{"time":1,"text":"a"}])")}, {"metadata", tags}});
    EXPECT_EQ(lrc::format(request).error(), "At most 128 LRC metadata tags are supported");

    // 4096 cues of 16 bytes with the longest stamps and 128 tags of the longest keys and values pass 256 KiB.
    Value cues = Value::array();
    // A stamp of 14 bytes, 16 of text and a line feed make 31 bytes, so 4096 cues take 126976. The
    // lyric text adds up to exactly 65536, the most allowed, so that limit does not answer first.
    for (int i = 0; i < 4096; ++i) cues.push_back(Value::object({{"time", 4294967295u}, {"text", std::string(16, 'a')}}));
    // Goes from 129 tags back to the 128 allowed; otherwise the tag count would be refused before
    // the size.
    tags.erase(tags.size() - 1);
    // Each tag line takes 64 + 1024 bytes plus two brackets, a colon and a line feed, 1092 in all.
    // 128 of them are 139776, and with the cues that makes 266752, above the 262144 of 256 KiB.
    for (Value& tag : tags) tag = Value::object({{"key", std::string(64, 'k')}, {"value", std::string(1024, 'v')}});
    EXPECT_EQ(lrc::format(Value::object({{"cues", cues}, {"metadata", tags}})).error(), "Formatted LRC exceeds 256 KiB");

    Value shared = Value::array();
    // Each text is below 65536 by itself; only the sum, 90000, passes the limit. The times 0, 1
    // and 2 keep the cues in order.
    for (int i = 0; i < 3; ++i) shared.push_back(Value::object({{"time", i}, {"text", std::string(30000, 'a')}}));
    EXPECT_EQ(lrc::format(Value::object({{"cues", shared}, {"metadata", Value::array()}})).error(),
              "LRC exceeds 65536 lyric text bytes");
}

TEST(LrcFormat, ParsingTheTextGivesTheSameRecords) {
    // The cues are the ones a round trip could spoil: an empty text, a leading space, two equal
    // times, an angle bracket and a bracketed word. Members are written in the order the parser
    // gives them, since the results are compared as text.
    const char* request =
        R"({"cues":[{"time":0,"text":""},{"time":999,"text":" lead"},{"time":999,"text":"b <3"},)"
        R"({"time":7425678,"text":"[note] x"}],"metadata":[{"key":"ar","value":" A "},{"key":"offset","value":"-5"}]})";
    Value original = json(request);
    auto text = lrc::format(original);
    ASSERT_TRUE(text) << text.error();
    auto parsed = lrc::parse(*text);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(compactJson((*parsed)["cues"]), compactJson(original["cues"]));
    EXPECT_EQ(compactJson((*parsed)["metadata"]), compactJson(original["metadata"]));
    EXPECT_EQ((*parsed)["offsetMs"], -5);

    // Formatting accepts an unclosed bracket at the start; its line cannot be read back.
    auto unclosed = lrc::format(json(R"({"cues":[{"time":1,"text":"a"},{"time":2,"text":"[open"}],"metadata":[]})"));
    ASSERT_TRUE(unclosed) << unclosed.error();
    EXPECT_EQ(lrc::parse(*unclosed).error(), "LRC line 2: missing closing bracket");
}

DocumentEntryReply process(const std::string& request) { return callDocumentEntry(tagsmith_lrc_process, request); }

// The action is matched exactly, capitals included, and the number of members has to fit it: two
// for parse, three for format. Only then are the members looked at, so a misspelt "txt" is
// reported as missing text and not as a wrong form. Refusals come back as a report with ok false,
// and a request in GCF gets the same kind of report as one in JSON.
TEST(LrcEntry, AnswersEachRequestOnce) {
    const struct {
        const char* name;
        std::string request;
        const char* report;
    } cases[] = {
        {"parse", R"({"action":"parse","text":"[00:01.00]a"})",
         R"({"ok":true,"cues":[{"time":1000,"text":"a"}],"metadata":[],"offsetMs":null,"offsetApplied":false,"reordered":false})"},
        {"format",
         R"({"action":"format","cues":[{"time":61005,"text":"hi"}],"metadata":[{"key":"ti","value":"Song"}]})",
         R"({"ok":true,"text":"[ti:Song]\n[01:01.005]hi\n"})"},
        {"format refusal", R"({"action":"format","cues":[],"metadata":[]})",
         R"({"ok":false,"error":"LRC needs 1–4096 timed lines"})"},
        {"GCF request", *tagsmith::gcf::GcfWriter::write(Value::parse(R"({"action":"parse","text":"[00:01]x"})")),
         R"({"ok":true,"cues":[{"time":1000,"text":"x"}],"metadata":[],"offsetMs":null,"offsetApplied":false,"reordered":false})"},
        {"third member on parse", R"({"action":"parse","text":"[00:01]a","x":1})",
         R"({"ok":false,"error":"Use only action/text for parse, or action/cues/metadata for format"})"},
        {"action in capitals", R"({"action":"Parse","text":"[00:01]a"})",
         R"({"ok":false,"error":"Use only action/text for parse, or action/cues/metadata for format"})"},
        {"other action", R"({"action":"export","text":"[00:01]a"})",
         R"({"ok":false,"error":"Use only action/text for parse, or action/cues/metadata for format"})"},
        {"no action", R"({"text":"[00:01]a","x":1})",
         R"({"ok":false,"error":"Use only action/text for parse, or action/cues/metadata for format"})"},
        {"action not text", R"({"action":1,"text":"[00:01]a"})",
         R"({"ok":false,"error":"Use only action/text for parse, or action/cues/metadata for format"})"},
        {"format with two members", R"({"action":"format","cues":[]})",
         R"({"ok":false,"error":"Use only action/text for parse, or action/cues/metadata for format"})"},
        {"text not a string", R"({"action":"parse","text":5})", R"({"ok":false,"error":"LRC text must be a string"})"},
        {"two members without text", R"({"action":"parse","txt":"x"})",
         R"({"ok":false,"error":"LRC text must be a string"})"},
        {"three members without metadata", R"({"action":"format","cues":[{"time":1,"text":"a"}],"meta":[]})",
         R"({"ok":false,"error":"LRC metadata must be an array"})"},
        {"array request", "[1]", R"({"ok":false,"error":"LRC request must be an object"})"},
        {"empty request", "", R"({"ok":false,"error":"EOF while parsing a value at line 1 column 0"})"},
        {"malformed JSON", "{\"action\":", R"({"ok":false,"error":"EOF while parsing a value at line 1 column 10"})"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(process(row.request).report, row.report);
    }
}

TEST(LrcEntry, RefusesBadSpans) {
    DocumentEntryReply reply;
    // A null request still gets an answer: one call with a report that names the span.
    tagsmith_lrc_process(nullptr, 0, recordDocumentReply, &reply);
    EXPECT_EQ(reply.calls, 1);
    EXPECT_EQ(reply.report, R"({"ok":false,"error":"Invalid LRC request span"})");

    // One byte more than 2 MiB, which is 2097152. The content is only spaces, so a decoder would
    // complain of missing JSON; the span message shows that the length is checked first.
    const std::string tooLong(2097153, ' ');
    EXPECT_EQ(process(tooLong).report, R"({"ok":false,"error":"Invalid LRC request span"})");

    // Exactly at the limit the request is decoded: white space around a valid request.
    std::string atLimit = R"({"action":"parse","text":"[00:01]a"})";
    // Pads the request with trailing spaces, which JSON allows after a value, so the length
    // changes and the meaning does not.
    atLimit.resize(2097152, ' ');
    EXPECT_EQ(Value::parse(process(atLimit).report)["ok"], true);

    DocumentEntryReply none;
    // Without a callback there is nowhere to send a report; the request itself is valid, so only
    // the null callback can keep the count at zero.
    tagsmith_lrc_process(reinterpret_cast<const uint8_t*>(atLimit.data()), atLimit.size(), nullptr, &none);
    EXPECT_EQ(none.calls, 0);
}

}  // namespace
