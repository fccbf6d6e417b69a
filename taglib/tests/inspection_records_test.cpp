// The list builders of inspection documents: multi-value warnings, raw item
// and picture records of a general-reader tag, and chapter frame records
// with their read-only fallback.
#include <gtest/gtest.h>

#include <string>

#include "base64/base64.h"
#include "chapters/chapter_frame_records.h"
#include "id3_tag_builder.h"
#include "media/generic_keys.h"
#include "media/inspection_records.h"
#include "media/multi_value_warnings.h"

namespace {

using tagsmith::Bytes;
using tagsmith::structured::Value;
using namespace tagsmith::testing;
namespace media = tagsmith::media;

// A warning needs an array with at least two values: one value, an empty array and a plain string
// give none. The warnings follow the order of the fields in the document; sorted by bytes,
// "composer" would come before "Ärtist".
TEST(MultiValueWarnings, OnePerFieldWithSeveralValues) {
    Value multiple = Value::object({{"title", Value::array({"a"})},
                                    {"Ärtist", Value::array({"a", "b", "c"})},
                                    {"genre", "Rock"},
                                    {"album", Value::array()},
                                    {"composer", Value::array({"x", "y"})}});
    EXPECT_EQ(media::collect_multi_value_warnings(multiple),
              (std::vector<std::string>{"Ärtist: multiple values; changing this field replaces them",
                                        "composer: multiple values; changing this field replaces them"}));
    EXPECT_TRUE(media::collect_multi_value_warnings(Value::object()).empty());
}

TEST(RawItemRecords, CutTextsAndMarkOtherValues) {
    media::GenericTag tag;
    // The two-byte character lies across byte 1024, so a cut by bytes would split it.
    std::string longText = std::string(1023, 'a') + "\u00e9" + std::string(2000, 'b');
    tag.items = {{"TrackTitle", media::ItemValueKind::Text, longText},
                 {"AudioFileUrl", media::ItemValueKind::Locator, "http://x"},
                 {"Comment", media::ItemValueKind::Binary, ""}};
    auto records = media::collect_raw_item_records(&tag, 512);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0]["key"], "TrackTitle");
    // The limit counts characters: 1023 letters and the accented one make 1024, although they take
    // 1025 bytes.
    EXPECT_EQ(records[0]["value"], std::string(1023, 'a') + "\u00e9");
    // A locator is text in the tag but is still replaced by the marker, just like binary data.
    // Comparing the whole object also shows that there are no further keys.
    EXPECT_EQ(records[1], Value::object({{"key", "AudioFileUrl"}, {"value", "[non-text]"}}));
    EXPECT_EQ(records[2]["value"], "[non-text]");

    media::GenericTag many;
    for (int i = 0; i < 700; ++i) many.items.push_back({"Comment", media::ItemValueKind::Text, std::to_string(i)});
    auto limited = media::collect_raw_item_records(&many, 512);
    ASSERT_EQ(limited.size(), 512u);
    // The first 512 items are kept and the rest dropped, so the last record holds item 511.
    EXPECT_EQ(limited.back()["value"], "511");
    // A null tag is allowed and gives an empty list.
    EXPECT_TRUE(media::collect_raw_item_records(nullptr, 512).empty());
}

TEST(ArtworkRecords, NumberPicturesAndNameTheirKinds) {
    media::GenericTag tag;
    tag.pictures = {{media::PictureMimeKind::Png, "", 3, "front", pngOf(10, 10)},
                    {media::PictureMimeKind::None, "", 4, "", bytesOf("??")},
                    {media::PictureMimeKind::Other, "image/webp", 200, "odd", bytesOf("RIFF")}};
    auto records = media::collect_artwork_records(&tag);
    ASSERT_EQ(records.size(), 3u);
    // The source index starts at 0 and follows the order in the tag; the picture bytes are stored
    // as base64 text.
    EXPECT_EQ(records[0], Value::object({{"mime", "image/png"}, {"type", 3}, {"description", "front"},
                                         {"data", tagsmith::base64::encode(pngOf(10, 10))}, {"sourceIndex", 0}, {"readOnly", false}}));
    // A picture without a MIME type still gets a record, with an empty string in place of the
    // type, so the later indexes do not shift.
    EXPECT_EQ(records[1]["mime"], "");
    EXPECT_EQ(records[1]["sourceIndex"], 1);
    EXPECT_EQ(records[1]["readOnly"], true);
    EXPECT_EQ(records[2]["mime"], "image/webp");
    // The picture type is passed on as a number, even where it lies far outside the usual kinds.
    EXPECT_EQ(records[2]["type"], 200);
    EXPECT_EQ(records[2]["sourceIndex"], 2);
    EXPECT_TRUE(media::collect_artwork_records(nullptr).empty());
}

