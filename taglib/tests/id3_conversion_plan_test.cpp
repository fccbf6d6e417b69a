// The whole-tag conversion plan: options, decisions per frame, date merges,
// duplicates, paging, the private archive, and the compatibility entry.
#include <gtest/gtest.h>

#include <string>

#include "compat/conversion_plan.h"
#include "compat/frame_archive.h"
#include "id3_test_tags.h"
#include "rich/edit_application.h"
#include "rich/tag_inspection.h"
#include "structured/json_writer.h"
#include "zarn/tagsmith_id3.h"
#include "zarn/tagsmith_structured.h"

namespace {

using namespace std::string_literals;
using namespace id3test;
using tagsmith::compat::planConversion;

// The reader's result is dereferenced without a check, so each literal passed here must be
// well-formed JSON. The refusals tested below concern option values, not syntax.
Value options(const std::string& json) { return *tagsmith::structured::JsonReader::read(json); }

// Parses the tag and plans it, for tests that expect a plan. EXPECT is used because the ASSERT
// macros need a void function, so a failed plan is recorded with its error and an empty plan is
// returned, and the calling test runs on. Tests that expect a refusal call planConversion
// themselves.
tagsmith::compat::ConversionPlan plan(const Bytes& tag, const std::string& json) {
    auto planned = planConversion(parse(tag), options(json));
    EXPECT_TRUE(planned) << json << ": " << (planned ? "" : planned.error());
    return planned ? *planned : tagsmith::compat::ConversionPlan{};
}

// Two Latin-1 text frames with indexes 0 and 1, which makes "2" the first index out of range in
// the refusals. The s suffix keeps the embedded zero: "\0Song"s is five bytes, the encoding byte
// and four letters.
const Bytes kTwoFrames = tagOf(3, storedFrame("TIT2", "\0Song"s, 3) + storedFrame("TALB", "\0Album"s, 3));

TEST(Id3ConversionPlan, RefusedOptions) {
    // Resolution keys are frame indexes in plain decimal form, so a leading zero, a sign or an
    // empty key is refused, and so is a number too large for 64 bits. "auto" and "merge" appear in
    // reports as states of a frame but cannot be sent as decisions. The version must be an integer
    // in the JSON itself, as 3.0 is refused.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"version":4,"target":1})", "Unknown compatibility option"},
        {R"({})", "Choose ID3v2.3 or ID3v2.4"},
        {R"({"version":"3"})", "Choose ID3v2.3 or ID3v2.4"},
        {R"({"version":3.0})", "Choose ID3v2.3 or ID3v2.4"},
        {R"({"version":2})", "Choose ID3v2.3 or ID3v2.4"},
        {R"({"version":4,"encoding":8})", "Encoding must be a string"},
        {R"({"version":4,"page":-1})", "Page must be an integer from 0 to 128"},
        {R"({"version":4,"page":1.5})", "Page must be an integer from 0 to 128"},
        {R"({"version":4,"page":129})", "Page must be an integer from 0 to 128"},
        {R"({"version":3,"encoding":"utf8"})", "Choose UTF-16 or Latin-1 for v2.3; UTF-8 is available in v2.4"},
        {R"({"version":4,"encoding":"UTF8"})", "Choose UTF-16 or Latin-1 for v2.3; UTF-8 is available in v2.4"},
        {R"({"version":4,"resolutions":[]})", "Resolutions must be an object"},
        {R"({"version":4,"resolutions":{"01":"drop"}})", "Invalid frame resolution"},
        {R"({"version":4,"resolutions":{"+1":"drop"}})", "Invalid frame resolution"},
        {R"({"version":4,"resolutions":{"-1":"drop"}})", "Invalid frame resolution"},
        {R"({"version":4,"resolutions":{"":"drop"}})", "Invalid frame resolution"},
        {R"({"version":4,"resolutions":{"2":"drop"}})", "Invalid frame resolution"},
        {R"({"version":4,"resolutions":{"99999999999999999999":"drop"}})", "Invalid frame resolution"},
        {R"({"version":4,"resolutions":{"0":"auto"}})", "Invalid frame resolution"},
        {R"({"version":4,"resolutions":{"0":"merge"}})", "Invalid frame resolution"},
        {R"({"version":4,"resolutions":{"0":1}})", "Invalid frame resolution"},
        // The option checks run in their order: the version before the encoding.
        {R"({"encoding":9})", "Choose ID3v2.3 or ID3v2.4"},
    };
    for (const auto& [json, error] : cases) {
        // The plan must fail before error() can be read, hence the ASSERT; the JSON text in the
        // message tells which case broke.
        auto planned = planConversion(parse(kTwoFrames), options(json));
        ASSERT_FALSE(planned) << json;
        EXPECT_EQ(planned.error(), error) << json;
    }
}

