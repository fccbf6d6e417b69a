// The rich metadata C entry: its span checks, the one reply per call, the
// snapshot of the tag as it was, and chapter offsets moved with the tag.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "id3_tag_builder.h"
#include "lib/basic_fields_reader.h"
#include "structured/json_reader.h"
#include "zarn/tagsmith_rich.h"

namespace {

using tagsmith::Bytes;
using tagsmith::structured::Value;
using namespace tagsmith::testing;

// Calls are counted rather than flagged, so a second reply would show. The null pointer is
// recorded apart from the bytes because an empty output alone cannot tell a null pointer from a
// zero length.
struct Reply {
    int calls = 0;
    std::string report;
    Bytes output;
    bool outputPointerNull = true;
};

// Copies the report and output while the call is still running, so nothing here depends on how
// long the entry keeps its buffers. The report is taken by its length, not up to a terminator.
void capture(const char* report, size_t length, const uint8_t* output, size_t outputLength, void* context) {
    auto* reply = static_cast<Reply*>(context);
    ++reply->calls;
    reply->report.assign(report, length);
    reply->outputPointerNull = output == nullptr;
    if (output) reply->output.assign(output, output + outputLength);
}

// The reply lives on this stack frame, so the callback has to run before the entry returns. Every
// test that goes through this helper also checks for exactly one reply.
Reply process(const uint8_t* tag, uint64_t tagLength, const uint8_t* request, uint64_t requestLength) {
    Reply reply;
    tagsmith_rich_process(tag, tagLength, request, requestLength, capture, &reply);
    EXPECT_EQ(reply.calls, 1);
    return reply;
}

// No request and an empty request are different calls: nullopt passes a null pointer and inspects
// the tag, while an empty string passes a real pointer with length 0 and is refused as JSON that
// ends too early.
Reply process(const Bytes& tag, const std::optional<std::string>& request) {
    return process(tag.data(), tag.size(), request ? reinterpret_cast<const uint8_t*>(request->data()) : nullptr,
                   request ? request->size() : 0);
}

Value parsed(const std::string& report) {
    auto value = tagsmith::structured::JsonReader::read(report);
    EXPECT_TRUE(value.ok()) << report;
    return value.ok() ? *value : Value();
}

// The tag is null and its length absurd, so the entry must return before it touches either span.
// Finishing without a crash is the whole check.
TEST(RichProcessEntry, NullCallbackDoesNothing) {
    tagsmith_rich_process(nullptr, 99999999999, nullptr, 5, nullptr, nullptr);
}

TEST(RichProcessEntry, ChecksSpans) {
    // One byte longer than the largest accepted tag, so both of the first two rows point at memory
    // that really exists.
    static const Bytes big(16777227, 0);
    // A single byte stands behind the request that claims 33554433, so that length must be refused
    // before the request is read.
    const uint8_t one = '{';
    struct Case {
        const char* name;
        const uint8_t* tag;
        uint64_t tagLength;
        const uint8_t* request;
        uint64_t requestLength;
        bool spanOk;
    } cases[] = {
        {"largest tag buffer", big.data(), 16777226, nullptr, 0, true},
        {"one byte more", big.data(), 16777227, nullptr, 0, false},
        {"null tag", nullptr, 0, nullptr, 0, false},
        {"largest request", big.data(), 5, &one, 33554432, true},
        {"request one byte more", big.data(), 5, &one, 33554433, false},
        {"null request with a length", big.data(), 5, nullptr, 1, false},
    };
    for (const auto& c : cases) {
        // The largest request is only looked at for its length; its bytes are never valid JSON here.
        static const std::string huge(33554432, ' ');
        // The largest accepted length really is read, so this row needs a full buffer in place of
        // the single byte.
        const uint8_t* request = c.requestLength == 33554432 ? reinterpret_cast<const uint8_t*>(huge.data()) : c.request;
        Reply reply = process(c.tag, c.tagLength, request, c.requestLength);
        // Only the span error is tested for. A row with valid spans may still be answered with
        // another error, as the 32 MiB of spaces are, and the message is cut to 80 characters
        // because a report may be long.
        EXPECT_EQ(reply.report == R"({"ok":false,"error":"Invalid rich metadata span"})", !c.spanOk) << c.name << ": " << reply.report.substr(0, 80);
    }
}

TEST(RichProcessEntry, InspectsBytesWithoutATag) {
    Reply reply = process(Bytes{1, 2, 3, 4, 5}, std::nullopt);
    Value snapshot = parsed(reply.report);
    EXPECT_EQ(snapshot["ok"], true);
    EXPECT_EQ(snapshot["chaptersVersion"], 4);
    EXPECT_EQ(snapshot["fields"]["title"], "");
    EXPECT_TRUE(reply.outputPointerNull);
    // This works only while no text in this snapshot contains a space, so a new warning or label
    // with one would fail it.
    EXPECT_EQ(reply.report.find(' '), std::string::npos) << "compact JSON";
}

// A refusal has exactly two members, ok first, and no output. The truncated tag is refused even
// without a request: two bytes are missing from the size its header states.
TEST(RichProcessEntry, AnswersRefusalsWithOkAndError) {
    const Bytes tag = tagBytes(4, {textFrame("TIT2", "t")});
    struct Case {
        const char* name;
        Bytes tag;
        std::optional<std::string> request;
        std::string error;
    } cases[] = {
        {"array", tag, "[1]", "Edits must be an object"},
        {"empty request", tag, "", "EOF while parsing a value at line 1 column 0"},
        {"malformed JSON", tag, "{\"title\":}", ""},
        {"refused edit", tag, R"({"nope":"x"})", "Unknown metadata field: nope"},
        {"truncated tag", Bytes(tag.begin(), tag.end() - 2), std::nullopt, "Truncated ID3 tag"},
    };
    for (const auto& c : cases) {
        Reply reply = process(c.tag, c.request);
        Value answer = parsed(reply.report);
        ASSERT_EQ(answer.size(), 2u) << c.name;
        EXPECT_EQ(answer.begin().key(), "ok") << c.name;
        EXPECT_EQ(answer["ok"], false) << c.name;
        // An empty expected error means that the wording is left open, as for the malformed JSON.
        if (!c.error.empty()) {
            EXPECT_EQ(answer["error"], c.error) << c.name;
        }
        EXPECT_TRUE(reply.outputPointerNull) << c.name;
    }
}

TEST(RichProcessEntry, EditDeliversNewBytesBesideTheOldSnapshot) {
    const Bytes tag = tagBytes(4, {textFrame("TIT2", "Before")});
    Reply reply = process(tag, std::string(R"({"title":"After"})"));
    // The report describes the tag before the edit, so the new title only shows when the output is
    // inspected in a second call.
    EXPECT_EQ(parsed(reply.report)["fields"]["title"], "Before");
    ASSERT_FALSE(reply.output.empty());
    Reply again = process(reply.output, std::nullopt);
    EXPECT_EQ(parsed(again.report)["fields"]["title"], "After");
    // The same edit as generic GCF.
    Reply gcf = process(tag, std::string("GCF profile=generic\ntitle=After\n"));
    EXPECT_EQ(parsed(gcf.report)["ok"], true) << gcf.report;
    // The bytes must be equal, not just the titles: the form of the request may not affect the tag
    // that is written.
    EXPECT_EQ(gcf.output, reply.output);
}

// After the NUL-terminated element ID come start time, end time, start offset and end offset, each
// four bytes with the high byte first.
Bytes chapterBody(uint32_t startOffset, uint32_t endOffset) {
    auto be = [](uint32_t n) { return Bytes{uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)}; };
    return concat({bytesOf("ch1"), {0}, be(0), be(1000), be(startOffset), be(endOffset)});
}

