// ID3v1 tails: recognising and decoding them, genre texts, and the plans
// that keep, drop or rewrite a tail, through the C entry.
#include <gtest/gtest.h>

#include <string>

#include "id3v1/genre_names.h"
#include "id3v1/tail_reader.h"
#include "structured/json_reader.h"
#include "structured/json_writer.h"
#include "zarn/tagsmith_id3.h"

namespace {

using tagsmith::Bytes;
using tagsmith::structured::compactJson;
using tagsmith::structured::Value;

// A tail with the given fields written at their offsets (Latin-1 bytes as given).
Bytes tail(const std::string& title, const std::string& year = "", const std::string& comment = "", int track = -1,
           int genre = 255) {
    // Fields sit at fixed offsets: title 3, artist 33, album 63, year 93, comment 97, track 126
    // and genre 127. The copies don't check lengths, so a caller must keep to the field widths.
    Bytes bytes(128, 0);
    bytes[0] = 'T';
    bytes[1] = 'A';
    bytes[2] = 'G';
    std::copy(title.begin(), title.end(), bytes.begin() + 3);
    std::copy(year.begin(), year.end(), bytes.begin() + 93);
    std::copy(comment.begin(), comment.end(), bytes.begin() + 97);
    // The default of -1 leaves byte 126 alone, so a 30-byte comment keeps its last character. A
    // track of 0 does write the byte.
    if (track >= 0) bytes[126] = static_cast<uint8_t>(track);
    bytes[127] = static_cast<uint8_t>(genre);
    return bytes;
}

struct Reply {
    int calls = 0;
    std::string report;
    Bytes output;
};

// Counts the calls as well as keeping the data, so a test can tell a missing reply from a repeated
// one.
void capture(const char* report, size_t reportLength, const uint8_t* output, size_t outputLength, void* context) {
    auto* reply = static_cast<Reply*>(context);
    ++reply->calls;
    reply->report.assign(report, reportLength);
    reply->output.assign(output, output + outputLength);
}

// A null plan asks for a report on the tail, while a plan asks for a decision about it. An empty
// tail is passed as a null pointer with length 0.
Reply process(const Bytes& tailBytes, const std::string* plan) {
    Reply reply;
    tagsmith_id3v1_process(tailBytes.empty() ? nullptr : tailBytes.data(), tailBytes.size(),
                           plan ? reinterpret_cast<const uint8_t*>(plan->data()) : nullptr, plan ? plan->size() : 0,
                           capture, &reply);
    EXPECT_EQ(reply.calls, 1);
    return reply;
}

// Returns a null value if the report doesn't parse, after recording the failure, so the caller's
// lookups fail as ordinary expectations.
Value reportOf(const Reply& reply) {
    auto value = tagsmith::structured::JsonReader::read(reply.report);
    EXPECT_TRUE(value.ok()) << reply.report;
    return value.ok() ? *value : Value();
}

// Serves both as the whole report for a buffer without a tail and as the target inside the report
// of a removal.
const char* kAbsent = "{\"ok\":true,\"present\":false,\"bytes\":0,\"fields\":{},\"warnings\":[]}";

TEST(Id3v1Tail, RecognisesAndDecodesTails) {
    // The marker must be upper-case TAG; the same bytes in lower case count as no tail.
    Bytes lowerCase = tail("x");
    lowerCase[0] = 't';
    lowerCase[1] = 'a';
    lowerCase[2] = 'g';
    Bytes short127 = tail("x");
    short127.pop_back();
    // The explicit length is needed because a plain literal would stop at the NUL. The ten bytes
    // are Hello, one NUL and junk.
    Bytes nulThenText = tail(std::string("Hello\0junk", 10));
    Bytes nulThenSpaces = tail(std::string("Hello\0   \0 ", 11));
    // Two leading spaces, Two, two spaces and 23 more make exactly 30 bytes, so the field has no
    // NUL and the end must be found by trimming.
    Bytes spaces = tail(std::string("  Two  ") + std::string(23, ' '));
    struct Case {
        const char* name;
        Bytes bytes;
        std::string report;
    } cases[] = {
        {"empty buffer", {}, kAbsent},
        {"127 bytes", short127, kAbsent},
        {"lower-case marker", lowerCase, kAbsent},
        {"version 1.1 with a track",
         tail("Title", "1999", "Comment", 7, 17),
         "{\"ok\":true,\"present\":true,\"version\":\"1.1\",\"encoding\":\"Latin-1\",\"bytes\":128,\"genreCode\":17,"
         "\"fields\":{\"title\":\"Title\",\"artist\":\"\",\"album\":\"\",\"year\":\"1999\",\"comment\":\"Comment\","
         "\"track\":\"7\",\"genre\":\"Rock\"},\"warnings\":[]}"},
        {"version 1.0 reads a 30-byte comment", tail("T", "", std::string(28, 'c') + "de"),
         "{\"ok\":true,\"present\":true,\"version\":\"1.0\",\"encoding\":\"Latin-1\",\"bytes\":128,\"genreCode\":255,"
         "\"fields\":{\"title\":\"T\",\"artist\":\"\",\"album\":\"\",\"year\":\"\",\"comment\":\"" + std::string(28, 'c') + "de\","
         "\"track\":\"\",\"genre\":\"\"},\"warnings\":[]}"},
        {"bytes after a NUL and odd codes",
         tail(std::string("Hello\0junk", 10), "19a5", "", 0, 200),
         "{\"ok\":true,\"present\":true,\"version\":\"1.0\",\"encoding\":\"Latin-1\",\"bytes\":128,\"genreCode\":200,"
         "\"fields\":{\"title\":\"Hello\",\"artist\":\"\",\"album\":\"\",\"year\":\"19a5\",\"comment\":\"\",\"track\":\"\","
         "\"genre\":\"\"},\"warnings\":[\"title: bytes after NUL are retained only by Preserve\",\"year: nonstandard year "
         "retained only by Preserve\",\"genre: unknown code 200; retained only by Preserve\"]}"},
        {"Latin-1 and control-range bytes", tail("\x93\xe9"),
         "{\"ok\":true,\"present\":true,\"version\":\"1.0\",\"encoding\":\"Latin-1\",\"bytes\":128,\"genreCode\":255,"
         "\"fields\":{\"title\":\"\xc2\x93\xc3\xa9\",\"artist\":\"\",\"album\":\"\",\"year\":\"\",\"comment\":\"\",\"track\":\"\","
         "\"genre\":\"\"},\"warnings\":[\"title: control-range bytes may use a legacy code page; decoded as Latin-1\"]}"},
    };
    // Reports are compared as whole strings, so the order of the members counts too. In the
    // 30-byte comment row, 28 letters fill bytes 97 to 124 and "de" lands on 125 and 126; a
    // nonzero byte 125 means that 126 is text and not a track, hence version 1.0.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(process(row.bytes, nullptr).report, row.report);
    }
    // Padding after a NUL is no loss, and only trailing spaces are trimmed.
    Value quiet = reportOf(process(nulThenSpaces, nullptr));
    EXPECT_EQ(quiet["fields"]["title"], "Hello");
    EXPECT_TRUE(quiet["warnings"].empty());
    EXPECT_EQ(reportOf(process(spaces, nullptr))["fields"]["title"], "  Two");
    // Text after the NUL would be lost by a rewrite, so it earns a warning, unlike the spaces and
    // NULs above.
    EXPECT_EQ(reportOf(process(nulThenText, nullptr))["warnings"].size(), 1u);
}

