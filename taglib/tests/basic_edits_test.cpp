// The seven basic fields edited on tags written by python3-mutagen and
// eyeD3 and on hand-built tags, read back by both tools.
#include <gtest/gtest.h>

#include <string>

#include "id3_tag_builder.h"
#include "id3_tool_fixture.h"
#include "media_entry_host.h"
#include "lib/basic_edits.h"
#include "lib/basic_fields_reader.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using tagsmith::Bytes;
using tagsmith::structured::Value;
using tagsmith::lib::applyBasicEdits;
using tagsmith::lib::readBasicFields;
using tagsmith::testing::bytesOf;
using tagsmith::testing::comment;
using tagsmith::testing::concat;
using tagsmith::testing::frameBytes;
using tagsmith::testing::haveTool;
using tagsmith::testing::tagBytes;
using tagsmith::testing::textFrame;
using tagsmith::testing::userText;

// Checks tag edits at two levels: exact output bytes for hand-built tags, and what two outside
// tools read from edited files. Tag bytes go through readBasicFields, and the parsed result plus a
// JSON object of edits goes to applyBasicEdits, which yields the new tag or an error. The helper
// below folds these outcomes into one string, so a test can compare tags and messages alike. An
// edit error gets the prefix "error: ", while a parse error is returned bare and also fails the
// test.
std::string edited(const Bytes& tag, const Value& edits) {
    auto parsed = readBasicFields(tag);
    EXPECT_TRUE(parsed.ok());
    if (!parsed) return parsed.error();
    auto out = applyBasicEdits(*parsed, edits);
    return out ? std::string(out->begin(), out->end()) : "error: " + out.error();
}

// Field names are case sensitive, and one bad field refuses the whole edit: a valid title next to
// composer still gives an error. Numbers, arrays and null are refused rather than converted.
TEST(BasicEdits, RefusesEditsOutsideTheSevenTextFields) {
    struct Case {
        Value edits;
        const char* error;
    } cases[] = {
        {Value::parse(R"({"Title":"x"})"), "Unknown metadata field: Title"},
        {Value::parse(R"({"title":"ok","composer":"x"})"), "Unknown metadata field: composer"},
        {Value::parse(R"({"year":1999})"), "Metadata fields must be strings"},
        {Value::parse(R"({"title":["x"]})"), "Metadata fields must be strings"},
        {Value::parse(R"({"title":null})"), "Metadata fields must be strings"},
        {Value::object({{"title", std::string(65537, 'a')}}), "Metadata field exceeds bounds or contains NUL"},
        {Value::object({{"title", std::string("a\0b", 3)}}), "Metadata field exceeds bounds or contains NUL"},
    };
    const Bytes tag = tagBytes(4, {textFrame("TIT2", "Song")});
    for (const auto& c : cases) EXPECT_EQ(edited(tag, c.edits), std::string("error: ") + c.error) << c.edits.dump().substr(0, 60);
    // The limit is inclusive: 65536 characters still produce a tag, while 65537 in the table above
    // are refused.
    EXPECT_EQ(edited(tag, Value::object({{"title", std::string(65536, 'a')}})).substr(0, 3), "ID3");
}

// An edited field loses its old frames, both TIT2 frames here, and its new frame goes behind the
// untouched ones. For comments only the frame with the empty description counts as the field. In
// the tagless case the title takes one encoding byte and six UTF-8 bytes, a body of 7; with the
// 10-byte frame header the tag size is 17, or 0x11.
TEST(BasicEdits, WritesNewFramesBehindTheKeptOnesInFieldOrder) {
    const Bytes picture = frameBytes(tagsmith::testing::picture("image/png", 3, "", {1, 2, 3}), 4);
    const Bytes custom = frameBytes(userText("RUZAZID_PROVIDER", "SC"), 4);
    const Bytes described = frameBytes(comment("Lyrics note", "keep me"), 4);
    // The APIC body is spelled out by hand: encoding, MIME type, NUL, picture type, an empty
    // description's NUL, data. It must match the helper-built picture above byte for byte.
    const Bytes tag = tagBytes(4, {textFrame("TIT2", "Old"), {"APIC", concat({{3}, bytesOf("image/png"), {0}, {3}, {0}, {1, 2, 3}})},
                                   textFrame("TPE1", "Singer"), userText("RUZAZID_PROVIDER", "SC"), comment("", "plain"),
                                   comment("Lyrics note", "keep me"), textFrame("TIT2", "Second title")},
                               32);
    // Artist before title in the document; title still comes first.
    const std::string out = edited(tag, Value::parse(R"({"artist":"  New Singer ","title":"New","comment":"Hello"})"));
    // Major version 4, revision 0, no flags. The size that follows counts the frames but not this
    // ten-byte header.
    const Bytes expected = concat({bytesOf("ID3"), {4, 0, 0}});
    const Bytes frames = concat({picture, custom, described, frameBytes(textFrame("TIT2", "New"), 4), frameBytes(textFrame("TPE1", "New Singer"), 4),
                                 frameBytes({"COMM", concat({{3}, bytesOf("eng"), {0}, bytesOf("Hello")})}, 4)});
    Bytes whole = expected;
    tagsmith::lib::appendSyncsafe(whole, static_cast<uint32_t>(frames.size()));
    whole = concat({whole, frames});
    EXPECT_EQ(out, std::string(whole.begin(), whole.end()));

    // No tag: a version 4 tag of one UTF-8 title; blank values remove without writing.
    EXPECT_EQ(edited({}, Value::parse(R"({"title":"Tïtle","artist":" \u3000 "})")),
              "ID3\x04\0\0\0\0\0\x11TIT2\0\0\0\x07\0\0\x03T\xC3\xAFtle"s);
    // An empty edit keeps every frame and drops the padding.
    const Bytes bare = tagBytes(4, {textFrame("TALB", "A")});
    // The input carries 100 bytes of padding, yet the result must equal the tag built without it.
    EXPECT_EQ(edited(tagBytes(4, {textFrame("TALB", "A")}, 100), Value::object()), std::string(bare.begin(), bare.end()));
}

