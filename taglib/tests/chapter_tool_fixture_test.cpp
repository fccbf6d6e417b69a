// Chapters across other tools: CHAP and CTOC frames written by
// python3-mutagen read by us, and our edited chapter frames read by mutagen
// and by ffprobe, in both ID3v2 versions.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "base64/base64.h"
#include "id3_tool_fixture.h"
#include "zarn/tagsmith_chapters.h"

namespace {

using tagsmith::Bytes;
using tagsmith::structured::Value;
using tagsmith::testing::Id3ToolFixtures;
using tagsmith::testing::haveTool;
using tagsmith::testing::kPython;

// Three seconds of silence, then chapters c0 "Verse" (0-1 s, byte offsets
// 100 and 200), c1 "Chorus" (1-2 s, with a TIT3 beside its title) and a
// top-level ordered table listing both.
const char* kWriter = R"(
import sys
from mutagen.id3 import ID3, CHAP, CTOC, CTOCFlags, TIT2, TIT3
path, version = sys.argv[1], int(sys.argv[2])
enc = 1 if version == 3 else 3
t = ID3()
t.add(CHAP(element_id='c0', start_time=0, end_time=1000, start_offset=100, end_offset=200,
           sub_frames=[TIT2(encoding=enc, text=['Verse'])]))
t.add(CHAP(element_id='c1', start_time=1000, end_time=2000,
           sub_frames=[TIT3(encoding=enc, text=['second']), TIT2(encoding=enc, text=['Chorus \u266a'])]))
t.add(CTOC(element_id='toc', flags=CTOCFlags.TOP_LEVEL | CTOCFlags.ORDERED, child_element_ids=['c0', 'c1'],
           sub_frames=[TIT2(encoding=enc, text=['Contents'])]))
t.save(path, v2_version=version, v1=0)
open(sys.argv[3], 'w').write('{}')
)";

// Loading with translate=False stops mutagen from converting the tag to version 2.4 in memory, so
// the version and the frames reported are the ones on disk. Chapters and tables are keyed by
// element ID, so two frames with the same ID would show as one entry.
const char* kReader = R"(
import json, sys
from mutagen.id3 import ID3
t = ID3(sys.argv[1], translate=False)
def subs(f): return {k: [str(x) for x in v.text] for k, v in f.sub_frames.items()}
out = {'version': t.version[1], 'chapters': {}, 'tables': {}}
for f in t.getall('CHAP'):
    out['chapters'][f.element_id] = {'start': f.start_time, 'end': f.end_time, 'startOffset': f.start_offset,
                                     'endOffset': f.end_offset, 'sub': subs(f)}
for f in t.getall('CTOC'):
    out['tables'][f.element_id] = {'flags': int(f.flags), 'children': f.child_element_ids, 'sub': subs(f)}
json.dump(out, open(sys.argv[2], 'w'))
)";

class ChapterToolFixtures : public Id3ToolFixtures {
protected:
    bool toolsPresent() {
        return std::system((std::string(kPython) + " -c 'import mutagen' 2>/dev/null").c_str()) == 0 && haveTool("ffmpeg") &&
               haveTool("ffprobe");
    }

    // The order matters: ffmpeg runs with -y and replaces the whole file, so the tag has to be
    // written after the audio. The version goes into the file name and is also the writer script's
    // second argument, which picks the text encoding and the tag version to save.
    std::filesystem::path mp3WithChapters(int version) {
        auto path = dir_ / ("chapters-v2" + std::to_string(version) + ".mp3");
        run("ffmpeg -hide_banner -loglevel error -y -f lavfi -i anullsrc=r=44100:cl=mono -t 3 -c:a libmp3lame -b:a 32k " + path.string());
        pythonJson(kWriter, path.string() + " " + std::to_string(version));
        return path;
    }

    // The probe.json file is reused by each call, so the result has to be read before the next
    // probe. A report that does not parse records a nonfatal failure and gives an empty Value,
    // which then fails the caller's size check.
    Value ffprobeChapters(const std::filesystem::path& path) {
        run("ffprobe -v error -show_chapters -of json -o " + (dir_ / "probe.json").string() + " " + path.string());
        std::ifstream in(dir_ / "probe.json");
        auto value = tagsmith::structured::JsonReader::read(std::string(std::istreambuf_iterator<char>(in), {}));
        EXPECT_TRUE(value.ok());
        return value.ok() ? (*value)["chapters"] : Value();
    }
};

