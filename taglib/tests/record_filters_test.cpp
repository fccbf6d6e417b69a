// Selection, conversion and ordering rules the tag modules share: frame
// lookups and plan frames, Latin-1, custom and Vorbis pair filters, name
// characters, LRC offset tags and chapter record orders.
#include <gtest/gtest.h>

#include <string>

#include "chapters/chapter_order.h"
#include "compat/plan_frames.h"
#include "filename/name_characters.h"
#include "id3_tag_builder.h"
#include "lib/latin1.h"
#include "lrc/lrc_rules.h"
#include "media/pair_filters.h"
#include "smart_names/name_case.h"

namespace {

using tagsmith::Bytes;
using tagsmith::structured::Value;
using namespace tagsmith::testing;
namespace compat = tagsmith::compat;
namespace media = tagsmith::media;

// The flagged TDRC sits at index 1 and the clean one at index 2, so the one match must report 2. A
// position therefore counts the flagged frames too and indexes the whole frame list.
TEST(PlanFrames, FindsOnlyUnflaggedFramesOfTheExactIdentifier) {
    TestFrame flagged = textFrame("TDRC", "1990");
    flagged.status = 0x40;
    auto tag = parsedTag(4, {textFrame("TIT2", "t"), flagged, textFrame("TDRC", "2000")});
    auto found = compat::find_unflagged_frames(tag.frames, "TDRC");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].position, 2u);
    // The result points into tag.frames and holds no copy, so the tag must outlive it and its
    // frame list must not be changed while the result is in use.
    EXPECT_EQ(found[0].frame, &tag.frames[2]);
    EXPECT_TRUE(compat::find_unflagged_frames(tag.frames, "tdrc").empty());
}

// A body of 300 bytes tells the two size forms apart. Version 4 stores seven bits per byte, so 300
// = 2 * 128 + 44 gives 0, 0, 2, 0x2C. Version 3 stores plain big-endian, so 300 = 256 + 44 gives
// 0, 0, 1, 0x2C. A body under 128 bytes would look the same in both.
TEST(PlanFrames, RenderSizesForTheTargetVersion) {
    auto four = compat::render_plan_frames({{"TXXX", Bytes(300, 'x')}, {"TDRC", {}}}, 4);
    ASSERT_EQ(four.size(), 2u);
    EXPECT_EQ(Bytes(four[0].frame.begin(), four[0].frame.begin() + 10), (Bytes{'T', 'X', 'X', 'X', 0, 0, 2, 0x2C, 0, 0}));
    // An empty body still yields a frame: the ten header bytes with size zero.
    EXPECT_EQ(four[1].frame, (Bytes{'T', 'D', 'R', 'C', 0, 0, 0, 0, 0, 0}));
    auto three = compat::render_plan_frames({{"TXXX", Bytes(300, 'x')}}, 3);
    EXPECT_EQ(Bytes(three[0].frame.begin() + 4, three[0].frame.begin() + 8), (Bytes{0, 0, 1, 0x2C}));
    EXPECT_EQ(three[0].frame.size(), 310u);
}

// Each body is the encoding byte followed by the text, so é under encoding 0 becomes 0, 0xE9. The
// euro sign lies above 0xFF and fails the whole call, although the TYER before it could be
// encoded. Encoding 2 is refused even for plain digits.
TEST(PlanFrames, EncodeTextsOrStopAtTheFirstFailure) {
    auto latin = compat::encode_frame_texts({{"TYER", "1999"}, {"TDAT", "\u00e9"}}, 0);
    ASSERT_TRUE(latin.ok());
    EXPECT_EQ((*latin)[1].body, (Bytes{0, 0xE9}));
    auto euro = compat::encode_frame_texts({{"TYER", "1999"}, {"TIME", "\u20ac"}}, 0);
    ASSERT_FALSE(euro.ok());
    EXPECT_EQ(euro.error(), "Text is not representable in Latin-1");
    auto bad = compat::encode_frame_texts({{"TYER", "1999"}}, 2);
    EXPECT_EQ(bad.error(), "Invalid encoding");
    // Empty text is a success with no bytes, which callers must keep apart from a failure.
    EXPECT_TRUE(tagsmith::lib::encode_latin1("").ok());
    EXPECT_TRUE(tagsmith::lib::encode_latin1("")->empty());
}

// Dropping "mood" removes values 1, 2 and 5. MOODS stays because the whole name must match, and
// the kept pairs keep their order.
TEST(PairFilters, DropNamesIgnoringOnlyAsciiCase) {
    std::vector<media::TextPair> pairs = {{"Mood", "1"}, {"MOOD", "2"}, {"MOODS", "3"}, {"\u00d6L", "4"}, {"mood", "5"}};
    auto kept = media::drop_pairs_named(pairs, "mood");
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].value, "3");
    EXPECT_EQ(kept[1].value, "4");
    EXPECT_EQ(media::drop_pairs_named(pairs, "\u00f6l").size(), 5u) << "non-ASCII letters compare exactly";
}

