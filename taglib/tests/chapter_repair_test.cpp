// Chapter repair: the review of removals and a rebuilt table of contents,
// its C entry, and the approved repair against the current tag.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chapter_frames_builder.h"
#include "chapters/chapter_inspection.h"
#include "chapters/chapter_repair.h"
#include "dry_run_reply.h"
#include "json_value.h"
#include "structured/json_reader.h"
#include "zarn/tagsmith_chapters.h"

namespace {

using tagsmith::Bytes;
using tagsmith::structured::Value;
using namespace tagsmith::testing;
namespace chapters = tagsmith::chapters;

// Carries a chapter repair from inspected records to a frame plan. The review takes the source
// records, the ordinals to remove and the rebuild choice, and returns the complete target list
// with what was removed. The C entry wraps the same review in JSON. The plan step then needs the
// tag, an approval that repeats source and choices, and the target; it fails if any of them no
// longer agree. Records built by hand here have the same members that inspection produces.
Value chapter(uint64_t source, const std::string& id, uint64_t start) {
    return Value::object({{"sourceIndex", source}, {"readOnly", false}, {"elementId", id}, {"kind", "chapter"}, {"startTime", start},
                          {"endTime", start + 1}, {"startOffset", nullptr}, {"endOffset", nullptr}, {"title", ""},
                          {"titlePresent", false}, {"extraFrames", ""}});
}

// Tables are always ordered here, and the child list is not checked against any chapter, so broken
// graphs can be described.
Value table(uint64_t source, const std::string& id, bool topLevel, std::vector<std::string> children) {
    return Value::object({{"sourceIndex", source}, {"readOnly", false}, {"elementId", id}, {"kind", "toc"}, {"topLevel", topLevel},
                          {"ordered", true}, {"children", children}, {"title", ""}, {"titlePresent", false}, {"extraFrames", ""}});
}

std::vector<Value> chapterList(size_t count) {
    std::vector<Value> list;
    // Start times run from 1000 down to 994 and repeat, so a rebuild has to sort them and settle
    // ties. IDs and ordinals stay unique.
    for (size_t i = 0; i < count; ++i) list.push_back(chapter(i, "c" + std::to_string(i), 1000 - i % 7));
    return list;
}

// Removals are given as JSON text because some tests need values that no integer list could hold,
// such as null or 2.0.
tagsmith::Outcome<Value> review(const std::vector<Value>& source, const std::string& removals, bool rebuild) {
    return chapters::review_repair(source, json(removals), rebuild);
}

std::string reviewError(const std::vector<Value>& source, const std::string& removals, bool rebuild) {
    auto reviewed = review(source, removals, rebuild);
    return reviewed.ok() ? "reviewed" : reviewed.error();
}

TEST(ChapterRepairReview, KeepsASoundGraphAndRemovesExplicitly) {
    const std::vector<Value> sound = {chapter(0, "c1", 0), table(1, "t", true, {"c1"})};
    auto same = review(sound, "[]", false);
    ASSERT_TRUE(same.ok()) << same.error();
    EXPECT_EQ((*same)["records"], Value(sound));
    EXPECT_EQ((*same)["removed"], Value::array());
    EXPECT_EQ((*same)["rebuildContents"], false);

    // The ordinals have gaps on purpose: removal 6 means the record whose sourceIndex is 6, not a
    // position in this list of three.
    const std::vector<Value> twoTops = {chapter(3, "c1", 0), table(5, "a", true, {"c1"}), table(6, "b", true, {"c1"})};
    auto fixed = review(twoTops, "[6]", false);
    ASSERT_TRUE(fixed.ok()) << fixed.error();
    // A removed record is returned whole, with its ordinal and the cause, so that nothing
    // disappears without being shown.
    EXPECT_EQ((*fixed)["removed"].dump(), Value::array({Value::object({{"sourceIndex", 6}, {"record", twoTops[2]}, {"cause", "Explicit removal"}})}).dump());
    // Without c1 both tables also list a missing chapter, but the second top-level table is
    // reported first.
    EXPECT_EQ(reviewError(twoTops, "[3]", false), "Only one top-level TOC is allowed");
    // Removing a chapter does not take it out of the tables that list it. The caller must remove
    // the table too or ask for a rebuild.
    EXPECT_EQ(reviewError({chapter(0, "c1", 0), table(1, "t", true, {"c1"})}, "[0]", false), "TOC references a missing chapter/TOC");
}

TEST(ChapterRepairReview, RebuildsContentsInTimeOrder) {
    // A protected table does not block the rebuild, since every old table is dropped anyway. A
    // protected chapter does, as its ID and time cannot be read.
    Value protectedRecord = json(R"({"sourceIndex":2,"kind":"toc","readOnly":true,"reason":"Flagged chapter frames remain protected"})");
    const std::vector<Value> source = {chapter(0, "c1", 5000), chapter(1, "c2", 0), protectedRecord, chapter(3, "c3", 5000)};
    auto rebuilt = review(source, "[]", true);
    ASSERT_TRUE(rebuilt.ok()) << rebuilt.error();
    const Value& records = (*rebuilt)["records"];
    // Three chapters sorted by start time, then the one new table. The old table is gone from the
    // target.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0]["elementId"], "c2");
    EXPECT_EQ(records[1]["elementId"], "c1") << "equal start times keep their order";
    // The new table has no sourceIndex and no readOnly member, as it comes from no frame of the
    // tag.
    EXPECT_EQ(records[3].dump(), R"({"kind":"toc","elementId":"soundbench-contents-1","title":"Contents","titlePresent":true,)"
                                 R"("extraFrames":"","topLevel":true,"ordered":true,"children":["c2","c1","c3"]})");
    EXPECT_EQ((*rebuilt)["removed"][0]["cause"], "Contents reconstruction replaces the complete old TOC, including its nested metadata");
    EXPECT_EQ((*rebuilt)["removed"][0]["record"], protectedRecord);

    // A kept chapter already named like the new table moves the counter on.
    auto clash = review({chapter(0, "soundbench-contents-1", 0)}, "[]", true);
    ASSERT_TRUE(clash.ok()) << clash.error();
    EXPECT_EQ((*clash)["records"][1]["elementId"], "soundbench-contents-2");
    // With no chapter left no table is made, since a table needs at least one child. The missing
    // child "x" does not matter because its table is dropped.
    auto empty = review({table(0, "t", true, {"x"})}, "[]", true);
    ASSERT_TRUE(empty.ok()) << empty.error();
    EXPECT_EQ((*empty)["records"], Value::array());
}

TEST(ChapterRepairReview, SplitsLargeContentsIntoIntermediateTables) {
    auto rebuilt = review(chapterList(300), "[]", true);
    ASSERT_TRUE(rebuilt.ok()) << rebuilt.error();
    const Value& records = (*rebuilt)["records"];
    // A table holds at most 255 children, so 300 chapters need two tables of 255 and 45, and one
    // top-level table over them: 303 records.
    ASSERT_EQ(records.size(), 303u);
    EXPECT_EQ(records[300]["children"].size(), 255u);
    EXPECT_EQ(records[300]["topLevel"], false);
    EXPECT_EQ(records[301]["children"].size(), 45u);
    // The top-level table comes last and takes the next free number after the tables it lists.
    EXPECT_EQ(records[302]["elementId"], "soundbench-contents-3");
    EXPECT_EQ(records[302]["children"], json(R"(["soundbench-contents-1","soundbench-contents-2"])"));
    // 509 chapters need two tables and a top-level one, 512 records in all. With 510 the two
    // tables are exactly full and the total is 513.
    EXPECT_EQ(reviewError(chapterList(509), "[]", true), "reviewed");
    EXPECT_EQ(reviewError(chapterList(510), "[]", true), "Rebuilt contents would exceed the 512-record limit");
}

TEST(ChapterRepairReview, RefusesWithTheFirstProblem) {
    Value protectedChapter = json(R"({"sourceIndex":1,"kind":"chapter","readOnly":true,"reason":"r"})");
    EXPECT_EQ(reviewError({chapter(0, "c", 0), protectedChapter}, "[]", true),
              "Remove or resolve protected chapter records before rebuilding contents");
    // Naming the protected chapter for removal clears the way, and only the readable one goes into
    // the new table.
    EXPECT_EQ(reviewError({chapter(0, "c", 0), protectedChapter}, "[1]", true), "reviewed");
    struct Case {
        const char* name;
        std::vector<Value> source;
        const char* removals;
        bool rebuild;
        const char* error;
    };
    // The three damaged records each differ from a good one in a single member, so the expected
    // error can come only from that member.
    Value badStart = chapter(1, "d", 0);
    badStart["startTime"] = -5;
    Value noId = chapter(1, "d", 0);
    noId.erase("elementId");
    Value noReadOnly = chapter(1, "d", 0);
    noReadOnly.erase("readOnly");
    // Duplicate IDs appear twice because the message depends on the choice: a rebuild asks which
    // chapter to keep, while without one the graph check reports them. The value 2.0 is a whole
    // number but not a JSON integer, so it is no ordinal.
    const Case cases[] = {
        {"repeated removal", chapterList(5), "[3, 3]", false, "Unknown or repeated repair removal ordinal"},
        {"unknown removal", chapterList(5), "[9]", false, "Unknown or repeated repair removal ordinal"},
        {"fractional removal", chapterList(5), "[2.0]", false, "Repair removals must be source ordinals"},
        {"removals missing", chapterList(5), "null", false, "Repair removals must be an array of at most 512 source ordinals"},
        {"ordinal beyond 65535", {chapter(65536, "c", 0)}, "[]", false, "Invalid inspected chapter ordinal"},
        {"repeated ordinal", {chapter(1, "c", 0), chapter(1, "d", 0)}, "[]", false, "Invalid inspected repair source"},
        {"no readOnly", {noReadOnly}, "[]", false, "Invalid inspected repair source"},
        {"start time missing when rebuilding", {chapter(0, "c", 0), json(R"({"sourceIndex":1,"kind":"chapter","readOnly":false,"elementId":"d"})")}, "[]", true, "Chapter startTime must be a uint32"},
        {"duplicate IDs when rebuilding", {chapter(0, "c", 0), chapter(1, "c", 3)}, "[]", true, "Choose which duplicate chapter ID to retain before rebuilding contents"},
        {"duplicate IDs without rebuild", {chapter(0, "c", 0), chapter(1, "c", 3)}, "[]", false, "Chapter and TOC IDs must be unique"},
        {"bad start time", {chapter(0, "c", 0), badStart}, "[]", true, "Chapter startTime must be a uint32"},
        {"no element ID", {chapter(0, "c", 0), noId}, "[]", true, "Chapter elementId must be a string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reviewError(c.source, c.removals, c.rebuild), c.error);
    }
    EXPECT_EQ(reviewError(chapterList(513), "[]", false), "Repair requires all chapter records within the 512-record limit");
    Value many = Value::array();
    for (int i = 0; i < 513; ++i) many.push_back(i);
    // Most of these ordinals are unknown among five records, yet the length of the list is what
    // gets reported, so it is checked before the entries.
    EXPECT_EQ(chapters::review_repair(chapterList(5), many, false).error(),
              "Repair removals must be an array of at most 512 source ordinals");
}

std::string entry(const std::string& request) { return callDocumentEntry(tagsmith_chapter_repair_review, request).report; }

std::string entryError(const std::string& request) { return dryRunError(tagsmith_chapter_repair_review, request); }

TEST(ChapterRepairReviewEntry, AnswersTheReviewWithOkLast) {
    const std::string source = Value(std::vector<Value>{chapter(0, "c1", 0)}).dump();
    auto reply = tagsmith::structured::JsonReader::read(entry(R"({"source":)" + source + R"(,"remove":[],"rebuildContents":true})"));
    ASSERT_TRUE(reply.ok());
    // Members are collected in the order they were written, because the reply has to end with
    // "ok".
    std::vector<std::string> keys;
    for (const auto& [key, value] : reply->items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"records", "removed", "rebuildContents", "ok"}));
    // The one chapter and the table rebuilt around it.
    EXPECT_EQ((*reply)["records"].size(), 2u);
    EXPECT_EQ(entryError(R"([])"), "Chapter repair review must be an object");
    EXPECT_EQ(entryError(R"({"source":[],"remove":[]})"), "Use source/remove/rebuildContents for repair review");
    EXPECT_EQ(entryError(R"({"source":{},"remove":[],"rebuildContents":true})"), "Complete inspected source records are required");
    EXPECT_EQ(entryError(R"({"source":[],"remove":[],"rebuildContents":1})"), "Rebuild choice must be boolean");
    // Three members pass the check on the request's shape even though one has the wrong name. The
    // missing "remove" is then refused as a bad list.
    EXPECT_EQ(entryError(R"({"source":[],"removals":[],"rebuildContents":true})"),
              "Repair removals must be an array of at most 512 source ordinals");
    EXPECT_EQ(entryError(R"({"source":[],)"), "EOF while parsing a value at line 1 column 13");
    std::string padded = R"({"source":[],"remove":[],"rebuildContents":false})";
    // The limit is 48 MiB inclusive. Trailing spaces are valid JSON, so the request stays correct
    // while its length reaches the bound, and one more byte is refused for length alone.
    padded.resize(50331648, ' ');
    EXPECT_EQ(entryError(padded), "ok");
    padded.push_back(' ');
    EXPECT_EQ(entryError(padded), "Invalid chapter repair span");
    // Nothing is asserted: with no request and no callback the call must simply return.
    tagsmith_chapter_repair_review(nullptr, 0, nullptr, nullptr);
}