class BasicEditTools : public tagsmith::testing::Id3ToolFixtures {};

// The script stores the year as TDRC for both versions, so the version 3 run also proves that a
// year frame of the other kind is removed rather than left beside the new TYER.
TEST_F(BasicEditTools, EditsOfToolTagsReadBackInMutagenAndEyeD3) {
    for (int version : {3, 4}) {
        SCOPED_TRACE(version);
        const fs::path source = copy("source-" + std::to_string(version) + ".mp3");
        python("from mutagen.id3 import ID3, TIT2, TPE1, TYER, TDRC, COMM, TXXX\nt = ID3()\n"
               "t.add(TIT2(encoding=3, text='Old'))\nt.add(TPE1(encoding=3, text='Singer'))\n"
               "t.add(TDRC(encoding=3, text='1999'))\nt.add(COMM(encoding=3, lang='eng', desc='', text='plain'))\n"
               "t.add(COMM(encoding=3, lang='eng', desc='note', text='kept'))\nt.add(TXXX(encoding=3, desc='KARAOKE', text='yes'))\n"
               "t.save('" + source.string() + "', v2_version=" + std::to_string(version) + ")\n");
        const Bytes file = read(source);
        const Bytes tag = leadingTag(file);
        auto parsed = readBasicFields(tag);
        // ASSERT rather than EXPECT, because the parsed value is dereferenced next.
        ASSERT_TRUE(parsed.ok()) << parsed.error();
        auto out = applyBasicEdits(*parsed, Value::parse(R"({"title":"Nëw","year":"2024","comment":"Fresh","artist":""})"));
        ASSERT_TRUE(out.ok()) << out.error();
        // Byte 3, right after "ID3", is the major version; an edit must keep that of the source.
        EXPECT_EQ((*out)[3], version);
        const fs::path path = withTag("edited-" + std::to_string(version) + ".mp3", *out);
        // withTag puts the new tag in front of the plain audio.
        const Value frames = mutagenFrames(path)["frames"];
        EXPECT_EQ(frames["TIT2"], Value::array({"Nëw"}));
        EXPECT_EQ(frames[version == 3 ? "TYER" : "TDRC"], Value::array({"2024"}));
        EXPECT_FALSE(frames.contains(version == 3 ? "TDRC" : "TYER"));
        // An empty string deletes the field's frame instead of writing an empty one.
        EXPECT_FALSE(frames.contains("TPE1"));
        EXPECT_EQ(frames["COMM::eng"], Value::parse(R"(["eng","",["Fresh"]])"));
        // This comment has the same language but a description, so editing the comment field must
        // not touch it.
        EXPECT_EQ(frames["COMM:note:eng"], Value::parse(R"(["eng","note",["kept"]])"));
        EXPECT_EQ(frames["TXXX:KARAOKE"], Value::parse(R"(["KARAOKE",["yes"]])"));
        // The eyeD3 check is skipped where the tool is not installed; the mutagen checks above
        // still apply.
        if (haveTool("eyeD3")) {
            const std::string shown = tagsmith::testing::output("eyeD3 --no-color " + path.string());
            EXPECT_NE(shown.find("title: Nëw"), std::string::npos) << shown;
            EXPECT_NE(shown.find("Fresh"), std::string::npos) << shown;
        }
    }
}

}  // namespace
