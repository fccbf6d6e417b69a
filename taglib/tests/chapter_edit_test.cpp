// Edited chapter records encoded as frames, the chapter plan of an edit
// list, and the chapter dry run through its C entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base64/base64.h"
#include "chapter_frames_builder.h"
#include "chapters/chapter_edit_plan.h"
#include "chapters/chapter_edit_record.h"
#include "chapters/chapter_inspection.h"
#include "dry_run_reply.h"
#include "json_value.h"
#include "lib/id3_text.h"
#include "zarn/tagsmith_chapters.h"
#include "zarn/tagsmith_structured.h"

namespace {

using tagsmith::Bytes;
using tagsmith::structured::Value;
using namespace tagsmith::testing;
namespace chapters = tagsmith::chapters;

// A valid record that the tests spoil one member at a time. It has no sourceIndex, which marks it
// as new, and its null offsets mean that no byte offset is given.
const char* kNewChapter = R"({"kind":"chapter","elementId":"c9","startTime":0,"endTime":1000,"startOffset":null,)"
                          R"("endOffset":null,"title":"Intro","titlePresent":true,"extraFrames":""})";

// Builds a tag with this one frame and returns its inspected record, so the tests edit what a
// reader of the tag would get.
Value inspected(const Bytes& chap, int version = 4) {
    return chapters::inspect_tag(parsedTag(version, {{"CHAP", chap}}))["records"][0];
}

// Success yields the word "encoded", so one string comparison covers both outcomes and a failed
// check prints the actual error. A null original means the record is treated as new.
std::string encodeError(const Value& record, const Value* original = nullptr) {
    auto frame = chapters::parse_edit_records(record, original, 4);
    return frame.ok() ? "encoded" : frame.error();
}

TEST(ChapterEditRecord, EncodesNewChaptersInEitherVersion) {
    auto v4 = chapters::parse_edit_records(json(kNewChapter), nullptr, 4);
    ASSERT_TRUE(v4.ok()) << v4.error();
    EXPECT_EQ(v4->id, "CHAP");
    // After the ID come its NUL, the start time 0 and the end time 0x3E8 = 1000, four bytes each,
    // then eight FF bytes for the two null offsets. The title's size of 6 counts the encoding byte
    // 3 (UTF-8) and five letters.
    EXPECT_EQ(v4->body, concat({bytesOf("c9"), {0, 0, 0, 0, 0, 0, 0, 3, 0xE8}, Bytes(8, 0xFF), bytesOf("TIT2"), {0, 0, 0, 6, 0, 0, 3},
                                bytesOf("Intro")}));
    auto v3 = chapters::parse_edit_records(json(kNewChapter), nullptr, 3);
    ASSERT_TRUE(v3.ok());
    // The first 19 bytes are skipped: "c9" and its NUL take 3, the two times and two offsets take
    // 16. The title size of 13 is the encoding byte, the two-byte FF FE mark and five UTF-16
    // units.
    EXPECT_EQ(Bytes(v3->body.begin() + 19, v3->body.end()),
              concat({bytesOf("TIT2"), {0, 0, 0, 13, 0, 0, 1, 0xFF, 0xFE, 'I', 0, 'n', 0, 't', 0, 'r', 0, 'o', 0}}));
    Value table = json(R"({"kind":"toc","elementId":"t","topLevel":true,"ordered":false,"children":["c9"],"title":"","titlePresent":false,"extraFrames":""})");
    auto toc = chapters::parse_edit_records(table, nullptr, 4);
    ASSERT_TRUE(toc.ok()) << toc.error();
    EXPECT_EQ(toc->id, "CTOC");
    // Flag value 2 is top level without ordered, followed by a child count of 1 and the
    // NUL-terminated child ID. With titlePresent false no TIT2 follows.
    EXPECT_EQ(toc->body, (Bytes{'t', 0, 2, 1, 'c', '9', 0}));
    Value empty = json(kNewChapter);
    empty["title"] = "";
    const Bytes emptyTitle = chapters::parse_edit_records(empty, nullptr, 3)->body;
    // An empty title with titlePresent true still produces a TIT2 frame. Its size of 3 is the
    // encoding byte and the FF FE mark.
    EXPECT_EQ(Bytes(emptyTitle.begin() + 19, emptyTitle.end()), concat({bytesOf("TIT2"), {0, 0, 0, 3, 0, 0, 1, 0xFF, 0xFE}}));
}

TEST(ChapterEditRecord, KeepsOpaqueSubframesAndPutsTheTitleFirst) {
    const Bytes priv = subframe("PRIV", bytesOf("owner"));
    // The private subframe stands before the title here, so the encoded result shows whether the
    // title is moved to the front.
    const Value original = inspected(chapBody("c1", 5, 9, concat({priv, titleSubframe("Old")}), 1234, 0xFFFFFFFF));
    Value renamed = original;
    renamed["title"] = "New";
    auto frame = chapters::parse_edit_records(renamed, &original, 4);
    ASSERT_TRUE(frame.ok()) << frame.error();
    // The untouched start offset 1234 survives a rename, because neither time has changed.
    EXPECT_EQ(frame->body, chapBody("c1", 5, 9, concat({titleSubframe("New"), priv}), 1234, 0xFFFFFFFF));

    Value changedExtra = original;
    // Emptying extraFrames would silently drop the private subframe, so for an existing chapter it
    // is an error.
    changedExtra["extraFrames"] = "";
    EXPECT_EQ(encodeError(changedExtra, &original), "Original chapter kind and opaque subframes must be retained");
    Value injected = json(kNewChapter);
    injected["extraFrames"] = tagsmith::base64::encode(priv);
    EXPECT_EQ(encodeError(injected), "New chapters cannot inject opaque subframes");
    // "AA" lacks the padding of a full base64 group. The encoding error wins over the ban on
    // injecting subframes, so the text is decoded first.
    injected["extraFrames"] = "AA";
    EXPECT_EQ(encodeError(injected), "Invalid opaque chapter subframe encoding");
}

TEST(ChapterEditRecord, OffsetsCanBeKeptOrClearedOnly) {
    const Value original = inspected(chapBody("c1", 5, 9, {}, 1234, 5678));
    Value moved = original;
    // The start time moves while its offset 1234 still points to the old place, so the edit is
    // refused until that offset is set to null.
    moved["startTime"] = 6;
    EXPECT_EQ(encodeError(moved, &original), "Changing an indexed chapter time requires explicitly clearing its byte offset");
    moved["startOffset"] = nullptr;
    auto cleared = chapters::parse_edit_records(moved, &original, 4);
    ASSERT_TRUE(cleared.ok()) << cleared.error();
    // Clearing the start offset writes 0xFFFFFFFF. The end offset 5678 stays, since the end time
    // was not touched.
    EXPECT_EQ(cleared->body, chapBody("c1", 6, 9, {}, 0xFFFFFFFF, 5678));
    Value shifted = original;
    shifted["endOffset"] = 5679;
    EXPECT_EQ(encodeError(shifted, &original), "Keep chapter byte offsets or explicitly clear them to use timestamps");
    Value set = json(kNewChapter);
    // Zero is a real offset, not an absent one, so a new chapter may not set it.
    set["startOffset"] = 0;
    EXPECT_EQ(encodeError(set), "Keep chapter byte offsets or explicitly clear them to use timestamps");
    set = json(kNewChapter);
    // A missing offset member is not the same as null: clearing has to be explicit.
    set.erase("endOffset");
    EXPECT_EQ(encodeError(set), "Keep chapter byte offsets or explicitly clear them to use timestamps");
}

TEST(ChapterEditRecord, RefusesBadRecords) {
    struct Case {
        const char* name;
        const char* member;
        // Held as JSON text, so a row can supply a value of the wrong type, such as the number 1
        // or the string "yes" in place of a boolean.
        const char* value;  // null removes the member
        const char* error;
    };
    // The base record ends at 1000, which is why a start of 1001 is too late. It is also titled
    // "Intro", so setting titlePresent to false alone makes a contradiction.
    const Case cases[] = {
        {"kind number", "kind", "1", "Chapter kind must be a string"},
        {"unknown kind", "kind", R"("part")", "Unknown chapter kind"},
        {"table members", "children", R"(["a"])", "Unknown/protected chapter properties"},
        {"reason", "reason", R"("x")", "Unknown/protected chapter properties"},
        {"readOnly true", "readOnly", "true", "Unknown/protected chapter properties"},
        {"readOnly text", "readOnly", R"("false")", "Unknown/protected chapter properties"},
        {"no element ID", "elementId", nullptr, "Chapter elementId must be a string"},
        {"start too large", "startTime", "4294967296", "Chapter startTime must be a uint32"},
        {"start negative", "startTime", "-1", "Chapter startTime must be a uint32"},
        {"start fraction", "startTime", "1.5", "Chapter startTime must be a uint32"},
        {"end before start", "startTime", "1001", "Chapter end precedes its start"},
        {"title missing", "title", nullptr, "Chapter title must be a string"},
        {"title with NUL", "title", R"("a\u0000")", "Chapter title exceeds text bounds"},
        {"titlePresent text", "titlePresent", R"("yes")", "Chapter titlePresent must be boolean"},
        {"named without titlePresent", "titlePresent", "false", "A named chapter needs titlePresent"},
        {"extra frames missing", "extraFrames", nullptr, "Chapter extraFrames must be a string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Value record = json(kNewChapter);
        if (c.value) record[c.member] = json(c.value);
        else record.erase(c.member);
        EXPECT_EQ(encodeError(record), c.error);
    }
    EXPECT_EQ(encodeError(json("[]")), "Chapter records must be objects");
    Value table = json(R"({"kind":"toc","elementId":"t","topLevel":true,"ordered":1,"children":[],"title":"","titlePresent":false,"extraFrames":""})");
    EXPECT_EQ(encodeError(table), "Chapter ordered must be boolean");
    // The same table is repaired one fault at a time, so each check below gets past the previous
    // error and meets the next.
    table["ordered"] = true;
    EXPECT_EQ(encodeError(table), "Each TOC needs 1–255 children");
    table["children"] = json("[7]");
    EXPECT_EQ(encodeError(table), "TOC child must be an ID");
    // The euro sign is U+20AC, beyond the single-byte range of Latin-1.
    table["children"] = json(R"(["€"])");
    EXPECT_EQ(encodeError(table), "Chapter IDs must use Latin-1 bytes");
    table["children"] = Value::array();
    // The child count is stored in one byte, so 256 children are one too many. The IDs differ,
    // which rules out repetition as the cause.
    for (int i = 0; i < 256; ++i) table["children"].push_back("c" + std::to_string(i));
    EXPECT_EQ(encodeError(table), "Each TOC needs 1–255 children");
    Value retyped = inspected(chapBody("c1", 0, 1));
    // The ID is the same as the original's, but a chapter may not turn into a table of contents.
    Value asTable = json(R"({"kind":"toc","elementId":"c1","topLevel":false,"ordered":false,"children":["x"],"title":"","titlePresent":false,"extraFrames":"","sourceIndex":0})");
    EXPECT_EQ(encodeError(asTable, &retyped), "Original chapter kind and opaque subframes must be retained");
}

TEST(ChapterEditRecord, ReadRecordsEncodeToTheirOwnFrames) {
    // Title first, UTF-8 in version 4 and UTF-16 with FF FE in version 3: our own frames read and encode the same.
    for (int version : {3, 4}) {
        SCOPED_TRACE(version);
        // The note sign is outside Latin-1, so the title needs a Unicode encoding in both
        // versions.
        const Bytes title = subframe("TIT2", tagsmith::lib::encodeTextFrame("Zwischenspiel ♪", version), version);
        const Bytes extra = subframe("WXXX", {0, 0, 'u'}, version);
        const std::vector<TestFrame> frames = {{"CHAP", chapBody("c1", 10, 20, concat({title, extra}), 7, 0xFFFFFFFF)},
                                               {"CTOC", ctocBody("t\xE9", 1, {"c1"}, title)}};
        const Value records = chapters::inspect_tag(parsedTag(version, frames))["records"];
        for (size_t i = 0; i < frames.size(); ++i) {
            // Each record serves as its own original, so any byte that differs was changed by
            // reading or encoding and not by an edit.
            auto frame = chapters::parse_edit_records(records[i], &records[i], version);
            ASSERT_TRUE(frame.ok()) << frame.error();
            EXPECT_EQ(frame->id, frames[i].id);
            EXPECT_EQ(frame->body, frames[i].body);
        }
    }
}

// A tag of TIT2, CHAP c1 (position 1), CHAP c2 (2), CTOC toc (3) listing both.
struct Fixture {
    // Positions count all frames of the tag. TIT2 takes position 0, so the record at index i
    // belongs to position i + 1.
    tagsmith::lib::ParsedId3Tag tag = parsedTag(4, {textFrame("TIT2", "t"), {"CHAP", chapBody("c1", 0, 10, titleSubframe("One"))},
                                                    {"CHAP", chapBody("c2", 10, 20)}, {"CTOC", ctocBody("toc", 3, {"c1", "c2"})}});
    // This is initialised from tag, so it has to stay declared after it.
    Value records = chapters::inspect_tag(tag)["records"];
};

// Calls the planner on records directly, without a tag, which lets the tests supply protected or
// malformed source records. It always plans for version 4.
std::string planError(const Value& inspectedRecords, const Value& edits, bool writable = true) {
    auto plan = chapters::apply_edits(4, inspectedRecords, writable, edits);
    return plan.ok() ? "planned" : plan.error();
}

TEST(ChapterEditPlan, PlansChangesRemovalsAndNewFrames) {
    Fixture f;
    Value edits = f.records;
    edits[1]["title"] = "Two";
    edits[1]["titlePresent"] = true;
    edits.push_back(json(kNewChapter));
    // The new chapter is listed as a child too, so the table of contents changes along with c2.
    edits[2]["children"].push_back("c9");
    auto plan = chapters::plan_tag_edits(f.tag, edits);
    ASSERT_TRUE(plan.ok()) << plan.error();
    // A changed record drops its old frame and adds a new one. c1 is unchanged, so position 1
    // stays; c9 is new and has no position to drop.
    EXPECT_EQ(plan->dropPositions, (std::set<size_t>{2, 3}));
    ASSERT_EQ(plan->newFrames.size(), 3u);
    EXPECT_EQ(plan->newFrames[0].body, chapBody("c2", 10, 20, titleSubframe("Two")));
    EXPECT_EQ(plan->newFrames[1].id, "CTOC");
    // The new frames follow the order of the edit list: c2, the table, then c9. The leading 'c' is
    // the first letter of that ID.
    EXPECT_EQ(plan->newFrames[2].body.front(), 'c');

    // Reordering is no change; leaving a record out drops its frame.
    Value reordered = Value::array({f.records[2], f.records[0], f.records[1]});
    auto same = chapters::plan_tag_edits(f.tag, reordered);
    ASSERT_TRUE(same.ok());
    EXPECT_TRUE(same->dropPositions.empty() && same->newFrames.empty());
    auto removed = chapters::plan_tag_edits(f.tag, Value::array({f.records[0]}));
    ASSERT_TRUE(removed.ok()) << removed.error();
    // Keeping only c1 drops c2 at position 2 and the table at position 3, with nothing to write in
    // their place.
    EXPECT_EQ(removed->dropPositions, (std::set<size_t>{2, 3}));
    EXPECT_TRUE(removed->newFrames.empty());
}

TEST(ChapterEditPlan, ProtectedRecordsAndTheWritableFlag) {
    Fixture f;
    // A list without changes is accepted even when the graph is not writable; the flag matters
    // only once something differs.
    EXPECT_EQ(planError(f.records, f.records, false), "planned");
    Value changed = f.records;
    changed[0]["title"] = "x";
    EXPECT_EQ(planError(f.records, changed, false), "Chapter graph is protected or exceeds 512 records");
    Value withProtected = f.records;
    // This protected record has no elementId, so it cannot take part in the graph.
    withProtected.push_back(json(R"({"sourceIndex":9,"kind":"chapter","readOnly":true,"reason":"r"})"));
    EXPECT_EQ(planError(withProtected, f.records), "Protected chapter cannot be removed");
    Value editedProtected = withProtected;
    editedProtected[3]["reason"] = "s";
    EXPECT_EQ(planError(withProtected, editedProtected), "Opaque chapter identities prevent graph editing")
        << "the graph check runs before any record";
    // Both records have IDs and the listed child exists, so the graph check passes and the refusal
    // for the protected record itself can be reached.
    Value protectedTable = json(R"([{"sourceIndex":1,"readOnly":true,"kind":"toc","elementId":"t","children":["t2"]},{"sourceIndex":2,"readOnly":false,"kind":"chapter","elementId":"t2"}])");
    Value edited = protectedTable;
    edited[0]["children"] = json(R"(["t2"])");
    edited[1]["elementId"] = "t2";
    // This added member is what makes the protected record differ from its source.
    edited[0]["topLevel"] = false;
    EXPECT_EQ(planError(protectedTable, edited), "Protected chapter cannot be edited");
}

TEST(ChapterEditPlan, RefusesBadSourceIndexesAndLists) {
    Fixture f;
    auto withIndex = [&](const char* index) {
        Value edits = f.records;
        edits[0]["sourceIndex"] = json(index);
        return planError(f.records, edits);
    };
    EXPECT_EQ(withIndex(R"("1")"), "Invalid chapter source index");
    EXPECT_EQ(withIndex("null"), "Invalid chapter source index");
    // Index 2 already belongs to c2, the next record in the list, so it appears twice. Index 99
    // matches no source record.
    EXPECT_EQ(withIndex("2"), "Repeated chapter source index");
    EXPECT_EQ(withIndex("99"), "Unknown chapter source index");
    EXPECT_EQ(planError(f.records, json("{}")), "__chapters must be an array");
    Value notObject = f.records;
    // A bare number carries no element ID, so the graph check refuses it before records are looked
    // at singly.
    notObject.push_back(7);
    EXPECT_EQ(planError(f.records, notObject), "Opaque chapter identities prevent graph editing");
    Value many = Value::array();
    // The IDs are all different, so the count of 513 is the one thing wrong with the list.
    for (int i = 0; i < 513; ++i) {
        Value chapter = json(kNewChapter);
        chapter["elementId"] = "n" + std::to_string(i);
        many.push_back(chapter);
    }
    EXPECT_EQ(planError(f.records, many), "Chapter graph is protected or exceeds 512 records");
    // Without its first entry the list has 512 records, the largest number accepted.
    many.erase(0);
    EXPECT_EQ(planError(Value::array(), many), "planned");
}

std::string validate(const std::string& request) { return dryRunError(tagsmith_chapters_validate, request); }

// The writable and version arguments are inserted as raw JSON text, so tests can pass a number for
// the flag or a quoted "4" for the version.
std::string request(const Value& source, const Value& records, const std::string& writable = "true", const std::string& version = "4") {
    return R"({"version":)" + version + R"(,"source":)" + source.dump() + R"(,"writable":)" + writable + R"(,"records":)" + records.dump() + "}";
}

TEST(ChaptersValidateEntry, AnswersLikeTheEditPlan) {
    Fixture f;
    EXPECT_EQ(validate(request(f.records, f.records, "false")), "ok");
    Value changed = f.records;
    changed[1]["title"] = "x";
    changed[1]["titlePresent"] = true;
    EXPECT_EQ(validate(request(f.records, changed, "false")), "Chapter graph is protected or exceeds 512 records");
    EXPECT_EQ(validate(request(f.records, changed)), "ok");
    // c2 ends at 20, so a start of 30 puts the end before the start.
    changed[1]["startTime"] = 30;
    EXPECT_EQ(validate(request(f.records, changed)), "Chapter end precedes its start");
    EXPECT_EQ(callDocumentEntry(tagsmith_chapters_validate, request(f.records, f.records)).report, R"({"ok":true})");

    // The same request as a generic GCF document.
    std::string gcf;
    // changed still holds the bad start time of 30. Getting that same error from the GCF form
    // shows that its contents were really decoded.
    const std::string text = request(f.records, changed);
    ASSERT_TRUE(tagsmith_structured_convert(reinterpret_cast<const uint8_t*>(text.data()), text.size(), TAGSMITH_FORMAT_GCF,
                                            [](const uint8_t* bytes, size_t length, void* context) {
                                                // The converter hands over its output through a
                                                // callback, whose context is the string that
                                                // receives a copy of the bytes.
                                                static_cast<std::string*>(context)->assign(reinterpret_cast<const char*>(bytes), length);
                                            },
                                            &gcf));
    // Searching backwards from index 0 can match only at the very start, so this tests for the
    // prefix.
    ASSERT_EQ(gcf.rfind("GCF", 0), 0u);
    EXPECT_EQ(validate(gcf), "Chapter end precedes its start");
}

TEST(ChaptersValidateEntry, RefusesMalformedRequests) {
    const Value none = Value::array();
    struct Case {
        const char* name;
        std::string request;
        const char* error;
    };
    // The misspelt row still has four members, so it passes the member count and fails because
    // records is absent. The ordinal row uses 65536, one more than 16 bits can hold.
    const Case cases[] = {
        {"not an object", "7", "Chapter validation needs an object"},
        {"fifth member", R"({"version":4,"source":[],"writable":true,"records":[],"x":0})", "Use version/source/writable/records for chapter validation"},
        {"misspelt records", R"({"version":4,"source":[],"writable":true,"record":[]})", "__chapters must be an array"},
        {"version 2", request(none, none, "true", "2"), "Chapter version must be 3 or 4"},
        {"version text", request(none, none, "true", R"("4")"), "Chapter version must be 3 or 4"},
        {"ordinal 65536", request(json(R"([{"sourceIndex":65536,"readOnly":false}])"), none), "Invalid inspected chapter ordinal"},
        {"repeated ordinal", request(json(R"([{"sourceIndex":1,"readOnly":false},{"sourceIndex":1,"readOnly":false}])"), none), "Invalid inspected chapter source"},
        {"no readOnly", request(json(R"([{"sourceIndex":1}])"), none), "Invalid inspected chapter source"},
        {"writable 1", request(none, none, "1"), "Chapter writable must be boolean"},
        {"empty request", "", "EOF while parsing a value at line 1 column 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(validate(c.request), c.error);
    }
    Value big = Value::array();
    // The ordinals run from 0 to 512 without repeats, so the number of source records is what gets
    // refused.
    for (int i = 0; i < 513; ++i) big.push_back(Value::object({{"sourceIndex", i}, {"readOnly", false}}));
    EXPECT_EQ(validate(request(big, none)), "Invalid inspected chapter source");
    std::string padded = request(none, none);
    // 50331648 bytes is 48 MiB. Trailing spaces are valid JSON whitespace, so the padded request
    // still parses, and one more byte crosses the limit.
    padded.resize(50331648, ' ');
    EXPECT_EQ(validate(padded), "ok");
    padded.push_back(' ');
    EXPECT_EQ(validate(padded), "Invalid chapter validation span");
    DocumentEntryReply reply;
    // A null pointer is refused as a bad span, while the empty string in the table above reaches
    // the parser and gets its end-of-input error.
    tagsmith_chapters_validate(nullptr, 0, recordDocumentReply, &reply);
    EXPECT_EQ(reply.report, R"({"ok":false,"error":"Invalid chapter validation span"})");
    // Without a callback there is nowhere to send a reply; the check is simply that the call
    // returns.
    tagsmith_chapters_validate(nullptr, 0, nullptr, nullptr);
}

}  // namespace