// The argument is a generic key, not a Vorbis name: TrackTitle stands for TITLE in any case, so
// values a and c go. MY_FIELD is no generic key, so nothing is dropped even though a pair has that
// very name.
TEST(PairFilters, DropVorbisPairsOfOneGenericKey) {
    std::vector<media::TextPair> pairs = {{"TITLE", "a"}, {"ARTIST", "b"}, {"title", "c"}, {"MY_FIELD", "d"}};
    auto kept = media::drop_vorbis_pairs_for_key(pairs, "TrackTitle");
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].name, "ARTIST");
    EXPECT_EQ(kept[1].name, "MY_FIELD");
    EXPECT_EQ(media::drop_vorbis_pairs_for_key(pairs, "MY_FIELD").size(), 4u) << "an unmapped name maps to no key";
}

// A letter after a hyphen starts a new word, but one after an apostrophe or a digit does not. The
// rest of a word is lowered, as STOP shows. Upper-casing can lengthen the text: ß becomes SS.
TEST(NameCharacters, TitleCaseRemovalAndCleaning) {
    struct Case {
        const char* text;
        const char* title;
    } cases[] = {
        {"don't STOP-me now", "Don't Stop-Me Now"},
        {"2nd place", "2nd Place"},
        {"ÉLAN vital", "Élan Vital"},
        {"ßig", "SSig"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(tagsmith::smart_names::title_case(c.text), c.title) << c.text;
    // Removal is case-sensitive, so the capital A of Apple stays.
    EXPECT_EQ(tagsmith::smart_names::remove_characters("Banana Apple", "a"), "Bnn Apple");
    // Ü and ï share their first UTF-8 byte, 0xC3. Removal has to work on whole characters, as
    // removing single bytes would damage the Ü.
    EXPECT_EQ(tagsmith::smart_names::remove_characters("Ünïcode", "ï"), "Üncode");
    EXPECT_EQ(tagsmith::smart_names::remove_characters("keep", ""), "keep");
    EXPECT_EQ(tagsmith::filename::clean_characters("a/b: c?"), "a_b_ c_");
    // One underscore replaces one character, not one byte. U+0085 takes two bytes but gives a
    // single underscore, and with the six punctuation marks after it that makes seven.
    EXPECT_EQ(tagsmith::filename::clean_characters("t\tx\u0085\"*<>\\|\u00e9"), "t_x_______\u00e9");
}

// Two of the five entries pass. The key must match as a whole, which rules out "offsets", and the
// value must be a number, which rules out "fast". Accepted tags keep document order and their own
// spelling of the key.
TEST(LrcOffsetTags, SelectValidOffsetKeysInAnyCase) {
    Value metadata = Value::array({Value::object({{"key", "offset"}, {"value", "+250"}}),
                                   Value::object({{"key", "OffSet"}, {"value", "-10"}}),
                                   Value::object({{"key", "offsets"}, {"value", "5"}}),
                                   Value::object({{"key", "offset"}, {"value", "fast"}}),
                                   Value::object({{"key", "ar"}, {"value", "x"}})});
    auto tags = tagsmith::lrc::collect_offset_tags(metadata.get_ref<const Value::array_t&>());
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
    // The failure is asserted before error() is read, so an entry that is accepted by mistake ends
    // the test here.
    for (const auto& c : cases) {
        auto tag = tagsmith::lrc::validate_metadata_entry(c.entry);
        ASSERT_FALSE(tag.ok()) << c.name;
        EXPECT_EQ(tag.error(), c.error) << c.name;
    }
    // The offset range is that of a signed 32-bit integer: -2147483648 is its lowest value and
    // passes, while 2147483648 in the table is one above its highest.
    EXPECT_TRUE(tagsmith::lrc::validate_metadata_entry(Value::object({{"key", "offset"}, {"value", "-2147483648"}})).ok());
    // Outer spaces and a colon are allowed in a value, and the value comes back untrimmed.
    const Value spaced = Value::object({{"key", "ti"}, {"value", " a:b "}});
    EXPECT_EQ(tagsmith::lrc::validate_metadata_entry(spaced)->value, " a:b ");
}

TEST(RecordOrders, StableAscendingAndElementIds) {
    std::vector<Value> starts = {Value::object({{"startTime", 500}, {"elementId", "a"}}),
                                 Value::object({{"startTime", 100}, {"elementId", "b"}}),
                                 Value::object({{"startTime", 500}, {"elementId", "c"}})};
    // Sorting happens in place and must be stable: a and c both start at 500 and keep their order
    // behind b at 100.
    tagsmith::chapters::order_by_start_time(starts);
    EXPECT_EQ(tagsmith::chapters::collect_element_ids(starts), (std::vector<Value>{"b", "a", "c"}));
    std::vector<Value> chapters = {Value::object({{"elementId", "c2"}, {"startTime", 9000000000ull}}),
                                   Value::object({{"startTime", 5}}), Value::object({{"elementId", 7}, {"startTime", 5}})};
    tagsmith::chapters::order_by_start_time(chapters);
    // Ids are returned as they stand, the number 7 included, and a missing id becomes null. The
    // list so keeps one entry per record, in record order.
    EXPECT_EQ(tagsmith::chapters::collect_element_ids(chapters), (std::vector<Value>{Value(), 7, "c2"}));
    // A record that is no object also yields null instead of being skipped.
    EXPECT_EQ(tagsmith::chapters::collect_element_ids({Value("not an object")}), (std::vector<Value>{Value()}));
}

}  // namespace