TEST(GenericKeys, NameReaderPropertiesExactlyAsListed) {
    EXPECT_EQ(media::kGenericKeyNames.front(), "AlbumTitle");
    EXPECT_EQ(media::kGenericKeyNames.back(), "AppleId3v2ContentGroup");
    struct Case {
        const char* property;
        const char* key;
    } cases[] = {{"TITLE", "TrackTitle"}, {"albumartist", "AlbumArtist"}, {"DATE", "RecordingDate"},
                 {"MUSICBRAINZ_TRACKID", "MusicBrainzRecordingId"}, {"MY OWN", "MY OWN"}};
    // Lookup ignores case, as "albumartist" shows, and a property without a mapping comes back
    // unchanged, as "MY OWN" does.
    for (const auto& c : cases) EXPECT_EQ(media::genericKeyName(c.property), c.key) << c.property;
    // Every mapped name is one of the listed generic keys.
    for (const char* property : {"TITLE", "GROUPING", "BPM", "LYRICS", "COPYRIGHT", "ENCODER", "RATING"}) {
        const std::string key = media::genericKeyName(property);
        // Since an unmapped property comes back as it went in, a result that merely is not empty
        // would prove nothing; it has to be found in the list.
        EXPECT_NE(std::find(media::kGenericKeyNames.begin(), media::kGenericKeyNames.end(), key), media::kGenericKeyNames.end())
            << property;
    }
}

TEST(ChapterFrameRecords, FallBackPerFrameAndStopAtTheLimit) {
    // The chapter body is an identifier, its terminator and sixteen bytes for four 32-bit times
    // and offsets. "broken" has no terminator, so the table of contents cannot be parsed.
    auto tag = parsedTag(4, {textFrame("TIT2", "t"), {"CHAP", concat({bytesOf("c1"), {0}, Bytes(16, 0)})},
                             {"CTOC", bytesOf("broken")}, {"chap", bytesOf("x")}});
    auto records = tagsmith::chapters::collect_chapter_frame_records(tag, 512);
    ASSERT_EQ(records.size(), 2u) << "a lower-case identifier is no chapter frame";
    // The index counts all frames of the tag, not just chapter frames: TIT2 holds 0, so the
    // chapter has 1.
    EXPECT_EQ(records[0]["sourceIndex"], 1);
    EXPECT_EQ(records[0]["kind"], "chapter");
    EXPECT_EQ(records[1]["sourceIndex"], 2);
    EXPECT_EQ(records[1]["kind"], "toc");
    // A frame that cannot be parsed does not fail the list or disappear from it; it becomes a
    // read-only record that gives the reason.
    EXPECT_EQ(records[1]["readOnly"], true);
    EXPECT_TRUE(records[1]["reason"].is_string());
    std::vector<std::string> keys;
    for (const auto& [key, value] : records[1].items()) keys.push_back(key);
    // The fallback record has exactly these keys in this order, and none of the parsed contents.
    EXPECT_EQ(keys, (std::vector<std::string>{"sourceIndex", "kind", "readOnly", "reason"}));

    // All 600 chapters share one identifier. Duplicates are not merged, so the limit alone brings
    // the count down to 512.
    std::vector<TestFrame> frames(600, TestFrame{"CHAP", concat({bytesOf("c"), {0}, Bytes(16, 0)})});
    EXPECT_EQ(tagsmith::chapters::collect_chapter_frame_records(parsedTag(4, frames), 512).size(), 512u);
}

}  // namespace