TEST(Id3ConversionPlan, DefaultEncodingsAndReportShape) {
    auto up = plan(kTwoFrames, R"({"version":4})");
    EXPECT_EQ(up.report["encoding"], "utf8");
    EXPECT_EQ(plan(kTwoFrames, R"({"version":3})").report["encoding"], "utf16");
    std::vector<std::string> keys;
    for (const auto& [key, value] : up.report.items()) keys.push_back(key);
    // Comparing vectors fixes the order of the keys as well as their names, so a new report field
    // has to be added at its exact place here.
    EXPECT_EQ(keys, (std::vector<std::string>{"ok", "ready", "sourceVersion", "targetVersion", "encoding", "encodingScope", "frameCount",
                                              "unresolved", "limitedConversions", "archives", "discarded", "restored", "issueCount",
                                              "page", "pageSize", "issues", "changeCount", "changes", "target"}));
    // The compact text pins the key order inside a change too. The 5 bytes are the encoding byte
    // plus the four letters of "Song"; the 10-byte frame header is not counted.
    EXPECT_EQ(tagsmith::structured::compactJson(up.report["changes"][0]),
              R"({"index":0,"frame":"TIT2","output":["TIT2"],"action":"auto","note":"","text":"Song","reviewLimited":false,"bytes":5})");
    // The converted tag holds the output frames in source order, without padding.
    EXPECT_EQ(up.tag, tagOf(4, storedFrame("TIT2", "\3Song"s, 4) + storedFrame("TALB", "\3Album"s, 4)));
    // The report's target is what inspection gives for the finished bytes when they are parsed
    // again, so it describes the written tag and not the plan's intentions.
    EXPECT_EQ(up.report["target"], tagsmith::rich::inspect_tag(parse(up.tag)));
}

TEST(Id3ConversionPlan, EmptyTagIsReadyWithTheHeaderAlone) {
    // With no frames there is nothing to decide, so the plan is ready at once and its tag is a
    // bare v2.4 header, not an empty byte string.
    auto empty = plan(tagOf(3, ""), R"({"version":4})");
    EXPECT_EQ(empty.report["ready"], true);
    EXPECT_TRUE(empty.report["issues"].empty());
    EXPECT_TRUE(empty.report["changes"].empty());
    EXPECT_EQ(empty.tag, tagOf(4, ""));
}