TEST(Id3v1Tail, ResolvesGenreTexts) {
    // Names match without regard to case, and numbers may have a plus sign, leading zeros or
    // enclosing parentheses. Parentheses work for numbers but not names: (17) gives 17 and (Rock)
    // gives none. The highest code is 191, and blank text gives 255. The apostrophes in Rock ’n’
    // Roll must be the curly ones.
    struct Case {
        const char* text;
        int code;  // -1: none
    } cases[] = {
        {"", 255},      {"rock", 17},  {"ROCK", 17},         {"17", 17},   {"+17", 17},     {"017", 17},
        {"(17)", 17},   {"191", 191},  {"192", -1},          {"(17", -1},  {"(Rock)", -1},  {"-1", -1},
        {"+", -1},      {"256", -1},   {"hip-hop", 7},       {"Rock \u2019n\u2019 Roll", 78}, {"Rock 'n' Roll", -1},
        {"Psybient", 191}, {"Synthpop", 147}, {"()", -1},   {"r\xc3\xb6" "ck", -1},
    };
    for (const auto& row : cases) {
        auto code = tagsmith::id3v1::genreCode(row.text);
        // The code is widened to int so that it can be compared with -1 and printed as a number if
        // the test fails.
        EXPECT_EQ(code ? int(*code) : -1, row.code) << row.text;
    }
    // A name's position in the table is its code, so one misplaced entry would shift those after
    // it.
    EXPECT_EQ(tagsmith::id3v1::GENRE_NAMES[79], "Hard Rock");
}

