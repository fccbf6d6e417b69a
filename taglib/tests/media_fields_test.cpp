// The summary field table over generic tags and the merge of an edited
// generic tag into a native Vorbis comment block.
#include <gtest/gtest.h>

#include <string>

#include "media/media_inspection.h"
#include "media/summary_fields.h"
#include "media/vorbis_comment_block.h"
#include "media/vorbis_comment_merge.h"

namespace {

using namespace tagsmith::media;
using tagsmith::Bytes;
using tagsmith::structured::Value;

// A PNG header is all the picture information needs.
Bytes pngOf(uint32_t width, uint32_t height) {
    // Eight signature bytes, then the IHDR chunk's length of 13 and its name. The chunk stops
    // after the colour type: compression, filter, interlace and checksum are left out, so a parser
    // that demanded a whole chunk would refuse these pictures.
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (uint32_t n : {width, height}) {
        // PNG stores its numbers big-endian, so the highest byte goes first: a width of 6 becomes
        // 0, 0, 0, 6.
        for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<uint8_t>(n >> shift));
    }
    // Bit depth 8 and colour type 6 (RGBA) make 8 x 4 = 32 bits per pixel, the depth the merge
    // test expects for a picture it reads anew.
    png.push_back(8);
    png.push_back(6);
    return png;
}

// Pictures and trailer keep their defaults; tests that need them set them on the returned block.
VorbisCommentBlock blockOf(std::vector<VorbisComment> comments) {
    VorbisCommentBlock block;
    block.vendor = "test";
    block.comments = std::move(comments);
    return block;
}

// Keeps the stored order and spelling, so a comparison fails on a moved or recased comment as well
// as on a changed value.
std::vector<std::pair<std::string, std::string>> pairs(const VorbisCommentBlock& block) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& comment : block.comments) out.emplace_back(comment.name, comment.value);
    return out;
}

// Without a tag the map still has each of its 22 keys, with an empty array rather than null, so
// callers can index it without checking.
TEST(SummaryFields, FieldMapIsBoundedAndEmptyWithoutATag) {
    const KeyTable& table = key_table(TagType::VorbisComments);
    const Value none = collect_field_map(table, nullptr);
    ASSERT_EQ(none.size(), 22u);
    for (const auto& [name, values] : none.items()) EXPECT_EQ(values, Value::array()) << name;

    MediaTag tag{TagType::VorbisComments, {}, {}};
    // Adding the same kind appends. Of the values "0" to "69" the first 64 are kept, which is why
    // index 63 holds "63".
    for (int i = 0; i < 70; ++i) tag.add(ItemKind::TrackTitle, std::to_string(i));
    std::string longText;
    // The letter takes two bytes in UTF-8. Of 4100 letters 4096 remain, which is 8192 bytes: the
    // limit counts characters, not bytes, and does not split a letter.
    for (int i = 0; i < 4100; ++i) longText += "é";
    tag.add(ItemKind::TrackArtist, longText);
    const Value map = collect_field_map(table, &tag);
    EXPECT_EQ(map["title"].size(), 64u);
    EXPECT_EQ(map["title"][63], "63");
    EXPECT_EQ(map["artist"][0].get<std::string>().size(), 4096u * 2);
}