TEST(Id3ConversionPlan, IssuesListWorkingChoicesAndResolutionsSettleThem) {
    // Each frame needs a decision for its own reason: an artist value that itself contains a
    // slash, a chapter, a frame with flag bytes set, and a time with seconds. The timestamp
    // literal is split after "\3" because an octal escape takes up to three digits: "\32024" would
    // start with the single byte \320.
    const Bytes tag = tagOf(4, storedFrame("TPE1", "\3A/B\0C"s, 4) + storedFrame("CHAP", "ch\0"s, 4) +
                                   storedFrame("POPM", "x\0\1"s, 4, 0x0040) + storedFrame("TDRC", "\3" "2024-05-12T10:30:45"s, 4));
    auto review = plan(tag, R"({"version":3})");
    EXPECT_EQ(review.report["ready"], false);
    EXPECT_EQ(review.report["unresolved"], 4);
    // One open issue is enough to withhold the result: the target is null and the tag is empty, so
    // a caller cannot write a partly converted tag.
    EXPECT_TRUE(review.report["target"].is_null());
    EXPECT_TRUE(review.tag.empty());
    const Value& issues = review.report["issues"];
    ASSERT_EQ(issues.size(), 4u);
    // The choices depend on the frame. "first" is offered for the artists because one value can
    // stand alone, while the chapter can just be archived or dropped.
    EXPECT_EQ(issues[0]["choices"], Value::array({"archive", "drop", "first"}));
    EXPECT_EQ(issues[0]["selected"], "auto");
    EXPECT_EQ(issues[1]["choices"], Value::array({"archive", "drop"}));
    EXPECT_EQ(issues[2]["reason"], "Frame flags require an explicit archive or discard decision");
    EXPECT_EQ(issues[3]["reason"], "ID3v2.3 cannot retain this timestamp's complete precision");
    // "reduce" is offered because v2.3 dates reach down to minutes: 10:30:45 could be kept as
    // 10:30 with the 45 seconds lost.
    EXPECT_EQ(issues[3]["choices"], Value::array({"archive", "drop", "reduce"}));

    // The keys are positions in the source tag, so they keep their meaning although two of the
    // four frames do not reach the output.
    auto settled = plan(tag, R"({"version":3,"resolutions":{"0":"first","1":"archive","2":"drop","3":"drop"}})");
    EXPECT_EQ(settled.report["ready"], true);
    EXPECT_EQ(settled.report["archives"], 1);
    // The two discarded frames are POPM and TDRC. The values lost through "first" are told in that
    // change's note and do not raise this count.
    EXPECT_EQ(settled.report["discarded"], 2);
    const Value& changes = settled.report["changes"];
    EXPECT_EQ(changes[0]["note"], "Only the first value is retained; later values are discarded");
    EXPECT_EQ(changes[1]["output"], Value::array({"PRIV"}));
    EXPECT_EQ(changes[2]["output"], Value::array());
    EXPECT_EQ(changes[2]["note"], "Explicitly discarded");
    EXPECT_EQ(changes[2]["bytes"], 3) << "the body length, without the frame header";
    auto out = parse(settled.tag);
    ASSERT_EQ(out.frames.size(), 2u);
    // The retained value is "A/B" with its slash, and the second value "C" is gone. It is now
    // UTF-16 with a little-endian byte order mark. The literal is split before "A" because a hex
    // escape would otherwise take that letter as another digit.
    EXPECT_EQ(out.frames[0].body, bytesOf("\1\xFF\xFE" "A\0/\0B\0"s));
}

TEST(Id3ConversionPlan, LongPreviewIsCutAndCounted) {
    const std::string longText(65537, 'x');
    // Both texts are one byte over the 65536-byte preview. The second is dropped, so the count of
    // limited conversions stays at 1: a discarded frame does not add to it.
    const Bytes tag = tagOf(3, storedFrame("TIT2", "\0"s + longText, 3) + storedFrame("TIT3", "\0"s + longText, 3));
    auto p = plan(tag, R"({"version":4,"resolutions":{"1":"drop"}})");
    EXPECT_EQ(p.report["limitedConversions"], 1);
    EXPECT_EQ(p.report["changes"][0]["reviewLimited"], true);
    EXPECT_EQ(p.report["changes"][0]["text"].get<std::string>().size(), 65536u);
    // A text of exactly 65536 bytes is shown whole and is not marked as limited, so the limit
    // itself is inclusive.
    const Bytes exact = tagOf(3, storedFrame("TIT2", "\0"s + std::string(65536, 'x'), 3));
    EXPECT_EQ(plan(exact, R"({"version":4})").report["changes"][0]["reviewLimited"], false);
}