TEST(Id3v1Entry, RefusesBadBuffersThroughTheReply) {
    Bytes tooLong(129, 0);
    EXPECT_EQ(process(tooLong, nullptr).report, "{\"ok\":false,\"error\":\"Invalid ID3v1 buffer\"}");
    // The limit is 524288 bytes, and this plan is one byte over.
    std::string hugePlan(524289, ' ');
    EXPECT_EQ(process({}, &hugePlan).report, "{\"ok\":false,\"error\":\"Invalid ID3v1 buffer\"}");
    // Two braces and 524286 spaces make exactly 524288 bytes, which is accepted. The spaces mean
    // nothing to JSON, so this is an empty plan, and an empty plan preserves.
    std::string atLimit = "{}" + std::string(524286, ' ');
    EXPECT_EQ(reportOf(process({}, &atLimit))["action"], "preserve");

    Reply reply;
    // A null pointer with a nonzero length is refused, with a reply and no attempt to read.
    tagsmith_id3v1_process(nullptr, 5, nullptr, 0, capture, &reply);
    EXPECT_EQ(reply.report, "{\"ok\":false,\"error\":\"Invalid ID3v1 buffer\"}");
    const uint8_t planByte = '{';
    // This call and the next pair a pointer with a length that doesn't match it. The test asks
    // just that each one answers, which brings the count to three.
    tagsmith_id3v1_process(nullptr, 0, &planByte, 0, capture, &reply);
    tagsmith_id3v1_process(nullptr, 0, nullptr, 1, capture, &reply);
    EXPECT_EQ(reply.calls, 3);
    // The tail is too long as well, yet the count stays at three because there is no callback to
    // hear of it.
    tagsmith_id3v1_process(tooLong.data(), tooLong.size(), &planByte, 1, nullptr, &reply);  // no callback: nothing
    EXPECT_EQ(reply.calls, 3);

    std::string array = "[1]";
    EXPECT_EQ(process({}, &array).report, "{\"ok\":false,\"error\":\"ID3v1 plan must be an object\"}");
    // The parser's own message, position included, is passed on unchanged.
    std::string broken = "{";
    EXPECT_EQ(process({}, &broken).report, "{\"ok\":false,\"error\":\"EOF while parsing an object at line 1 column 1\"}");
}

