// The chapter graph check over record lists, and the chapter summary of
// whole tags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chapter_frames_builder.h"
#include "chapters/chapter_graph.h"
#include "chapters/chapter_inspection.h"
#include "json_value.h"

namespace {

using tagsmith::Bytes;
using tagsmith::structured::Value;
using namespace tagsmith::testing;
namespace chapters = tagsmith::chapters;

// Feeds record lists written as JSON to the graph check and reports "sound" or the first error.
// Whole tags take the longer way through summary, which builds a version 4 tag, inspects it and
// returns the records with a verdict on whether they may be edited. The same graph errors
// therefore show up twice, as a status in the first group of tests and as the reason text in the
// second. Records reach the graph check as loose JSON, so missing and wrongly typed members are
// part of what is tested.
std::string check(const std::string& records) {
    auto status = chapters::validate_graph(json(records).get<std::vector<Value>>());
    return status.ok() ? "sound" : status.error();
}

TEST(ChapterGraph, AcceptsWhatTheTagFormatAllows) {
    EXPECT_EQ(check("[]"), "sound");
    // A shared child, an unlisted chapter, no top-level table.
    EXPECT_EQ(check(R"([{"kind":"toc","elementId":"A","children":["B","C"]},{"kind":"toc","elementId":"B","children":["D"]},)"
                    R"({"kind":"toc","elementId":"C","children":["D"]},{"kind":"chapter","elementId":"D"},{"kind":"chapter","elementId":"E"}])"),
              "sound");
    // Children are followed for tables only, so a stray list on a chapter is ignored even when it
    // names an unknown ID.
    EXPECT_EQ(check(R"([{"kind":"chapter","elementId":"c","children":["nothing"]}])"), "sound") << "a chapter is a leaf";
    // Only a real true marks a table as top-level. The string "yes" does not count, so "u" stays
    // the single top-level table, and both tables may share "c".
    EXPECT_EQ(check(R"([{"kind":"toc","elementId":"t","topLevel":"yes","children":["c"]},{"kind":"toc","elementId":"u","topLevel":true,"children":["c"]},{"kind":"chapter","elementId":"c"}])"),
              "sound");
}

TEST(ChapterGraph, RefusesWithTheFirstProblem) {
    struct Case {
        const char* name;
        const char* records;
        const char* error;
    };
    // Several rows break more than one rule, and the expected text shows which is met first. In
    // the row with a top-level table as child, "a" and "t" also form a cycle, but the misuse of
    // the top-level table is reported.
    const Case cases[] = {
        {"protected record", R"([{"sourceIndex":0,"kind":"chapter","readOnly":true,"reason":"x"}])", "Opaque chapter identities prevent graph editing"},
        {"not an object", R"([1])", "Opaque chapter identities prevent graph editing"},
        {"empty ID", R"([{"elementId":""}])", "Chapter IDs need 1–255 non-NUL bytes"},
        {"ID beyond Latin-1", R"([{"elementId":"€"}])", "Chapter IDs must use Latin-1 bytes"},
        {"duplicate IDs", R"([{"kind":"chapter","elementId":"c1"},{"kind":"toc","elementId":"c1","children":["c1"]}])", "Chapter and TOC IDs must be unique"},
        {"two top-level tables", R"([{"kind":"toc","elementId":"a","topLevel":true},{"kind":"toc","elementId":"b","topLevel":true}])", "Only one top-level TOC is allowed"},
        {"children missing", R"([{"kind":"toc","elementId":"a"}])", "TOC children must be an array"},
        {"no children", R"([{"kind":"toc","elementId":"a","children":[]}])", "Each TOC needs 1–255 children"},
        {"child number", R"([{"kind":"toc","elementId":"a","children":[1]}])", "TOC children must be IDs"},
        {"child twice", R"([{"kind":"toc","elementId":"a","children":["c","c"]},{"kind":"chapter","elementId":"c"}])", "Repeated child or top-level TOC used as a child"},
        {"top-level as child", R"([{"kind":"toc","elementId":"a","children":["t"]},{"kind":"toc","elementId":"t","topLevel":true,"children":["a"]}])", "Repeated child or top-level TOC used as a child"},
        {"missing child", R"([{"kind":"toc","elementId":"a","children":["c9"]}])", "TOC references a missing chapter/TOC"},
        {"two-table cycle", R"([{"kind":"toc","elementId":"A","children":["B"]},{"kind":"toc","elementId":"B","children":["A"]}])", "TOC graph contains a cycle"},
        {"table listing itself", R"([{"kind":"toc","elementId":"A","children":["A"]}])", "TOC graph contains a cycle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(check(c.records), c.error);
    }
    // The 256 children are distinct and all exist, so the count is the only rule broken.
    Value wide = json(R"({"kind":"toc","elementId":"t"})");
    std::vector<Value> records{wide};
    for (int i = 0; i < 256; ++i) {
        // The table is looked up through records[0] in each round because the push_back below may
        // reallocate the vector and would leave a held reference dangling.
        records[0]["children"].push_back("c" + std::to_string(i));
        records.push_back(Value::object({{"kind", "chapter"}, {"elementId", "c" + std::to_string(i)}}));
    }
    EXPECT_EQ(chapters::validate_graph(records).error(), "Each TOC needs 1–255 children");
}

// Each table lists the next one, which makes a path 200000 links deep. A check that recursed per
// link could exhaust the call stack here.
TEST(ChapterGraph, LongChainsNeedNoDeepStack) {
    std::vector<Value> records;
    for (int i = 0; i < 200000; ++i)
        records.push_back(Value::object({{"kind", "toc"}, {"elementId", "t" + std::to_string(i)}, {"children", {"t" + std::to_string(i + 1)}}}));
    records.push_back(Value::object({{"kind", "chapter"}, {"elementId", "t200000"}}));
    EXPECT_TRUE(chapters::validate_graph(records).ok());
    // The last record becomes a table that points back to t0, closing the whole chain into one
    // loop.
    records.back() = Value::object({{"kind", "toc"}, {"elementId", "t200000"}, {"children", {"t0"}}});
    EXPECT_EQ(chapters::validate_graph(records).error(), "TOC graph contains a cycle");
}

Value summary(const std::vector<TestFrame>& frames) { return chapters::inspect_tag(parsedTag(4, frames)); }

TEST(ChapterInspection, SummarisesTheTag) {
    // Frames of other kinds give no record, and a tag without chapters is writable.
    EXPECT_EQ(summary({textFrame("TIT2", "t")}).dump(), R"({"records":[],"writable":true,"limited":false,"recordCount":0,"reason":""})");
    Value sound = summary({textFrame("TIT2", "t"), textFrame("TPE1", "a"), {"CHAP", chapBody("c1", 0, 10)},
                           {"CTOC", ctocBody("toc", 3, {"c1"})}});
    // The source index counts all frames of the tag, not just chapter frames: TIT2 is 0, TPE1 is
    // 1, so the CHAP is 2.
    EXPECT_EQ(sound["records"][0]["sourceIndex"], 2);
    EXPECT_EQ(sound["records"][1]["kind"], "toc");
    EXPECT_EQ(sound["writable"], true);
    // A frame that is refused still leaves a record, marked read-only and carrying the parser's
    // message. Its identity is unknown to the graph check, so the whole tag stops being writable.
    Value flagged = summary({{"CHAP", chapBody("c1", 0, 10), 0, 0x40}});
    EXPECT_EQ(flagged.dump(), R"({"records":[{"sourceIndex":0,"kind":"chapter","readOnly":true,"reason":"Flagged chapter frames remain protected"}],)"
                              R"("writable":false,"limited":false,"recordCount":1,"reason":"Opaque chapter identities prevent graph editing"})");
    Value broken = summary({{"CTOC", ctocBody("toc", 0, {"gone"})}});
    EXPECT_EQ(broken["writable"], false);
    EXPECT_EQ(broken["reason"], "TOC references a missing chapter/TOC");
    EXPECT_EQ(broken["records"][0]["readOnly"], false) << "a broken graph leaves its records readable";
}

TEST(ChapterInspection, ReadsOnly512Frames) {
    std::vector<TestFrame> frames;
    for (int i = 0; i < 513; ++i) frames.push_back({"CHAP", chapBody("c" + std::to_string(i), 0, 1)});
    // All 513 frames are counted but only 512 become records. A cut list is not writable.
    Value limited = summary(frames);
    EXPECT_EQ(limited["records"].size(), 512u);
    EXPECT_EQ(limited["limited"], true);
    EXPECT_EQ(limited["recordCount"], 513);
    EXPECT_EQ(limited["writable"], false);
    // The reason stays empty here, so a caller has to look at the limited flag to tell why the tag
    // is not writable.
    EXPECT_EQ(limited["reason"], "");
}

}  // namespace