TEST(Id3ConversionPlan, DuplicateTextFramesAreRefused) {
    // The frames are judged in order and the earlier one wins: frames 0 and 2 are accepted, frames
    // 1 and 3 are refused. For TXXX the key is the decoded description, here "k" in Latin-1 and in
    // UTF-16; the values "a" and "b" differ and do not help.
    const Bytes tag = tagOf(3, storedFrame("TDRC", "\0" "2001"s, 3) + storedFrame("TYER", "\0" "1999"s, 3) +
                                   storedFrame("TXXX", "\0k\0a"s, 3) + storedFrame("TXXX", "\1\xFF\xFEk\0\0\0b\0"s, 3));
    auto p = plan(tag, R"({"version":4})");
    // TYER becomes TDRC after the TDRC was accepted; the "first" trial gives the same key.
    ASSERT_EQ(p.report["issues"].size(), 2u);
    EXPECT_EQ(p.report["issues"][0]["index"], 1);
    EXPECT_EQ(p.report["issues"][0]["reason"], "Conversion would produce a duplicate text frame");
    // "first" is missing from the choices because a choice is listed when it would work, and this
    // one would still give a second TDRC.
    EXPECT_EQ(p.report["issues"][0]["choices"], Value::array({"archive", "drop"}));
    EXPECT_EQ(p.report["issues"][1]["index"], 3) << "TXXX with the same description in another encoding";
}

TEST(Id3ConversionPlan, DateMergeOfYearDayAndTime) {
    // TDAT holds the day before the month and TIME the hour before the minute, so "1999", "3112"
    // and "2359" become 1999-12-31T23:59.
    const Bytes tag = tagOf(3, storedFrame("TYER", "\0" "1999"s, 3) + storedFrame("TDAT", "\0" "3112"s, 3) +
                                   storedFrame("TIME", "\0" "2359"s, 3));
    auto merged = plan(tag, R"({"version":4})");
    ASSERT_EQ(merged.report["ready"], true);
    // A merged frame has a shorter change entry without output, text or bytes, since its content
    // is carried by the TDRC. A reader of the report must not expect those keys in each change.
    EXPECT_EQ(tagsmith::structured::compactJson(merged.report["changes"][1]),
              R"({"index":1,"frame":"TDAT","action":"merge","note":"Date/time combined into TDRC; content retained"})");
    EXPECT_EQ(merged.report["changes"][2]["action"], "merge");
    EXPECT_EQ(merged.tag, tagOf(4, storedFrame("TDRC", "\3" "1999-12-31T23:59"s, 4)));

    // A resolution on any of the three, or an impossible date, converts them one by one.
    auto resolved = plan(tag, R"({"version":4,"resolutions":{"2":"drop"}})");
    // With TIME dropped by the resolution, TYER becomes a TDRC alone and TDAT is left as the
    // single issue, because v2.4 has no frame for a day and month without a year.
    ASSERT_EQ(resolved.report["issues"].size(), 1u);
    EXPECT_EQ(resolved.report["issues"][0]["frame"], "TDAT");
    // "3002" is 30 February. The date is checked against the calendar before the merge, so TDAT
    // falls back to its own conversion and fails there.
    const Bytes impossible = tagOf(3, storedFrame("TYER", "\0" "1999"s, 3) + storedFrame("TDAT", "\0" "3002"s, 3));
    EXPECT_EQ(plan(impossible, R"({"version":4})").report["issues"][0]["reason"],
              "Frame has no supported representation in the target version");
    // Without TIME the merge gives the date alone.
    const Bytes dateOnly = tagOf(3, storedFrame("TDAT", "\0" "0102"s, 3) + storedFrame("TYER", "\0" "2004"s, 3));
    EXPECT_EQ(plan(dateOnly, R"({"version":4})").tag, tagOf(4, storedFrame("TDRC", "\3" "2004-02-01"s, 4)));
}

TEST(Id3ConversionPlan, PagesWindowEachListOnItsOwn) {
    std::string frames;
    // The number at the end makes each UFID body different. The CHAP that follows has index 600
    // and becomes the single issue.
    for (int i = 0; i < 600; ++i) frames += storedFrame("UFID", "o\0" + std::to_string(i), 3);
    frames += storedFrame("CHAP", "c\0"s, 3);
    const Bytes tag = tagOf(3, frames);
    auto second = plan(tag, R"({"version":4,"page":1})");
    EXPECT_EQ(second.report["changeCount"], 600);
    // A page holds 512 entries, so page 1 of 600 changes starts at index 512 and has 600 - 512 =
    // 88 left. The unresolved CHAP is counted among the issues and not among the changes.
    ASSERT_EQ(second.report["changes"].size(), 88u);
    EXPECT_EQ(second.report["changes"][0]["index"], 512);
    // The count covers the whole list whatever page is asked for, so a caller can see that an
    // issue exists although this page shows none.
    EXPECT_EQ(second.report["issueCount"], 1);
    EXPECT_TRUE(second.report["issues"].empty()) << "the only issue is on page 0";
    EXPECT_EQ(plan(tag, R"({"version":4})").report["issues"].size(), 1u);
}