TEST(Id3v1Plan, PreservesAndRemoves) {
    const Bytes present = tail("Song", "2001", "", 3, 17);
    // A version without an action is accepted and still means preserve, although
    // RefusesMalformedPlans shows that an explicit remove may not carry one.
    std::string empty = "{}", onlyVersion = "{\"version\":\"1.0\"}", remove = "{\"action\":\"remove\"}";
    std::string gcfRemove = "GCF profile=generic\naction=remove\n";

    Reply kept = process(present, &empty);
    Value report = reportOf(kept);
    EXPECT_EQ(report["action"], "preserve");
    // Preserve changes nothing, so the report describes the same tail before and after.
    EXPECT_EQ(report["target"], report["original"]);
    EXPECT_EQ(report["removedBytes"], 0);
    EXPECT_EQ(kept.output, present);
    EXPECT_TRUE(process({}, &empty).output.empty());
    EXPECT_EQ(reportOf(process(present, &onlyVersion))["action"], "preserve");

    // The same removal is written once as JSON and once as GCF text, and both must give the same
    // report.
    for (std::string* plan : {&remove, &gcfRemove}) {
        Reply removed = process(present, plan);
        // The expected report takes its original from the preserve reply above and its target from
        // kAbsent.
        EXPECT_EQ(removed.report,
                  "{\"ok\":true,\"ready\":true,\"action\":\"remove\",\"original\":" + compactJson(report["original"]) +
                      ",\"target\":" + kAbsent + ",\"removedBytes\":128,\"unresolved\":0,\"changes\":[]}");
        EXPECT_TRUE(removed.output.empty());
    }
    // Removing a tail that isn't there succeeds and reports zero bytes.
    EXPECT_EQ(reportOf(process({}, &remove))["removedBytes"], 0);
}

// A sync plan with the seven fields; extra members are spliced in.
std::string syncPlan(const std::string& fields, const std::string& extra = "") {
    // The extra text goes straight after the action, so it must bring its own leading comma, as in
    // ,"version":"1.0".
    return "{\"action\":\"sync\"" + extra + ",\"fields\":{" + fields + "}}";
}

// Seven values that sync without any issue. Tests append a second member of the same name to
// change one of them, and the later member wins, so each case differs from a good plan in a single
// respect.
const std::string kFields =
    "\"title\":\"Song\",\"artist\":\"Singer\",\"album\":\"Album\",\"year\":\"1999\",\"track\":\"4\",\"genre\":\"Rock\","
    "\"comment\":\"Hi\"";

TEST(Id3v1Plan, RefusesMalformedPlans) {
    // Each row spoils one part of the plan, so its message points to that part. In the six-field
    // row the override for comment does not make up for the missing field.
    struct Case {
        const char* name;
        std::string plan;
        const char* error;
    } cases[] = {
        {"unknown key", "{\"mode\":1}", "Unknown ID3v1 request key: mode"},
        {"action not a string", "{\"action\":1}", "Action must be a string"},
        {"unknown action", "{\"action\":\"keep\"}", "ID3v1 action must be preserve, sync or remove"},
        {"remove with version", "{\"action\":\"remove\",\"version\":\"1.1\"}", "Preserve/remove accepts only its action"},
        {"version not a string", syncPlan(kFields, ",\"version\":1"), "Version must be a string"},
        {"unknown version", syncPlan(kFields, ",\"version\":\"2.0\""), "ID3v1 version must be 1.0 or 1.1"},
        {"no fields", "{\"action\":\"sync\"}", "Sync requires fields"},
        {"fields not an object", "{\"action\":\"sync\",\"fields\":[]}", "fields must be an object"},
        {"overrides not an object", syncPlan(kFields, ",\"overrides\":1"), "overrides must be an object"},
        {"unknown field", syncPlan(kFields + ",\"lyrics\":\"x\""), "Unknown ID3v1 field"},
        {"unknown override field", syncPlan(kFields, ",\"overrides\":{\"disc\":\"1\"}"), "Unknown ID3v1 field"},
        {"six fields even with an override",
         syncPlan("\"title\":\"Song\",\"artist\":\"Singer\",\"album\":\"Album\",\"year\":\"1999\",\"track\":\"4\",\"genre\":\"Rock\"",
                  ",\"overrides\":{\"comment\":\"x\"}"),
         "Sync requires all seven fields; omitted values must not silently clear trailers"},
        {"list element not a string", syncPlan(kFields + ",\"title\":[\"a\",1]"), "Field lists must contain strings"},
        {"field of another kind", syncPlan(kFields + ",\"title\":5"), "Fields must be strings or lists of at most 64 strings"},
        {"value with NUL", syncPlan(kFields + ",\"title\":\"a\\u0000b\""),
         "ID3v1 source values exceed review bounds or contain NUL"},
        {"override not a string", syncPlan(kFields, ",\"overrides\":{\"title\":1}"), "Overrides must be strings"},
        {"override with NUL", syncPlan(kFields, ",\"overrides\":{\"title\":\"\\u0000\"}"), "Invalid override value"},
        {"resolution not a list", syncPlan(kFields, ",\"resolutions\":{\"title\":\"first\"}"),
         "Resolution must be an array of choices"},
        {"choice not a string", syncPlan(kFields, ",\"resolutions\":{\"title\":[1]}"), "Resolution choices must be strings"},
        {"repeated choice", syncPlan(kFields, ",\"resolutions\":{\"title\":[\"first\",\"first\"]}"),
         "Unknown or duplicate ID3v1 resolution"},
        {"unknown choice", syncPlan(kFields, ",\"resolutions\":{\"title\":[\"all\"]}"), "Unknown or duplicate ID3v1 resolution"},
        {"choice for another field", syncPlan(kFields, ",\"resolutions\":{\"year\":[\"truncate\"]}"),
         "Resolution does not apply to this field"},
    };
    // Lists longer than 64 values are refused, too.
    std::string many = "[";
    // Produces 65 elements, one more than a list may have; the first goes in without a comma.
    for (int i = 0; i < 65; ++i) many += std::string(i ? "," : "") + "\"v\"";
    many += "]";
    std::string tooMany = syncPlan(kFields + ",\"artist\":" + many);
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Every plan here runs against no tail at all, since a malformed plan is refused whatever
        // the file holds.
        EXPECT_EQ(process({}, &row.plan).report, std::string("{\"ok\":false,\"error\":\"") + row.error + "\"}");
    }
    EXPECT_EQ(reportOf(process({}, &tooMany))["error"], "Fields must be strings or lists of at most 64 strings");
}

