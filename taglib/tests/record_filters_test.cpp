// Selection, conversion and ordering rules the tag modules share: frame
// lookups and plan frames, Latin-1, custom and Vorbis pair filters, name
// characters, LRC offset tags and record orders.
#include <gtest/gtest.h>

#include <string>

#include "chapters/chapter_order.h"
#include "compat/plan_frames.h"
#include "filename/clean_characters.h"
#include "id3_tag_builder.h"
#include "lib/latin1.h"
#include "lrc/cue_order.h"
#include "lrc/offset_tags.h"
#include "media/pair_filters.h"
#include "smart_names/name_case.h"

namespace {

using tagsmith::Bytes;
using tagsmith::structured::Value;
using namespace tagsmith::testing;
namespace compat = tagsmith::compat;
namespace media = tagsmith::media;

TEST(PlanFrames, FindsOnlyUnflaggedFramesOfTheExactIdentifier) {
    TestFrame flagged = textFrame("TDRC", "1990");
    flagged.status = 0x40;
    auto tag = parsedTag(4, {textFrame("TIT2", "t"), flagged, textFrame("TDRC", "2000")});
    auto found = compat::findUnflaggedFrames(tag.frames, "TDRC");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].position, 2u);
    EXPECT_EQ(found[0].frame, &tag.frames[2]);
    EXPECT_TRUE(compat::findUnflaggedFrames(tag.frames, "tdrc").empty());
}

TEST(PlanFrames, RenderSizesForTheTargetVersion) {
    auto four = compat::renderPlanFrames({{"TXXX", Bytes(300, 'x')}, {"TDRC", {}}}, 4);
    ASSERT_EQ(four.size(), 2u);
    EXPECT_EQ(Bytes(four[0].frame.begin(), four[0].frame.begin() + 10), (Bytes{'T', 'X', 'X', 'X', 0, 0, 2, 0x2C, 0, 0}));
    EXPECT_EQ(four[1].frame, (Bytes{'T', 'D', 'R', 'C', 0, 0, 0, 0, 0, 0}));
    auto three = compat::renderPlanFrames({{"TXXX", Bytes(300, 'x')}}, 3);
    EXPECT_EQ(Bytes(three[0].frame.begin() + 4, three[0].frame.begin() + 8), (Bytes{0, 0, 1, 0x2C}));
    EXPECT_EQ(three[0].frame.size(), 310u);
}

TEST(PlanFrames, EncodeTextsOrStopAtTheFirstFailure) {
    auto latin = compat::encodeFrameTexts({{"TYER", "1999"}, {"TDAT", "\u00e9"}}, 0);
    ASSERT_TRUE(latin.ok());
    EXPECT_EQ((*latin)[1].body, (Bytes{0, 0xE9}));
    auto euro = compat::encodeFrameTexts({{"TYER", "1999"}, {"TIME", "\u20ac"}}, 0);
    ASSERT_FALSE(euro.ok());
    EXPECT_EQ(euro.error(), "Text is not representable in Latin-1");
    auto bad = compat::encodeFrameTexts({{"TYER", "1999"}}, 2);
    EXPECT_EQ(bad.error(), "Invalid encoding");
    EXPECT_TRUE(tagsmith::lib::encode_latin1("").ok());
    EXPECT_TRUE(tagsmith::lib::encode_latin1("")->empty());
}

TEST(PairFilters, DropNamesIgnoringOnlyAsciiCase) {
    std::vector<media::TextPair> pairs = {{"Mood", "1"}, {"MOOD", "2"}, {"MOODS", "3"}, {"\u00d6L", "4"}, {"mood", "5"}};
    auto kept = media::dropPairsNamed(pairs, "mood");
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].value, "3");
    EXPECT_EQ(kept[1].value, "4");
    EXPECT_EQ(media::dropPairsNamed(pairs, "\u00f6l").size(), 5u) << "non-ASCII letters compare exactly";
}

TEST(PairFilters, DropVorbisPairsOfOneGenericKey) {
    std::vector<media::TextPair> pairs = {{"TITLE", "a"}, {"ARTIST", "b"}, {"title", "c"}, {"MY_FIELD", "d"}};
    auto kept = media::dropVorbisPairsForKey(pairs, "TrackTitle");
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].name, "ARTIST");
    EXPECT_EQ(kept[1].name, "MY_FIELD");
    EXPECT_EQ(media::dropVorbisPairsForKey(pairs, "MY_FIELD").size(), 4u) << "an unmapped name maps to no key";
}