// A total shows only behind a track number, so a total alone gives an empty text, not "/9". For
// the year, the recording date wins over the plain year, and the latter is used when no date
// exists.
TEST(SummaryFields, TextsFallBackAndJoinTotals) {
    struct Case {
        const char* name;
        std::vector<std::pair<ItemKind, std::string>> items;
        const char* field;
        const char* text;
    };
    const Case cases[] = {
        {"track without total", {{ItemKind::TrackNumber, "5"}}, "track", "5"},
        {"track with total", {{ItemKind::TrackNumber, "5"}, {ItemKind::TrackTotal, "9"}}, "track", "5/9"},
        {"total without track", {{ItemKind::TrackTotal, "9"}}, "track", ""},
        {"disc with total", {{ItemKind::DiscNumber, "1"}, {ItemKind::DiscTotal, "2"}}, "disc", "1/2"},
        {"year falls back", {{ItemKind::Year, "1984"}}, "year", "1984"},
        {"recording date first", {{ItemKind::Year, "1984"}, {ItemKind::RecordingDate, "1985-02"}}, "year", "1985-02"},
        {"text BPM on Vorbis", {{ItemKind::Bpm, "120"}}, "bpm", "120"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        MediaTag tag{TagType::VorbisComments, {}, {}};
        for (const auto& [kind, text] : row.items) tag.add(kind, text);
        EXPECT_EQ(summary_fields(key_table(TagType::VorbisComments), &tag)[row.field], row.text);
    }
}

// The merge compares before with after and touches only kinds that differ. Here the title keeps
// its lower-case name, both Artist comments give way to one ARTIST at the end, ALBUM goes, and
// Venue stays though no edit mentions it.
TEST(VorbisMerge, OnlyChangedFieldsMoveAndUntouchedSpellingsStay) {
    VorbisCommentBlock block = blockOf({{"title", "Song"}, {"Artist", "A"}, {"Artist", "B"}, {"Venue", "Club"},
                                        {"ALBUM", "Old"}, {"Bad~Name", "x"}});
    const MediaTag before = generic_tag_of(block);
    MediaTag after = before;
    after.remove(ItemKind::AlbumTitle);
    after.remove(ItemKind::TrackArtist);
    after.add(ItemKind::TrackArtist, "C");
    ASSERT_TRUE(merge_vorbis_comments(block, before, after).ok());
    // A stored name outside the field-name rule goes once any field changes.
    EXPECT_EQ(pairs(block), (std::vector<std::pair<std::string, std::string>>{
                                {"title", "Song"}, {"Venue", "Club"}, {"ARTIST", "C"}}));

    // With equal tags the merge leaves the block alone, so even the name with the tilde survives.
    VorbisCommentBlock same = blockOf({{"title", "Song"}, {"Bad~Name", "x"}});
    const MediaTag unchanged = generic_tag_of(same);
    ASSERT_TRUE(merge_vorbis_comments(same, unchanged, unchanged).ok());
    EXPECT_EQ(same.comments.size(), 2u);
}

TEST(VorbisMerge, TrackTotalOfAnEditIsWritten) {
    VorbisCommentBlock block = blockOf({{"TRACKNUMBER", "1"}, {"TRACKTOTAL", "4"}});
    const MediaTag before = generic_tag_of(block);
    MediaTag after = before;
    // Since add appends, the old values must be removed first; otherwise the tag would hold both
    // the old and the new number.
    after.remove(ItemKind::TrackNumber);
    after.remove(ItemKind::TrackTotal);
    after.add(ItemKind::TrackNumber, "3");
    after.add(ItemKind::TrackTotal, "12");
    ASSERT_TRUE(merge_vorbis_comments(block, before, after).ok());
    EXPECT_EQ(pairs(block), (std::vector<std::pair<std::string, std::string>>{{"TRACKNUMBER", "3"}, {"TRACKTOTAL", "12"}}));
}

TEST(VorbisMerge, PicturesKeepTheirInformationAndIconsStaySingle) {
    VorbisCommentBlock block = blockOf({});
    // The stored 999 x 999 disagrees with the 6 x 4 in the PNG header, so the width tells whether
    // the merge kept the stored information or read it from the image again.
    VorbisPicture stored{{3, "image/png", "front", pngOf(6, 4)}, 999, 999, 24, 0};
    block.pictures = {stored};
    const MediaTag before = generic_tag_of(block);

    MediaTag unchanged = before;
    ASSERT_TRUE(merge_vorbis_comments(block, before, unchanged).ok());
    EXPECT_EQ(block.pictures[0].width, 999u);

    MediaTag after = before;
    // Picture type 1 is the file icon, which may occur once. The later of the two replaces the
    // earlier, leaving the front cover and "icon two".
    after.pictures.push_back({1, "image/png", "icon one", pngOf(32, 32)});
    after.pictures.push_back({1, "image/png", "icon two", pngOf(16, 16)});
    ASSERT_TRUE(merge_vorbis_comments(block, before, after).ok());
    ASSERT_EQ(block.pictures.size(), 2u);
    EXPECT_EQ(block.pictures[0].width, 999u);  // stored information kept
    EXPECT_EQ(block.pictures[1].picture.description, "icon two");
    EXPECT_EQ(block.pictures[1].width, 16u);
    EXPECT_EQ(block.pictures[1].depth, 32u);

    // These three bytes are no image from which dimensions could be read, so the merge reports an
    // error.
    MediaTag broken = before;
    broken.pictures.push_back({3, "image/png", "", Bytes{1, 2, 3}});
    EXPECT_FALSE(merge_vorbis_comments(block, before, broken).ok());
}

TEST(VorbisComments, CommentDataRoundTripsNamesAndPictureComments) {
    // The value contains an equals sign itself, so parsing must split at the first one only.
    VorbisCommentBlock block = blockOf({{"MyTag", "a=b"}, {"title", "ü"}});
    block.pictures = {{{3, "image/png", "front", pngOf(2, 2)}, 2, 2, 32, 0}};
    block.trailer = {1};
    const Bytes data = render_comment_data(block, true);
    auto read = parse_comment_data(data, true);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(pairs(*read), pairs(block));
    ASSERT_EQ(read->pictures.size(), 1u);
    EXPECT_EQ(read->pictures[0].picture, block.pictures[0].picture);
    EXPECT_EQ(read->trailer, block.trailer);

    // Vendor length (4 bytes), "test" (4) and the comment count (4) fill exactly 12 bytes, so the
    // cut falls before the first comment that the count promises.
    Bytes truncated(data.begin(), data.begin() + 12);
    EXPECT_EQ(parse_comment_data(truncated, true).error(), "Truncated Vorbis comment block");
}

TEST(MediaListings, PictureEntriesNameTheirMimeAndCustomNamesFollowTheRules) {
    Value out = Value::array();
    // The last argument becomes the first entry's sourceIndex. An entry without a MIME type is
    // listed as read-only, while the unusual type number 200 alone does not make one so.
    pictures_json(out, {{7, "", "", Bytes{1}}, {200, "image/png", "x", pngOf(6, 4)}}, 5);
    EXPECT_EQ(out[0]["mime"], "");
    EXPECT_EQ(out[0]["sourceIndex"], 5);
    EXPECT_EQ(out[0]["readOnly"], true);
    EXPECT_EQ(out[1]["type"], 200);
    EXPECT_EQ(out[1]["readOnly"], false);

    const char* reserved = "Invalid/reserved Vorbis custom name; use its dedicated field";
    struct Case {
        const char* name;
        const char* error;  // null: accepted
    };
    // Names match regardless of case. An equals sign or a non-ASCII byte gets the reserved-name
    // answer, whereas a trailing space gets the message about length and spaces.
    const Case cases[] = {
        {"Venue", nullptr},         {"Singer Notes", nullptr},   {"title", reserved},
        {"UnsyncedLyrics", reserved}, {"Rating:user", reserved}, {"RATING", reserved},
        {"a=b", reserved},          {"caf\xC3\xA9", reserved},   {"METADATA_BLOCK_PICTURE", reserved},
        {"Venue ", "Custom names must contain 1–128 characters without surrounding spaces or control characters"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto checked = validate_vorbis_custom_name(row.name);
        if (row.error) EXPECT_EQ(checked.error(), row.error);
        else EXPECT_TRUE(checked.ok());
    }
    // A member of the wrong type is an error, but an absent one is a success holding a null
    // pointer; callers must check both.
    EXPECT_EQ(optional_object_member(Value::parse(R"({"__values":[]})"), "__values").error(), "__values must be an object");
    EXPECT_EQ(*optional_object_member(Value::object(), "__values"), nullptr);
}

}  // namespace