// The issue reasons of one field (empty when it has none) and the tail bytes.
struct Synced {
    Value report;
    Bytes tail;
};

// Applies a sync plan made of kFields with the given members on top. Without a current tail it
// shows a tail being created.
Synced sync(const std::string& fieldsJson, const std::string& extra = "", const Bytes& current = {}) {
    std::string plan = syncPlan(kFields + "," + fieldsJson, extra);
    Reply reply = process(current, &plan);
    return {reportOf(reply), reply.output};
}

Value reasonsOf(const Value& report, const std::string& field) {
    for (const auto& issue : report["issues"]) {
        if (issue["field"] == field) return issue["reasons"];
    }
    // An empty array, not null, so that a field without issues compares equal to an empty list of
    // expected reasons.
    return Value::array();
}

TEST(Id3v1Plan, SyncWritesTheTailByteForByte) {
    // The old title is there to show that sync builds a fresh tail: none of it may remain in the
    // expected bytes.
    Synced synced = sync("\"title\":\"S\u00e9ance\"", "", tail("Old"));
    ASSERT_EQ(synced.report["ready"], true) << compactJson(synced.report);
    Bytes expected(128, 0);
    // Each pair is a text and its offset in the tail. The split after \xe9 is needed because the a
    // that follows is itself a hex digit and would be taken into the escape.
    const std::string parts[][2] = {{"TAG", "0"}, {"S\xe9" "ance", "3"}, {"Singer", "33"}, {"Album", "63"}, {"1999", "93"}, {"Hi", "97"}};
    for (const auto& part : parts) std::copy(part[0].begin(), part[0].end(), expected.begin() + std::stoi(part[1]));
    // Byte 125 stays zero, which is what marks byte 126 as a track number in version 1.1.
    expected[126] = 4;
    expected[127] = 17;
    EXPECT_EQ(synced.tail, expected);
    EXPECT_EQ(synced.report["requestedVersion"], "1.1");
    EXPECT_EQ(synced.report["removedBytes"], 128);
    // The target is the new tail as read back, so the single Latin-1 byte is UTF-8 again in the
    // report.
    EXPECT_EQ(synced.report["target"]["fields"]["title"], "S\u00e9ance");
    EXPECT_EQ(synced.report["unresolved"], 0);
    // The first change is the title. It keeps the source as a list even for one value, and null
    // shows that no override was given.
    EXPECT_EQ(compactJson(synced.report["changes"][0]),
              "{\"field\":\"title\",\"source\":[\"S\u00e9ance\"],\"override\":null,\"choices\":[]}");

    // Version 1.1 with a blank track reads back as 1.0: the same bytes.
    Synced blankTrack = sync("\"track\":\"\"");
    // A zero track byte can't be told from padding, so the version asked for isn't visible in the
    // result.
    EXPECT_EQ(blankTrack.tail[126], 0);
    EXPECT_EQ(blankTrack.report["target"]["version"], "1.0");

    // Version 1.0 lets the comment use all 30 bytes.
    Synced v10 = sync("\"track\":\"\",\"comment\":\"" + std::string(30, 'c') + "\"", ",\"version\":\"1.0\"");
    ASSERT_EQ(v10.report["ready"], true);
    // The comment starts at 97, so its thirtieth character lands on 97 + 29 = 126, the byte that
    // holds the track in version 1.1. That is why the plan leaves the track blank.
    EXPECT_EQ(v10.tail[126], 'c');
}

