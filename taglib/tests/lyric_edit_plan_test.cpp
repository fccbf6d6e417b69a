// Planning an edited lyric list: which frames go, the frames written in
// each version, and every refusal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "id3_tag_builder.h"
#include "lyrics/lyric_edit_plan.h"
#include "lyrics/lyric_records.h"
#include "json_value.h"

namespace {

using tagsmith::Bytes;
using tagsmith::structured::Value;
using namespace tagsmith::testing;
namespace lyrics = tagsmith::lyrics;

// Builds a body of encoding byte 3 (UTF-8), language, description, one NUL and the text, which
// runs to the end of the frame and takes no terminator. A status of 0x40 marks the frame as
// flagged, so it is listed as an opaque, protected record.
TestFrame uslt(const std::string& description, const std::string& text, uint8_t status = 0) {
    return {"USLT", concat({{3}, bytesOf("eng"), bytesOf(description), {0}, bytesOf(text)}), status};
}

// Holds one cue, "a" at time 9, stored as text, NUL and a four-byte big-endian time. Format 2
// means milliseconds; format 1 means MPEG frames, which makes the record protected but still
// readable.
TestFrame sylt(const std::string& description, uint8_t format = 2) {
    return {"SYLT", concat({{3}, bytesOf("eng"), {format, 1}, bytesOf(description), {0}, bytesOf("a"), {0}, {0, 0, 0, 9}})};
}

// Reads the frames as an ID3v2.4 tag, so the base list has the same shape and sourceIndex values
// that a real inspection hands to apply_edits.
Value current(const std::vector<TestFrame>& frames) { return lyrics::validate_records(parsedTag(4, frames))["records"]; }

// Folds success and failure into one string, so a test can expect either "accepted" or an exact
// message. The version matters because it decides the text encoding of the new frames.
std::string refusal(const Value& records, const Value& edits, bool writable = true, int version = 4) {
    auto plan = lyrics::apply_edits(version, records, writable, edits);
    return plan.ok() ? "accepted" : plan.error();
}

// Has no sourceIndex, which is what makes the planner treat it as an added record and not as an
// edit of an existing one.
const char* kNewPlain = R"({"kind":"plain","language":"eng","description":"new","text":"hello"})";

// The comparison with the current records comes before the writable check and the protection
// rules. Both records here are protected and writable is false, yet sending them back unchanged is
// a valid plan that does nothing.
TEST(LyricEditPlan, UnchangedListsAreNoEditEvenWhenLimited) {
    const Value records = current({uslt("a", "x", 0x40), sylt("b", 1)});
    Value reordered = Value::array();
    for (const auto& record : records) {
        Value flipped = Value::object();
        // A reverse iterator's base() points one past the element it names, so std::prev gives the
        // forward iterator whose key belongs to *it.
        for (auto it = record.rbegin(); it != record.rend(); ++it) flipped[std::prev(it.base()).key()] = *it;
        reordered.push_back(flipped);
    }
    // Proves that the value type keeps insertion order. If it sorted its keys, the flipped objects
    // would equal the originals and the test would show nothing about key order.
    ASSERT_NE(reordered[0].begin().key(), records[0].begin().key());
    auto plan = lyrics::apply_edits(4, records, false, reordered);
    ASSERT_TRUE(plan.ok()) << plan.error();
    EXPECT_TRUE(plan->dropPositions.empty());
    EXPECT_TRUE(plan->newFrames.empty());
    // Leaving out a record is a real change, so the writable flag now counts. The message speaks
    // of 64 records although this list has two, because it is the answer to any change when
    // writable is false.
    Value changed = records;
    changed.erase(0);
    EXPECT_EQ(refusal(records, changed, false), "At most 64 lyrics records may be edited; original preserved");
}

TEST(LyricEditPlan, ChangesDropTheOldFrameAndAppendTheNewOne) {
    // The title frame takes position 0, so the two lyric frames sit at tag positions 1 and 2 while
    // their records are at list positions 0 and 1. The drop set must use the tag positions.
    const Value records = current({textFrame("TIT2", "t"), uslt("a", "x"), uslt("b", "y")});
    Value edits = records;
    edits[0]["text"] = "changed";
    edits.push_back(json(kNewPlain));
    auto plan = lyrics::apply_edits(4, records, true, edits);
    ASSERT_TRUE(plan.ok()) << plan.error();
    // The edited record "a" came from frame 1, so that frame goes. Record "b" is unchanged, so
    // frame 2 is left out of both lists and keeps its original bytes.
    EXPECT_EQ(plan->dropPositions, (std::set<size_t>{1}));
    // One frame replaces the edited record and one carries the added record. They follow the order
    // of the edit list.
    ASSERT_EQ(plan->newFrames.size(), 2u);
    EXPECT_EQ(plan->newFrames[0].id, "USLT");
    EXPECT_EQ(plan->newFrames[0].body, concat({{3}, bytesOf("eng"), bytesOf("a"), {0}, bytesOf("changed")}));

    // An empty list drops every unprotected frame; one protected frame refuses it all.
    auto cleared = lyrics::apply_edits(4, records, true, Value::array());
    ASSERT_TRUE(cleared.ok());
    EXPECT_EQ(cleared->dropPositions, (std::set<size_t>{1, 2}));
    EXPECT_EQ(refusal(current({uslt("a", "x"), uslt("b", "y", 0x40)}), Value::array()), "Protected lyric record cannot be removed");
}

// ID3v2.3 has no UTF-8 text encoding, so the planner must switch to encoding 1, where the
// description and each cue text carry their own byte-order mark.
TEST(LyricEditPlan, WritesUtf16WithMarksUnderId3v23) {
    auto plan = lyrics::apply_edits(3, Value::array(), true, json(R"([{"kind":"synchronized","language":"Deu","description":"d",)"
                                                                  R"("timestampFormat":2,"contentType":5,"cues":[{"time":258,"text":"é"}]}])"));
    ASSERT_TRUE(plan.ok()) << plan.error();
    EXPECT_EQ(plan->newFrames[0].id, "SYLT");
    // After encoding 1, the language stays three single bytes with its case kept, then come format
    // 2 and content type 5. Each text is FF FE, its little-endian units and a two-byte terminator:
    // "d" is 64 00 and "é" is E9 00. The time 258 is 1 * 256 + 2, so it ends in 0, 0, 1, 2.
    EXPECT_EQ(plan->newFrames[0].body, (Bytes{1, 'D', 'e', 'u', 2, 5, 0xFF, 0xFE, 'd', 0, 0, 0, 0xFF, 0xFE, 0xE9, 0, 0, 0, 0, 0, 1, 2}));
    // Read back as the same record.
    Value read = lyrics::validate_records(parsedTag(3, {{"SYLT", plan->newFrames[0].body}}))["records"][0];
    EXPECT_EQ(read["cues"], json(R"([{"time":258,"text":"é"}])"));
    EXPECT_EQ(read["language"], "Deu");
}

// The base list is empty, so each refusal comes from the edit list itself and not from a clash
// with existing frames.
TEST(LyricEditPlan, RefusesBadRecords) {
    const Value none = Value::array();
    struct Case {
        const char* name;
        const char* edits;
        const char* error;
    };
    // The checks run in a fixed order, and a case fills in just enough valid fields to reach the
    // one it tests. For instance, readOnly true is refused although the language is missing too,
    // so property names and protection are checked before the language. The source index cases
    // have no kind, which shows that the index is resolved first.
    const Case cases[] = {
        {"not a list", R"({})", "__lyrics must be an array"},
        {"not an object", R"([7])", "Lyrics records must be objects"},
        {"kind missing", R"([{"language":"eng"}])", "Lyrics kind must be a string"},
        {"unknown kind", R"([{"kind":"karaoke"}])", "Unknown lyrics kind"},
        {"cues on a plain record", R"([{"kind":"plain","cues":[]}])", "Unknown or protected lyrics record properties"},
        {"readOnly true", R"([{"kind":"plain","readOnly":true}])", "Unknown or protected lyrics record properties"},
        {"reason", R"([{"kind":"plain","reason":"x"}])", "Unknown or protected lyrics record properties"},
        {"language number", R"([{"kind":"plain","language":1}])", "Lyrics language must be a string"},
        {"language of two letters", R"([{"kind":"plain","language":"en"}])", "Use a three-letter language code, or XXX for unknown"},
        {"description with NUL", R"([{"kind":"plain","language":"eng","description":"a\u0000"}])", "Lyrics text must be at most 1024 UTF-8 bytes with no NUL"},
        {"text missing", R"([{"kind":"plain","language":"eng","description":""}])", "Lyrics text must be a string"},
        {"MPEG frames", R"([{"kind":"synchronized","language":"eng","description":"","timestampFormat":1}])", "New or edited lyrics require millisecond timestamps"},
        {"content type 9", R"([{"kind":"synchronized","language":"eng","description":"","timestampFormat":2,"contentType":9}])", "Invalid lyrics content type"},
        {"cues missing", R"([{"kind":"synchronized","language":"eng","description":"","timestampFormat":2,"contentType":1}])", "Lyrics cues must be an array"},
        {"cue with extra key", R"([{"kind":"synchronized","language":"eng","description":"","timestampFormat":2,"contentType":1,"cues":[{"time":0,"text":"","x":1}]}])", "Each cue requires only time and text"},
        {"time too large", R"([{"kind":"synchronized","language":"eng","description":"","timestampFormat":2,"contentType":1,"cues":[{"time":4294967296,"text":""}]}])", "Lyrics time must be a 32-bit unsigned integer"},
        {"negative time", R"([{"kind":"synchronized","language":"eng","description":"","timestampFormat":2,"contentType":1,"cues":[{"time":-1,"text":""}]}])", "Lyrics time must be a 32-bit unsigned integer"},
        {"times going back", R"([{"kind":"synchronized","language":"eng","description":"","timestampFormat":2,"contentType":1,"cues":[{"time":5,"text":""},{"time":4,"text":""}]}])", "Lyrics cues must be chronological"},
        {"cue text not text", R"([{"kind":"synchronized","language":"eng","description":"","timestampFormat":2,"contentType":1,"cues":[{"time":5,"text":5}]}])", "Lyrics text must be a string"},
        {"two new records of one identity", R"([{"kind":"plain","language":"eng","description":"","text":""},{"kind":"plain","language":"eng","description":"","text":"b"}])", "Duplicate lyric language/description"},
        {"source index text", R"([{"sourceIndex":"0"}])", "Invalid lyric source index"},
        {"unknown source index", R"([{"sourceIndex":3}])", "Unknown lyric source index"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal(none, json(c.edits)), c.error);
    }
    // Limits that need long lists.
    Value cues = Value::array();
    // 4097 is one cue above the limit. The rising times keep the chronological check from being a
    // second reason for refusal.
    for (int i = 0; i < 4097; ++i) cues.push_back(Value::object({{"time", i}, {"text", ""}}));
    Value many = json(R"({"kind":"synchronized","language":"eng","description":"","timestampFormat":2,"contentType":1})");
    many["cues"] = cues;
    EXPECT_EQ(refusal(none, Value::array({many})), "At most 4096 lyrics cues are supported");
    // The limit applies to the sum of the cue texts: 40000 and 30000 each fit in 65536, but
    // together they make 70000.
    many["cues"] = Value::array({Value::object({{"time", 0}, {"text", std::string(40000, 'a')}}),
                                 Value::object({{"time", 0}, {"text", std::string(30000, 'a')}})});
    EXPECT_EQ(refusal(none, Value::array({many})), "Lyrics exceed 65536 text bytes");
    // Cue times may repeat but not fall, and 4294967295 is the largest value that four bytes can
    // hold.
    many["cues"] = Value::array({Value::object({{"time", 0}, {"text", ""}}), Value::object({{"time", 0}, {"text", ""}}),
                                 Value::object({{"time", 4294967295u}, {"text", ""}})});
    EXPECT_EQ(refusal(none, Value::array({many})), "accepted") << "equal times and the largest time pass";
    Value tooMany = Value::array();
    // The 65 records are identical, yet the count is what gets reported, so the length of the list
    // is checked before duplicates are looked for.
    for (int i = 0; i < 65; ++i) tooMany.push_back(json(kNewPlain));
    EXPECT_EQ(refusal(none, tooMany), "At most 64 lyrics records may be edited; original preserved");
    // A readOnly of false is allowed on a new record, unlike true, and empty text and an empty
    // description are valid values.
    EXPECT_EQ(refusal(none, json(R"([{"kind":"plain","language":"XXX","description":"","text":"","readOnly":false}])")), "accepted");
}

TEST(LyricEditPlan, SourceIndexRules) {
    const Value records = current({uslt("a", "x"), sylt("m", 1)});
    // A source index may be claimed once. Listing the same unchanged record twice is refused,
    // since one frame cannot stand for two records.
    Value repeated = Value::array({records[0], records[0]});
    EXPECT_EQ(refusal(records, repeated), "Repeated lyric source index");
    Value edited = records;
    // The record with MPEG times is fully read, so it has a description to change, but its
    // protection forbids the edit.
    edited[1]["description"] = "other";
    EXPECT_EQ(refusal(records, edited), "Protected lyric record cannot be edited");
    // The MPEG-time record can only be kept unchanged.
    Value kept = records;
    // A protected record that comes back unchanged does not block an edit to its unprotected
    // neighbour.
    kept[0]["text"] = "new";
    EXPECT_EQ(refusal(records, kept), "accepted");
}

TEST(LyricEditPlan, ProtectedDuplicatesCanBeKeptButNotJoined) {
    // Two frames with the same kind, language and description protect each other when they are
    // read. The planner must tolerate this clash that was already in the tag while refusing to
    // make it worse.
    const Value records = current({sylt("same"), sylt("same")});
    ASSERT_EQ(records[0]["readOnly"], true);
    // Without a sourceIndex this counts as a new record. Its cues differ from those of the
    // existing pair, but cues are not part of a record's identity.
    Value joined = json(R"({"kind":"synchronized","language":"eng","description":"same","timestampFormat":2,"contentType":1,"cues":[]})");
    EXPECT_EQ(refusal(records, Value::array({records[0], records[1], json(kNewPlain)})), "accepted");
    EXPECT_EQ(refusal(records, Value::array({records[0], records[1], joined})), "Duplicate lyric language/description");
    // The new record comes first here, so the duplicate check must look at the whole list and not
    // just at the records before it.
    EXPECT_EQ(refusal(records, Value::array({joined, records[0], records[1]})), "Duplicate lyric language/description");
}

TEST(LyricEditPlan, OpaqueRecordsAllowOnlyEditsThatKeepIdentities) {
    const Value records = current({uslt("a", "x"), uslt("b", "y", 0x40)});
    // The four fields are sourceIndex, kind, readOnly and reason. With no language or description
    // to compare, the planner cannot tell whether another record would collide with this one.
    ASSERT_EQ(records[1].size(), 4u) << "the flagged frame is opaque";
    Value text = records;
    // Changing just the text leaves the identity of record "a" as it was, so no new collision with
    // the opaque frame can arise.
    text[0]["text"] = "z";
    EXPECT_EQ(refusal(records, text), "accepted");
    const std::string opaque = "Opaque lyric records prevent adding or renaming records; their identities cannot be verified";
    Value renamed = records;
    // A new description gives the record a new identity, which might match the hidden one of the
    // opaque frame. Adding a record below carries the same risk.
    renamed[0]["description"] = "c";
    EXPECT_EQ(refusal(records, renamed), opaque);
    Value added = records;
    added.push_back(json(kNewPlain));
    EXPECT_EQ(refusal(records, added), opaque);
}

}  // namespace