TEST(RichProcessEntry, MovesChapterOffsetsWithTheTagSize) {
    const Bytes tag = tagBytes(4, {{"CHAP", chapterBody(5000, 0xFFFFFFFF)}, textFrame("TIT2", "t")});
    // The offset has to lie beyond the tag, in the audio, or the edit would be refused like the
    // one at the end of this test.
    ASSERT_LT(tag.size(), 5000u);
    const std::string longTitle(3000, 'x');
    Reply grown = process(tag, "{\"title\":\"" + longTitle + "\"}");
    ASSERT_FALSE(grown.output.empty()) << grown.report;
    const size_t growth = grown.output.size() - tag.size();
    ASSERT_GT(growth, 0u);
    // Skips the tag header (10), the frame header (10), "ch1" with its NUL (4) and the two times
    // (8), landing on byte 32. This relies on CHAP still being the first frame after the edit.
    const uint8_t* offsets = grown.output.data() + 10 + 10 + 4 + 8;
    const uint32_t start = uint32_t(offsets[0]) << 24 | uint32_t(offsets[1]) << 16 | uint32_t(offsets[2]) << 8 | offsets[3];
    EXPECT_EQ(start, 5000 + growth);
    // All ones marks an unused offset in an ID3 chapter, so it must not be moved along with the
    // start offset.
    EXPECT_EQ(Bytes(offsets + 4, offsets + 8), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));

    // Offset 12 falls within the tag itself, just after its 10-byte header. No shift by the growth
    // would give it a meaning, so the whole edit is refused.
    const Bytes inside = tagBytes(4, {{"CHAP", chapterBody(12, 0xFFFFFFFF)}, textFrame("TIT2", "t")});
    Reply refused = process(inside, "{\"title\":\"" + longTitle + "\"}");
    EXPECT_EQ(parsed(refused.report)["error"], "Chapter byte offset points inside original metadata");
    EXPECT_TRUE(refused.output.empty());
}

// Every byte of a small tag changed in turn: each call still answers once,
// and whatever an edit delivers reads back as a tag.
TEST(RichProcessEntry, DamagedTagsAnswerOnce) {
    const Bytes tag = tagBytes(4, {textFrame("TPE1", std::string("A\0B", 3)), userText("MOOD", "x"), comment("", "c"),
                                   picture("image/png", 3, "p", pngOf(2, 2)), {"CHAP", chapterBody(5000, 0xFFFFFFFF)}});
    const std::string request = R"({"title":"T","__custom":{"MOOD":["y"]},"__artwork":[]})";
    size_t delivered = 0;
    for (size_t i = 0; i < tag.size(); ++i) {
        // Besides three fixed values, the lowest bit is flipped, so each position gets at least
        // one value that differs from the original.
        for (uint8_t value : {uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0x7F}, uint8_t(tag[i] ^ 0x01)}) {
            Bytes damaged = tag;
            damaged[i] = value;
            process(damaged, std::nullopt);
            Reply edit = process(damaged, request);
            // A refusal is a valid answer to damage, so only bytes that were delivered are read
            // back.
            if (!edit.output.empty()) {
                ++delivered;
                EXPECT_TRUE(tagsmith::lib::readBasicFields(edit.output).ok()) << "byte " << i;
            }
        }
    }
    // Keeps the loop from passing on refusals alone: out of four edits per byte, more than one on
    // average must deliver output.
    EXPECT_GT(delivered, tag.size()) << "most damage lies in text and picture bytes, which edits still take";
}

}  // namespace