TEST(Id3v1Plan, SyncReportsWhatTheTailCannotHold) {
    // Rows come in pairs where a choice exists: first the value that doesn't fit, then the same
    // value with the resolution that settles it. Some choices don't help: Year Only can't split
    // 2019/05 at the slash, and Truncate leaves a trailing space unresolved. A track of 007 is
    // plain 7 and passes.
    struct Case {
        const char* name;
        std::string fields;
        std::string extra;
        const char* field;
        std::vector<std::string> reasons;  // empty: the field is written
    } cases[] = {
        {"two values", "\"artist\":[\"A\",\"B\"]", "", "artist", {"Multiple values require First Value or an explicit replacement"}},
        {"two values, first chosen", "\"artist\":[\"A\",\"B\"]", ",\"resolutions\":{\"artist\":[\"first\"]}", "artist", {}},
        {"two values and an override", "\"artist\":[\"A\",\"B\"]", ",\"overrides\":{\"artist\":\"C\"}", "artist", {}},
        {"date", "\"year\":\"2019-05-01\"", "", "year", {"Only a four-digit year fits; choose Year Only or an explicit replacement"}},
        {"date, year only", "\"year\":\"2019-05-01\"", ",\"resolutions\":{\"year\":[\"year\"]}", "year", {}},
        {"year with a slash", "\"year\":\"2019/05\"", ",\"resolutions\":{\"year\":[\"year\"]}", "year",
         {"Only a four-digit year fits; choose Year Only or an explicit replacement"}},
        {"track of a total", "\"track\":\"3/12\"", "", "track",
         {"Track must be blank or 1\u2013" "255 in v1.1; choose Number Only or an explicit replacement"}},
        {"track of a total, number only", "\"track\":\"3/12\"", ",\"resolutions\":{\"track\":[\"track\"]}", "track", {}},
        {"track 0", "\"track\":\"0\"", "", "track", {"Track must be blank or 1\u2013" "255 in v1.1; choose Number Only or an explicit replacement"}},
        {"track 256", "\"track\":\"256\"", "", "track", {"Track must be blank or 1\u2013" "255 in v1.1; choose Number Only or an explicit replacement"}},
        {"track 007", "\"track\":\"007\"", "", "track", {}},
        {"track in 1.0", "\"track\":\"5\"", ",\"version\":\"1.0\"", "track",
         {"Track must be blank or 1\u2013" "255 in v1.1; choose Number Only or an explicit replacement"}},
        {"genre pair", "\"genre\":\"Rock/Pop\"", "", "genre", {"Genre needs one recognized name/code (0\u2013" "191), or an explicit blank replacement"}},
        {"genre code in parentheses", "\"genre\":\"(17)\"", "", "genre", {}},
        {"31 characters", "\"title\":\"" + std::string(31, 't') + "\"", "", "title", {"Text exceeds 30 bytes; choose Truncate or an explicit replacement"}},
        {"31 characters truncated", "\"title\":\"" + std::string(31, 't') + "\"", ",\"resolutions\":{\"title\":[\"truncate\"]}", "title", {}},
        {"29-character comment in 1.1", "\"comment\":\"" + std::string(29, 'c') + "\"", "", "comment",
         {"Text exceeds 28 bytes; choose Truncate or an explicit replacement"}},
        {"trailing space even with truncate", "\"title\":\"Song \"", ",\"resolutions\":{\"title\":[\"truncate\"]}", "title",
         {"Trailing spaces are ambiguous with padding; supply an explicit replacement without trailing spaces"}},
        {"beyond Latin-1 and too long", "\"album\":\"" + std::string(40, 'a') + "\u20ac\"", "", "album",
         {"Latin-1 cannot represent this text; supply an explicit replacement or blank"}},
        {"several reasons on one field", "\"title\":[\"Song \",\"B\"]", "", "title",
         {"Multiple values require First Value or an explicit replacement",
          "Trailing spaces are ambiguous with padding; supply an explicit replacement without trailing spaces"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Synced synced = sync(row.fields, row.extra);
        Value reasons = reasonsOf(synced.report, row.field);
        // The whole list is compared, so a missing, extra or reordered reason fails. The long
        // album with a euro sign must give the Latin-1 reason alone, without one for its length.
        EXPECT_EQ(reasons, Value(row.reasons)) << compactJson(synced.report);
        EXPECT_EQ(synced.report["ready"], row.reasons.empty());
        // A sync is all or nothing: one unresolved field means no output, even though the other
        // six would fit.
        EXPECT_EQ(synced.tail.size(), row.reasons.empty() ? 128u : 0u);
        if (!row.reasons.empty()) {
            EXPECT_TRUE(synced.report["target"].is_null());
        }
    }
    // 29 letters and xyz make 32 characters; cutting to 30 keeps the x and drops yz.
    Synced truncated = sync("\"title\":\"" + std::string(29, 't') + "xyz\"", ",\"resolutions\":{\"title\":[\"truncate\"]}");
    EXPECT_EQ(truncated.report["target"]["fields"]["title"], std::string(29, 't') + "x");
    Synced first = sync("\"artist\":[\"A\",\"B\"]", ",\"resolutions\":{\"artist\":[\"first\"]}");
    EXPECT_EQ(first.report["target"]["fields"]["artist"], "A");
    Synced overridden = sync("\"artist\":[\"A\",\"B\"]", ",\"overrides\":{\"artist\":\"C\"}");
    // An override doesn't hide what it replaced: the report still lists both source values beside
    // it, and no choice is recorded.
    EXPECT_EQ(compactJson(overridden.report["changes"][1]),
              "{\"field\":\"artist\",\"source\":[\"A\",\"B\"],\"override\":\"C\",\"choices\":[]}");
}

// An empty override is the explicit blank: it settles every reason of its field.
TEST(Id3v1Plan, EmptyOverridesBlankFields) {
    // Each of these four values would raise an issue without its override: a date, a track that
    // isn't a number, an unknown genre and two titles.
    Synced blank = sync("\"year\":\"2019-05\",\"track\":\"x\",\"genre\":\"nope\",\"title\":[\"a\",\"b\"]",
                        ",\"overrides\":{\"year\":\"\",\"track\":\"\",\"genre\":\"\",\"title\":\"\"}");
    ASSERT_EQ(blank.report["ready"], true) << compactJson(blank.report);
    EXPECT_EQ(blank.tail[93], 0);
    EXPECT_EQ(blank.tail[126], 0);
    // A blank genre is 255 and not 0, because 0 is itself a valid genre code.
    EXPECT_EQ(blank.tail[127], 255);
    EXPECT_EQ(blank.tail[3], 0);
}

}  // namespace
