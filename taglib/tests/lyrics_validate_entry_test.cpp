// The lyric dry run through its C entry: the request's shape, the checks
// of the inspected source, and answers that match the edit planning.
#include <gtest/gtest.h>

#include <string>

#include "dry_run_reply.h"
#include "structured/json_reader.h"
#include "zarn/tagsmith_rich.h"

namespace {

using tagsmith::structured::Value;

// A reply that is not valid JSON fails the expectation and yields a null value, so the caller's
// comparison fails too instead of reading a missing result.
Value answer(const std::string& request) {
    auto reply = callDocumentEntry(tagsmith_lyrics_validate, request);
    auto value = tagsmith::structured::JsonReader::read(reply.report);
    EXPECT_TRUE(value.ok()) << reply.report;
    return value.ok() ? *value : Value();
}

// Gives "ok" for an accepted request and the error text otherwise, so both outcomes can be
// compared as one string.
std::string error(const std::string& request) { return tagsmith::testing::dryRunError(tagsmith_lyrics_validate, request); }

// The two constants hold the same record with its keys in opposite order, which must count as
// unchanged.
const std::string kSource = R"([{"kind":"plain","language":"eng","description":"","sourceIndex":4,"readOnly":false,"text":"x"}])";
const std::string kReordered = R"([{"text":"x","readOnly":false,"sourceIndex":4,"description":"","language":"eng","kind":"plain"}])";

// The arguments are pasted in as raw JSON, not as strings. A case can therefore pass a wrong type,
// such as 3.0 for the version or a quoted word for limited.
std::string request(const std::string& source, const std::string& records, const std::string& limited = "false",
                    const std::string& version = "4") {
    return R"({"version":)" + version + R"(,"source":)" + source + R"(,"limited":)" + limited + R"(,"records":)" + records + "}";
}

TEST(LyricsValidateEntry, AnswersLikeTheEditPlanning) {
    // An empty list removes the one source record, which is allowed because that record is not
    // read-only.
    EXPECT_EQ(answer(request(kSource, "[]")).dump(), R"({"ok":true})");
    // A limited source still accepts the unchanged list, even with reordered keys. The next line
    // shows that a real change to the same source is refused.
    EXPECT_EQ(error(request(kSource, kReordered, "true")), "ok");
    EXPECT_EQ(error(request(kSource, "[]", "true")), "At most 64 lyrics records may be edited; original preserved");
    EXPECT_EQ(answer(request(kSource, R"([{"kind":"x"}])")).dump(), R"({"ok":false,"error":"Unknown lyrics kind"})");
    EXPECT_EQ(error(request(kSource, "{}")), "__lyrics must be an array");
    // GCF requests decode to the same value.
    EXPECT_EQ(error("GCF"), "Expected a complete generic GCF snapshot");
}

TEST(LyricsValidateEntry, RefusesMalformedRequests) {
    struct Case {
        const char* name;
        std::string request;
        const char* error;
    };
    // The request's shape is checked before its records. The case with "record" has four keys, so
    // the names must be checked as well as their number. Version 3.0 equals 3 but is refused
    // because it is not an integer. The repeated source index is refused although the two entries
    // differ in readOnly.
    const Case cases[] = {
        {"not an object", "[]", "Lyrics request must be an object"},
        {"three keys", R"({"version":4,"source":[],"records":[]})", "Use version/source/limited/records for lyric draft validation"},
        {"a fifth key", R"({"version":4,"source":[],"limited":false,"records":[],"x":1})", "Use version/source/limited/records for lyric draft validation"},
        {"no records", R"({"version":4,"source":[],"limited":false,"record":[]})", "Use version/source/limited/records for lyric draft validation"},
        {"version 2", request("[]", "[]", "false", "2"), "Lyrics ID3 version must be 3 or 4"},
        {"version 3.0", request("[]", "[]", "false", "3.0"), "Lyrics ID3 version must be 3 or 4"},
        {"source not a list", request("{}", "[]"), "Invalid inspected lyric source"},
        {"limited text", request("[]", "[]", "\"no\""), "Lyrics limited must be a boolean"},
        {"source index 65536", request(R"([{"sourceIndex":65536,"readOnly":false}])", "[]"), "Invalid inspected lyric source index"},
        {"source without index", request(R"([{"readOnly":false}])", "[]"), "Invalid inspected lyric source index"},
        {"repeated source index", request(R"([{"sourceIndex":1,"readOnly":false},{"sourceIndex":1,"readOnly":true}])", "[]"), "Invalid or duplicated inspected lyric source"},
        {"source without readOnly", request(R"([{"sourceIndex":1}])", "[]"), "Invalid or duplicated inspected lyric source"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error(c.request), c.error);
    }
    std::string many = "[";
    // The 65 entries have distinct indexes and a valid readOnly, so the length of the source list
    // is the one thing wrong.
    for (int i = 0; i < 65; ++i) many += (i ? "," : "") + std::string(R"({"sourceIndex":)") + std::to_string(i) + R"(,"readOnly":false})";
    EXPECT_EQ(error(request(many + "]", "[]")), "Invalid inspected lyric source");
}

TEST(LyricsValidateEntry, ChecksItsSpanAndCallback) {
    // An empty request gets the parser's own message, whereas the null pointer further down is
    // refused as an invalid span.
    EXPECT_EQ(error(""), "EOF while parsing a value at line 1 column 0");
    // At the limit the request is decoded; one byte more is refused unread.
    std::string padded = request("[]", "[]");
    // 33554432 is 32 * 1024 * 1024 bytes. Spaces after a JSON value are legal, so the padded
    // request stays valid and the size alone decides the outcome.
    padded.resize(33554432, ' ');
    EXPECT_EQ(error(padded), "ok");
    padded.push_back(' ');
    EXPECT_EQ(error(padded), "Invalid lyrics validation span");
    DocumentEntryReply reply;
    // A null request still gets an answer through the callback. Without a callback there is
    // nowhere to send one, so the last call just has to return without crashing.
    tagsmith_lyrics_validate(nullptr, 0, recordDocumentReply, &reply);
    EXPECT_EQ(reply.report, R"({"ok":false,"error":"Invalid lyrics validation span"})");
    tagsmith_lyrics_validate(nullptr, 0, nullptr, nullptr);  // does nothing
}

}  // namespace