// Returns a copy of the first record with that ID. A missing record is a nonfatal failure, so the
// test goes on with a default Value and its later checks on that record fail as well.
Value byId(const Value& records, const std::string& id) {
    for (const auto& record : records) {
        if (record["elementId"] == id) return record;
    }
    ADD_FAILURE() << "no record " << id;
    return Value();
}

TEST_F(ChapterToolFixtures, MutagenFramesReadAndOurFramesReadBackVersion4) {
    if (!toolsPresent()) GTEST_SKIP() << "python3-mutagen or ffmpeg is not installed";
    auto path = mp3WithChapters(4);
    // An edit with an empty request changes nothing here and serves to fetch the snapshot that the
    // rest of the test compares and edits.
    Value snapshot = edit(path, "{}");
    ASSERT_EQ(snapshot["chaptersWritable"], true) << snapshot["chapterWarning"];
    const Value& records = snapshot["chapters"];
    ASSERT_EQ(records.size(), 3u);
    Value c0 = byId(records, "c0");
    EXPECT_EQ(c0["startOffset"], 100);
    EXPECT_EQ(c0["endOffset"], 200);
    EXPECT_EQ(c0["title"], "Verse");
    EXPECT_EQ(c0["extraFrames"], "");
    Value c1 = byId(records, "c1");
    EXPECT_EQ(c1["title"], "Chorus ♪");
    // The writer gave c1 no byte offsets. Mutagen then stores 0xFFFFFFFF, the ID3 marker for an
    // offset that is not used, and the snapshot has to show that as null and not as a number.
    EXPECT_EQ(c1["startOffset"], nullptr);
    // TIT2 becomes the record's title, while the TIT3 beside it has no field of its own and
    // travels as base64 of the raw frame. An ID3v2.4 frame header takes 10 bytes, so a size above
    // 10 proves that the frame has a body too.
    auto extra = tagsmith::base64::decodeCanonical(c1["extraFrames"].get<std::string>());
    ASSERT_TRUE(extra && extra->size() > 10);
    EXPECT_EQ(std::string(extra->begin(), extra->begin() + 4), "TIT3");
    Value toc = byId(records, "toc");
    EXPECT_EQ(toc["topLevel"], true);
    EXPECT_EQ(toc["ordered"], true);
    EXPECT_EQ(toc["children"], Value::array({"c0", "c1"}));
    EXPECT_EQ(toc["title"], "Contents");

    // Retitle c0 (its offsets stay), add c2 and list it.
    Value edited = Value::array();
    // The loop takes each record by value, so the changes go into the copies and the snapshot
    // stays as it was read. Records that are not changed, such as c1, are sent back as well, since
    // the request holds the full list.
    for (Value record : records) {
        if (record["elementId"] == "c0") record["title"] = "Intro verse";
        if (record["elementId"] == "toc") record["children"].push_back("c2");
        edited.push_back(record);
    }
    edited.push_back(Value::object({{"kind", "chapter"}, {"elementId", "c2"}, {"startTime", 2000}, {"endTime", 3000},
                                    {"startOffset", nullptr}, {"endOffset", nullptr}, {"title", "Bridge"}, {"titlePresent", true},
                                    {"extraFrames", ""}}));
    edit(path, Value::object({{"__chapters", edited}}).dump());

    Value m = pythonJson(kReader, path.string());
    EXPECT_EQ(m["version"], 4);
    // Comparing the whole object also proves that both byte offsets survived the new title and
    // that no second TIT2 or other sub-frame was added.
    EXPECT_EQ(m["chapters"]["c0"], tagsmith::structured::JsonReader::read(
                                       R"({"start":0,"end":1000,"startOffset":100,"endOffset":200,"sub":{"TIT2":["Intro verse"]}})")
                                       .value());
    EXPECT_EQ(m["chapters"]["c1"]["sub"]["TIT3"], Value::array({"second"})) << "opaque sub-frames travel unchanged";
    EXPECT_EQ(m["chapters"]["c2"]["end"], 3000);
    // The null offsets of the new record are written as 0xFFFFFFFF, which is 4294967295, the
    // reverse of what the read of c1 showed above.
    EXPECT_EQ(m["chapters"]["c2"]["startOffset"], 4294967295u);
    EXPECT_EQ(m["tables"]["toc"]["children"], Value::array({"c0", "c1", "c2"}));
    // The value 3 is the top-level bit (2) together with the ordered bit (1), so adding a child
    // left both flags set.
    EXPECT_EQ(m["tables"]["toc"]["flags"], 3);

    // ffprobe lists chapters in frame order; rewritten frames follow the kept ones.
    Value probed = ffprobeChapters(path);
    ASSERT_EQ(probed.size(), 3u);
    // Keying by start time makes the comparison independent of the order in which ffprobe lists
    // the chapters. The times are compared as integers in milliseconds, so no rounding of seconds
    // comes into it.
    std::map<int64_t, std::pair<int64_t, std::string>> byStart;
    for (const auto& chapter : probed)
        byStart[chapter["start"].get<int64_t>()] = {chapter["end"].get<int64_t>(), chapter["tags"]["title"].get<std::string>()};
    EXPECT_EQ(byStart[0], std::make_pair(int64_t{1000}, std::string("Intro verse")));
    EXPECT_EQ(byStart[1000], std::make_pair(int64_t{2000}, std::string("Chorus ♪")));
    EXPECT_EQ(byStart[2000], std::make_pair(int64_t{3000}, std::string("Bridge")));
}