// A tag whose table lists a chapter that is gone: TIT2, CHAP c1 (1), CTOC (2), CHAP c2 (3).
tagsmith::lib::ParsedId3Tag brokenTag() {
    // Chapter c1 starts after c2 although it stands first in the tag, so a rebuilt table must
    // reverse them.
    return parsedTag(4, {textFrame("TIT2", "t"), {"CHAP", chapBody("c1", 5000, 6000)}, {"CTOC", ctocBody("toc", 3, {"c1", "gone"})},
                         {"CHAP", chapBody("c2", 0, 5000)}});
}

// These four members are the whole approval. Tests start from this valid form and then change one
// thing.
Value approval(const Value& source, const std::string& removals, bool rebuild) {
    return Value::object({{"source", source}, {"remove", json(removals)}, {"rebuildContents", rebuild}, {"reviewed", true}});
}

TEST(ChapterRepairPlan, AnApprovedRepairBecomesAPlan) {
    const auto tag = brokenTag();
    // The source has to come from inspecting this very tag, because the plan step compares it with
    // the tag's current records.
    const Value source = chapters::inspect_tag(tag)["records"];
    auto reviewed = chapters::review_repair(source.get<std::vector<Value>>(), json("[]"), true);
    ASSERT_TRUE(reviewed.ok()) << reviewed.error();
    auto plan = chapters::parse_repair_plan(tag, approval(source, "[]", true), (*reviewed)["records"]);
    ASSERT_TRUE(plan.ok()) << plan.error();
    // Only the table at position 2 is dropped. The chapters at 1 and 3 are unchanged and stay
    // where they are, so they need no new frames.
    EXPECT_EQ(plan->dropPositions, (std::set<size_t>{2}));
    ASSERT_EQ(plan->newFrames.size(), 1u);
    EXPECT_EQ(plan->newFrames[0].id, "CTOC");
    // Flags 3 means top-level and ordered, and c2 at time 0 precedes c1 at 5000. The title follows
    // as a UTF-8 TIT2 sub-frame.
    EXPECT_EQ(plan->newFrames[0].body,
              ctocBody("soundbench-contents-1", 3, {"c2", "c1"}, subframe("TIT2", concat({{3}, bytesOf("Contents")}))));
}