TEST(Id3ConversionPlan, ConvertedBodyAbove16MiBFailsThePlan) {
    // Latin-1 doubles in UTF-16.
    const Bytes tag = tagOf(3, storedFrame("TIT2", "\0"s + std::string(9 << 20, 'a'), 3));
    auto planned = planConversion(parse(tag), options(R"({"version":3})"));
    // Size is a failure of the whole plan and not an issue on one frame, so no report comes back.
    ASSERT_FALSE(planned);
    EXPECT_EQ(planned.error(), "Converted ID3 tag exceeds 16 MiB; choose a smaller representation or review individual archives");
}

TEST(Id3FrameArchive, RoundTripToTheSourceVersion) {
    const std::string tsop = storedFrame("TSOP", "\3Sort"s, 4);
    const Bytes v4 = tagOf(4, tsop + storedFrame("TIT2", "\3T"s, 4));
    auto down = plan(v4, R"({"version":3,"resolutions":{"0":"archive"}})");
    ASSERT_EQ(down.report["ready"], true);
    auto v3 = parse(down.tag);
    ASSERT_EQ(v3.frames[0].id, "PRIV");
    // The 53 bytes are a 37-byte prefix, one byte for the source version, and the stored TSOP
    // frame with its 10-byte header and 5-byte body.
    EXPECT_EQ(v3.frames[0].body.size(), 48u + 5u);
    // The version byte follows the prefix directly, at offset 37. A later plan compares it with
    // its target to decide whether the archive can be restored.
    EXPECT_EQ(v3.frames[0].body[37], 4);

    // No resolution is given: an archive made from v2.4 is restored by itself when the target is
    // v2.4. TSOP returns byte for byte, while TIT2 is converted from UTF-16 to UTF-8 in the usual
    // way.
    auto back = plan(down.tag, R"({"version":4})");
    EXPECT_EQ(back.report["restored"], 1);
    EXPECT_EQ(back.report["changes"][0]["note"], "Original frame restored from private archive; original encoding retained");
    EXPECT_EQ(back.report["changes"][0]["output"], Value::array({"TSOP"}));
    EXPECT_EQ(back.tag, tagOf(4, tsop + storedFrame("TIT2", "\3T"s, 4)));

    // The target is now v2.3 but the archive holds a v2.4 frame, so it is not opened.
    auto again = plan(down.tag, R"({"version":3})");
    EXPECT_EQ(again.report["restored"], 0);
    EXPECT_EQ(parse(again.tag).frames[0].raw, v3.frames[0].raw) << "the archive stays an opaque PRIV";

    // Archiving the archive again does not nest it.
    auto rearchived = plan(down.tag, R"({"version":4,"resolutions":{"0":"archive"}})");
    EXPECT_EQ(parse(rearchived.tag).frames[0].body, v3.frames[0].body);
}

TEST(Id3FrameArchive, FlaggedFramesTravelInsideAndComeBackWithTheirFlags) {
    const std::string flagged = storedFrame("POPM", "x\0\5"s, 3, 0x0040);
    // The two numbers are the version the frame comes from and the version of the tag that will
    // hold it. The stored bytes are a complete frame for the second, so they can be placed in a
    // v2.4 tag as they are.
    auto archived = tagsmith::compat::archiveFrame(parse(tagOf(3, flagged)).frames[0], 3, 4);
    auto v4 = parse(tagOf(4, std::string(archived.stored.begin(), archived.stored.end())));
    // The archive was made for v3, so a plan to v3 restores it with its flag bytes.
    auto restored = tagsmith::compat::restoreArchivedFrame(v4.frames[0], 3);
    ASSERT_TRUE(restored);
    // The whole raw frame is compared, header included, because the flag bytes lie in the header
    // and a comparison of bodies would miss their loss.
    EXPECT_EQ(std::string(restored->raw.begin(), restored->raw.end()), flagged);
    EXPECT_EQ(restored->flags(), 0x0040);
}