// ID3v2.3 has no UTF-8 text encoding, so the writer uses encoding 1 (UTF-16) for this version. The
// note sign in the title of c1 lies outside Latin-1, so it survives only if both directions handle
// UTF-16.
TEST_F(ChapterToolFixtures, Version3TitlesAreUtf16AndARebuiltTableIsRead) {
    if (!toolsPresent()) GTEST_SKIP() << "python3-mutagen or ffmpeg is not installed";
    auto path = mp3WithChapters(3);
    Value snapshot = edit(path, "{}");
    const Value& records = snapshot["chapters"];
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(byId(records, "c1")["title"], "Chorus ♪");

    // Drop the old table and let the repair build a new one, as the host would after a review.
    Value source = records;
    std::string request = R"({"source":)" + source.dump() + R"(,"remove":[],"rebuildContents":true})";
    std::string reviewReport;
    // The callback copies the report into reviewReport through the context pointer, so the text
    // can be used after the call. The report is parsed straight after the call, which relies on
    // the callback having run by then.
    tagsmith_chapter_repair_review(reinterpret_cast<const uint8_t*>(request.data()), request.size(),
                                   [](const char* report, size_t length, const uint8_t*, size_t, void* context) {
                                       static_cast<std::string*>(context)->assign(report, length);
                                   },
                                   &reviewReport);
    auto reviewed = tagsmith::structured::JsonReader::read(reviewReport);
    ASSERT_TRUE(reviewed.ok());
    ASSERT_EQ((*reviewed)["ok"], true) << reviewReport;
    // The approval repeats the source, the remove list and the rebuild choice of the review
    // request and adds the reviewed flag. The records from the review go in beside it as the
    // chapter edit, so both halves describe the same repair.
    Value approval = Value::object({{"source", source}, {"remove", Value::array()}, {"rebuildContents", true}, {"reviewed", true}});
    edit(path, Value::object({{"__chapterRepair", approval}, {"__chapters", (*reviewed)["records"]}}).dump());

    Value m = pythonJson(kReader, path.string());
    EXPECT_EQ(m["version"], 3);
    EXPECT_EQ(m["chapters"]["c1"]["sub"]["TIT2"], Value::array({"Chorus ♪"}));
    // A count of one shows that the old table "toc" is gone and was replaced, not joined, by the
    // rebuilt one.
    EXPECT_EQ(m["tables"].size(), 1u);
    const Value& rebuilt = m["tables"]["soundbench-contents-1"];
    EXPECT_EQ(rebuilt["children"], Value::array({"c0", "c1"}));
    EXPECT_EQ(rebuilt["flags"], 3);
    EXPECT_EQ(rebuilt["sub"]["TIT2"], Value::array({"Contents"}));
    EXPECT_EQ(ffprobeChapters(path).size(), 2u);
}

}  // namespace