TEST(NameCharacters, TitleCaseRemovalAndCleaning) {
    struct Case {
        const char* text;
        const char* title;
    } cases[] = {
        {"don't STOP-me now", "Don't Stop-Me Now"},
        {"2nd place", "2nd Place"},
        {"ÉLAN vital", "Élan Vital"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(tagsmith::smart_names::titleCase(c.text), c.title) << c.text;
    EXPECT_EQ(tagsmith::smart_names::removeCharacters("Banana Apple", "a"), "Bnn Apple");
    EXPECT_EQ(tagsmith::smart_names::removeCharacters("Ünïcode", "ï"), "Üncode");
    EXPECT_EQ(tagsmith::smart_names::removeCharacters("keep", ""), "keep");
    EXPECT_EQ(tagsmith::filename::cleanCharacters("a/b: c?"), "a_b_ c_");
    EXPECT_EQ(tagsmith::filename::cleanCharacters("t\tx\u0085\"*<>\\|\u00e9"), "t_x_______\u00e9");
}

TEST(LrcOffsetTags, SelectValidOffsetKeysInAnyCase) {
    Value metadata = Value::array({Value::object({{"key", "offset"}, {"value", "+250"}}),
                                   Value::object({{"key", "OffSet"}, {"value", "-10"}}),
                                   Value::object({{"key", "offsets"}, {"value", "5"}}),
                                   Value::object({{"key", "offset"}, {"value", "fast"}}),
                                   Value::object({{"key", "ar"}, {"value", "x"}})});
    auto tags = tagsmith::lrc::collectOffsetTags(metadata);
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0].value, "+250");
    EXPECT_EQ(tags[1].key, "OffSet");
}

TEST(LrcMetadataEntry, ChecksInOrder) {
    struct Case {
        const char* name;
        Value entry;
        const char* error;
    } cases[] = {
        {"extra member", Value::object({{"key", "ar"}, {"value", "x"}, {"z", 1}}), "LRC metadata requires only key and value"},
        {"key number", Value::object({{"key", 1}, {"value", "x"}}), "LRC key must be a string"},
        {"value number", Value::object({{"key", "ar"}, {"value", 1}}), "LRC value must be a string"},
        {"all digits", Value::object({{"key", "12"}, {"value", "x"}}), "Invalid LRC metadata key"},
        {"space in key", Value::object({{"key", "a r"}, {"value", "x"}}), "Invalid LRC metadata key"},
        {"line break", Value::object({{"key", "ar"}, {"value", "a\nb"}}), "LRC text exceeds limits or contains an embedded line break/NUL"},
        {"bracket", Value::object({{"key", "ti"}, {"value", "a]b"}}), "LRC metadata cannot contain brackets"},
        {"offset too big", Value::object({{"key", "offset"}, {"value", "2147483648"}}), "LRC offset must be a signed 32-bit millisecond integer"},
        {"offset sign only", Value::object({{"key", "OFFSET"}, {"value", "-"}}), "LRC offset must be a signed 32-bit millisecond integer"},
    };
    for (const auto& c : cases) {
        auto tag = tagsmith::lrc::validateMetadataEntry(c.entry);
        ASSERT_FALSE(tag.ok()) << c.name;
        EXPECT_EQ(tag.error(), c.error) << c.name;
    }
    EXPECT_TRUE(tagsmith::lrc::validateMetadataEntry(Value::object({{"key", "offset"}, {"value", "-2147483648"}})).ok());
    EXPECT_EQ(tagsmith::lrc::validateMetadataEntry(Value::object({{"key", "ti"}, {"value", " a:b "}}))->value, " a:b ");
}

TEST(RecordOrders, StableAscendingAndElementIds) {
    std::vector<Value> cues = {Value::object({{"time", 500}, {"text", "a"}}), Value::object({{"time", 100}, {"text", "b"}}),
                               Value::object({{"time", 500}, {"text", "c"}})};
    tagsmith::lrc::orderByTime(cues);
    EXPECT_EQ(cues[0]["text"], "b");
    EXPECT_EQ(cues[1]["text"], "a");
    EXPECT_EQ(cues[2]["text"], "c");
    std::vector<Value> chapters = {Value::object({{"elementId", "c2"}, {"startTime", 9000000000ull}}),
                                   Value::object({{"startTime", 5}}), Value::object({{"elementId", 7}, {"startTime", 5}})};
    tagsmith::chapters::order_by_start_time(chapters);
    EXPECT_EQ(tagsmith::chapters::collect_element_ids(chapters), (std::vector<Value>{Value(), 7, "c2"}));
    EXPECT_EQ(tagsmith::chapters::collect_element_ids({Value("not an object")}), (std::vector<Value>{Value()}));
}

}  // namespace