TEST(Id3FrameArchive, ArchivesThatAreNotRestored) {
    const std::string prefix(tagsmith::compat::kArchivePrefix);
    const std::string one = storedFrame("TIT2", "\0A"s, 3);
    // Each case breaks one condition for restoring. The foreign owner is as long as the real one,
    // so the marker and the version byte sit at their usual offsets and the owner text alone must
    // tell them apart. The unreadable frame declares 9 bytes of body but has 1.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"another owner", storedFrame("PRIV", "org.other.owner.id3.original.xxx\0ZSB1\3"s + one, 3)},
        {"flagged archive", storedFrame("PRIV", prefix + "\3" + one, 3, 0x0040)},
        {"two frames inside", storedFrame("PRIV", prefix + "\3" + one + one, 3)},
        {"unreadable inside", storedFrame("PRIV", prefix + "\3" + "TIT2\0\0\0\x09\0\0A"s, 3)},
        {"made for the other version", storedFrame("PRIV", prefix + "\4" + one, 3)},
    };
    for (const auto& [name, priv] : cases) {
        auto p = plan(tagOf(3, priv), R"({"version":3})");
        EXPECT_EQ(p.report["restored"], 0) << name;
        // An unflagged PRIV stays as it is; a flagged one needs a decision like any flagged frame.
        if (std::string(name) == "flagged archive") EXPECT_EQ(p.report["unresolved"], 1);
        else EXPECT_EQ(p.tag, tagOf(3, priv)) << name;
    }
}

TEST(Id3FrameArchive, RestoredChaptersAndDuplicates) {
    const std::string prefix(tagsmith::compat::kArchivePrefix);
    // The 16 zero bytes fill the four 32-bit time and offset fields after the element ID, so the
    // chapter is complete and is held back for what it is, not for being malformed.
    const std::string chap = storedFrame("CHAP", "c\0"s + std::string(16, '\0'), 3);
    auto chapters = plan(tagOf(3, storedFrame("PRIV", prefix + "\3" + chap, 3)), R"({"version":3})");
    EXPECT_EQ(chapters.report["issues"][0]["reason"], "Chapter archive restoration requires explicit timing, offset and TOC review");
    EXPECT_EQ(chapters.report["restored"], 0);

    const std::string title = storedFrame("TIT2", "\0A"s, 3);
    auto duplicate = plan(tagOf(3, title + storedFrame("PRIV", prefix + "\3" + title, 3)), R"({"version":3})");
    // The archive is opened and counted as restored before the duplicate check refuses its title.
    // A chapter is stopped earlier and leaves the count at 0.
    EXPECT_EQ(duplicate.report["restored"], 1);
    EXPECT_EQ(duplicate.report["issues"][0]["reason"], "Conversion would produce a duplicate text frame");
}

// The entry.

Reply compat(const Bytes& tag, const std::string& request) {
    Reply reply;
    // Refusals and results alike must reach the callback exactly once; this check runs for each
    // request sent through the helper.
    tagsmith_compat_process(tag.data(), tag.size(), data(request), request.size(), capture, &reply);
    EXPECT_EQ(reply.calls, 1);
    return reply;
}