TEST(ChapterRepairPlan, RefusesAnythingButTheApprovedRepair) {
    const auto tag = brokenTag();
    const Value source = chapters::inspect_tag(tag)["records"];
    // Removing the broken table alone leaves two chapters and a sound graph, so this target is
    // valid and later refusals come from the altered argument.
    const Value target = (*chapters::review_repair(source.get<std::vector<Value>>(), json("[2]"), false))["records"];
    auto error = [&](const Value& approved, const Value& chaptersValue) {
        auto plan = chapters::parse_repair_plan(tag, approved, chaptersValue);
        return plan.ok() ? "planned" : plan.error();
    };
    EXPECT_EQ(error(approval(source, "[2]", false), target), "planned");
    EXPECT_EQ(error(json("[]"), target), "Chapter repair must be an object");
    Value unreviewed = approval(source, "[2]", false);
    unreviewed["reviewed"] = false;
    EXPECT_EQ(error(unreviewed, target), "Chapter repair requires source/remove/rebuildContents and explicit reviewed approval");
    Value fifth = approval(source, "[2]", false);
    // The approval must have exactly its four members; an unknown extra one is refused and not
    // ignored.
    fifth["note"] = "x";
    EXPECT_EQ(error(fifth, target), "Chapter repair requires source/remove/rebuildContents and explicit reviewed approval");
    Value stale = source;
    // The tag says 6000. One changed value is enough to make the approved source stale.
    stale[0]["endTime"] = 6001;
    EXPECT_EQ(error(approval(stale, "[2]", false), target), "Chapter repair source is incomplete or changed; review again");
    Value choice = approval(source, "[2]", false);
    choice["rebuildContents"] = "no";
    EXPECT_EQ(error(choice, target), "Rebuild choice must be boolean");
    // The review runs again on the approved choices, so its own errors come through. Removing c1
    // keeps the table that lists it.
    EXPECT_EQ(error(approval(source, "[1]", false), target), "TOC references a missing chapter/TOC");
    // The same two records in another order count as a different target.
    Value reordered = Value::array({target[1], target[0]});
    EXPECT_EQ(error(approval(source, "[2]", false), reordered), "Chapter repair differs from the approved complete target");
}

}  // namespace