TEST(Id3CompatEntry, RefusalsInTheirOrder) {
    Reply nothing;
    // Without a callback there is nobody to answer, so the entry must return before it reads the
    // null pointers that are passed with a length of 99.
    tagsmith_compat_process(nullptr, 99, nullptr, 99, nullptr, &nothing);
    EXPECT_EQ(nothing.calls, 0);

    Reply span;
    tagsmith_compat_process(nullptr, 0, data("{}"), 2, capture, &span);
    EXPECT_EQ(span.report, R"({"ok":false,"error":"Invalid compatibility span"})");
    // 16777227 is 16 MiB plus 11, one byte more than a 16 MiB body with its 10-byte header.
    const Bytes big(16777227, 0);
    EXPECT_EQ(compat(big, "{}").error(), "Invalid compatibility span");

    // The expected text is taken from the reader itself, asked for an object as the entry does, so
    // rewording a parser message does not break this test.
    EXPECT_EQ(compat(kTwoFrames, "").error(), tagsmith::structured::JsonReader::read("", tagsmith::structured::JsonTarget::Object).error());
    EXPECT_EQ(compat(kTwoFrames, "[]").error(), tagsmith::structured::JsonReader::read("[]", tagsmith::structured::JsonTarget::Object).error());
    EXPECT_EQ(compat(kTwoFrames, R"({"title":"x"})").error(), "Compatibility plan required");
    EXPECT_EQ(compat(kTwoFrames, R"({"__id3":5})").error(), "Compatibility plan must be an object");
    // An edit failure comes first, before the plan's own kind is looked at.
    auto editFailure = tagsmith::rich::apply_edits(parse(kTwoFrames), options(R"({"__unknown":1})"));
    ASSERT_FALSE(editFailure);
    EXPECT_EQ(compat(kTwoFrames, R"({"__id3":5,"__unknown":1})").error(), editFailure.error());
    // The request has no edits, yet the flagged title is refused here. The plan would have listed
    // such a frame as an issue with choices, but the edit step runs before it.
    EXPECT_EQ(compat(tagOf(3, storedFrame("TIT2", "\0A"s, 3, 0x0040)), R"({"__id3":{"version":4}})").error(),
              "Flagged editable ID3 frames are unsupported; original file was preserved");
    EXPECT_EQ(compat(kTwoFrames, R"({"__id3":{"version":5}})").error(), "Choose ID3v2.3 or ID3v2.4");
}

TEST(Id3CompatEntry, ConvertsAndAcceptsGcf) {
    const std::string json = R"({"__id3":{"version":4,"encoding":"utf16"}})";
    auto reply = compat(kTwoFrames, json);
    ASSERT_EQ(reply.json()["ready"], true) << reply.report;
    EXPECT_EQ(reply.output, tagOf(4, storedFrame("TIT2", "\1\xFF\xFES\0o\0n\0g\0"s, 4) + storedFrame("TALB", "\1\xFF\xFE" "A\0l\0b\0u\0m\0"s, 4)));

    std::string gcf;
    // The lambda captures nothing so that it can be passed as a C function pointer; the string
    // travels through the context argument instead. The bytes are copied within the call.
    ASSERT_TRUE(tagsmith_structured_convert(data(json), json.size(), TAGSMITH_FORMAT_GCF,
                                            [](const uint8_t* bytes, size_t length, void* context) {
                                                static_cast<std::string*>(context)->assign(reinterpret_cast<const char*>(bytes), length);
                                            },
                                            &gcf));
    // The entry is not told the format of the request and has to recognise it from the bytes.
    // Equal reports and equal output show that both forms lead to the same plan.
    auto fromGcf = compat(kTwoFrames, gcf);
    EXPECT_EQ(fromGcf.report, reply.report);
    EXPECT_EQ(fromGcf.output, reply.output);

    // Edits apply before the conversion, to the tag the plan then converts.
    const std::string withEdit = R"({"title":"New","__id3":{"version":3}})";
    {
        auto edited = compat(kTwoFrames, withEdit);
        auto converted = parse(edited.output);
        ASSERT_FALSE(converted.frames.empty()) << edited.report;
        EXPECT_EQ(converted.fields["title"], "New");
        EXPECT_EQ(converted.frames.front().body[0], 1) << "UTF-16 in the v2.3 target";
    }

    auto unready = compat(tagOf(3, storedFrame("CHAP", "c\0"s, 3)), R"({"__id3":{"version":4}})");
    // An unready plan is still a normal reply with a report, but it brings no output bytes. A
    // caller has to look at "ready" before writing anything.
    EXPECT_EQ(unready.json()["ready"], false);
    EXPECT_TRUE(unready.output.empty());
}

}  // namespace
