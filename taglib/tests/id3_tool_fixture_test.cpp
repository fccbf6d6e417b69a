// Tags written by other tools (python3-mutagen and its mid3v2, eyeD3) into a
// tiny silent MP3, read back through our probes, tag reader, unsynchronisation
// and ID3v1 entry.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "lib/basic_fields_reader.h"
#include "lib/syncsafe.h"
#include "lib/unsynchronization.h"
#include "structured/json_reader.h"
#include "id3_tool_fixture.h"
#include "zarn/tagsmith_id3.h"

namespace {

namespace fs = std::filesystem;
using tagsmith::Bytes;
using tagsmith::structured::Value;
using tagsmith::testing::Id3ToolFixtures;
using tagsmith::testing::haveTool;
using tagsmith::testing::kPython;

// The fields are compared as a whole map, so an unexpected extra field fails just as a missing one
// does.
struct Expected {
    int version;
    std::map<std::string, std::string> fields;
};

// Checks a complete leading tag, header included. A failed parse returns from this helper and not
// from the calling test.
void expectTag(const Bytes& tag, const Expected& expected) {
    auto parsed = tagsmith::lib::readBasicFields(tag);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed->version, expected.version);
    EXPECT_EQ(parsed->tagSize, tag.size());
    EXPECT_EQ(parsed->fields, expected.fields);
    // Starts with the ten header bytes and adds each stored frame. The sum may fall short of the
    // tag size, because padding can follow the last frame.
    size_t framed = 10;
    for (const auto& frame : parsed->frames) framed += frame.raw.size();
    EXPECT_LE(framed, tag.size());
}

const char* kMutagenTag = R"(
import sys
from mutagen.id3 import ID3, TIT2, TPE1, TALB, TDRC, TRCK, TCON, COMM
def tag(path, version, v1, track=True):
    t = ID3()
    enc = 1 if version == 3 else 3
    t.add(TIT2(encoding=enc, text=u'T\u00eftle'))
    t.add(TPE1(encoding=enc, text=u'\u00c4rtist \u266a'))
    t.add(TALB(encoding=enc, text=u'Album'))
    t.add(TDRC(encoding=enc, text=u'1999'))
    if track:
        t.add(TRCK(encoding=enc, text=u'3/12'))
    t.add(TCON(encoding=enc, text=u'Rock'))
    t.add(COMM(encoding=enc, lang='eng', desc=u'', text=u'Hi there'))
    t.add(COMM(encoding=enc, lang='eng', desc=u'iTunNORM', text=u'0000'))
    if version == 3:
        t.update_to_v23()
    t.save(path, v2_version=version, v1=v1)
)";

// The comment is "Hi there" alone: the iTunNORM comment has a description and must not show up in
// the field.
const std::map<std::string, std::string> kMutagenFields = {
    {"title", "T\u00eftle"}, {"artist", "\u00c4rtist \u266a"}, {"album", "Album"}, {"year", "1999"},
    {"track", "3/12"},       {"genre", "Rock"},                {"comment", "Hi there"}};

TEST_F(Id3ToolFixtures, ReadsMutagenTagsOfBothVersions) {
    // Both the interpreter and the module are optional on a test machine, so their absence skips
    // the test instead of failing it.
    if (!haveTool(kPython) || std::system((std::string(kPython) + " -c 'import mutagen' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "python3-mutagen is not installed";
    auto v3 = copy("v23.mp3");
    auto v4 = copy("v24.mp3");
    // The calls go on the end of the script, one per line. The 2.3 file also gets an ID3v1 tail,
    // which must not affect how its leading tag is read.
    python(std::string(kMutagenTag) + "tag('" + v3.string() + "', 3, 2)\ntag('" + v4.string() + "', 4, 0)\n");
    Bytes v3Tag = leadingTag(read(v3));
    expectTag(v3Tag, {3, kMutagenFields});
    expectTag(leadingTag(read(v4)), {4, kMutagenFields});
    // Version 2.3 keeps the year in TYER, and the text frames are UTF-16 with a mark.
    auto parsed = tagsmith::lib::readBasicFields(v3Tag);
    ASSERT_TRUE(parsed.ok());
    bool tyer = false;
    for (const auto& frame : parsed->frames) {
        tyer = tyer || frame.id == "TYER";
        if (frame.id == "TIT2") {
            // The first body byte of a text frame is its encoding; 1 is UTF-16 with a byte-order
            // mark.
            EXPECT_EQ(frame.body[0], 1);
        }
    }
    EXPECT_TRUE(tyer);
}

TEST_F(Id3ToolFixtures, ReadsMid3v2Tags) {
    if (!haveTool("mid3v2")) GTEST_SKIP() << "mid3v2 is not installed";
    auto path = copy("mid3v2.mp3");
    run("mid3v2 -t 'T\u00eftle' -a Artist -A Album -y 1999 -T 3/12 -g Rock -c 'A comment' " + path.string());
    expectTag(leadingTag(read(path)), {4,
                                       {{"title", "T\u00eftle"},
                                        {"artist", "Artist"},
                                        {"album", "Album"},
                                        {"year", "1999"},
                                        {"track", "3/12"},
                                        {"genre", "Rock"},
                                        {"comment", "A comment"}}});
}

TEST_F(Id3ToolFixtures, ReadsEyeD3TagsOfBothVersions) {
    if (!haveTool("eyeD3")) GTEST_SKIP() << "eyeD3 is not installed";
    // The track is given as 3 but expected as 03, so the field is compared as text and not as a
    // number. No year is passed, so none may appear.
    const std::map<std::string, std::string> fields = {
        {"title", "Title"}, {"artist", "Artist"}, {"album", "Album"}, {"track", "03"}, {"genre", "Rock"}, {"comment", "A comment"}};
    for (int version : {3, 4}) {
        SCOPED_TRACE(version);
        // Each version needs its own file name, because copy refuses a name that already exists.
        auto path = copy("eyed3-" + std::to_string(version) + ".mp3");
        run("eyeD3 --to-v2." + std::to_string(version) + " -t Title -a Artist -A Album -n 3 -G Rock -c 'A comment' " +
            path.string());
        expectTag(leadingTag(read(path)), {version, fields});
    }
}

// mutagen's own unsynchronisation applied to a whole version 2.3 tag body,
// which is full of FF FE byte-order marks.
TEST_F(Id3ToolFixtures, UndoesMutagensUnsynchronisation) {
    if (std::system((std::string(kPython) + " -c 'import mutagen' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "python3-mutagen is not installed";
    auto plain = copy("plain.mp3");
    // After saving a plain 2.3 tag, the same script reads it back, encodes its body and writes a
    // header with flag 0x80, the mark of unsynchronisation. The size in that header counts the
    // encoded body. body.bin keeps the original bytes for comparison.
    python(std::string(kMutagenTag) + "tag('" + plain.string() + R"(', 3, 0)
from mutagen.id3._util import unsynch, BitPaddedInt
data = open(')" + plain.string() + R"(', 'rb').read()
size = BitPaddedInt(data[6:10])
body = data[10:10 + size]
coded = unsynch.encode(body)
header = b'ID3\x03\x00\x80' + BitPaddedInt.to_str(len(coded), width=4)
open(')" + (dir_ / "body.bin").string() + R"(', 'wb').write(body)
open(')" + (dir_ / "unsync.bin").string() + R"(', 'wb').write(header + coded + data[10 + size:])
)");
    Bytes body = read(dir_ / "body.bin");
    Bytes file = read(dir_ / "unsync.bin");
    // The strict probe refuses the flag; the legacy probe measures the tag.
    EXPECT_EQ(tagsmith_id3_tag_size(file.data(), 10), -1);
    int64_t size = tagsmith_id3_header_info(file.data(), 10);
    ASSERT_GT(size, static_cast<int64_t>(body.size()) + 10);  // the escapes made it longer
    // The ten header bytes are not part of the encoded data, so decoding starts after them and the
    // length shrinks by the same ten.
    auto decoded = tagsmith::lib::removeUnsynchronization(
        tagsmith::ByteSpan(file.data() + 10, static_cast<size_t>(size) - 10));
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(*decoded, body);
    // The new header has its flag byte at zero and the size of the decoded body, so the ordinary
    // reader can take the tag. This shows that the decoded bytes form a usable tag, not just that
    // they match.
    Bytes rebuilt{'I', 'D', '3', 3, 0, 0};
    tagsmith::lib::appendSyncsafe(rebuilt, static_cast<uint32_t>(body.size()));
    rebuilt.insert(rebuilt.end(), body.begin(), body.end());
    expectTag(rebuilt, {3, kMutagenFields});
}

TEST_F(Id3ToolFixtures, ReadsId3v1TailsWrittenByMutagenAndEyeD3) {
    if (std::system((std::string(kPython) + " -c 'import mutagen' 2>/dev/null").c_str()) != 0 || !haveTool("eyeD3"))
        GTEST_SKIP() << "python3-mutagen or eyeD3 is not installed";
    auto v11 = copy("v11.mp3");
    auto v10 = copy("v10.mp3");
    // Without a track number the second file should get a version 1.0 tail. The leading tags
    // differ too, 2.3 and 2.4, but only the tails are examined.
    python(std::string(kMutagenTag) + "tag('" + v11.string() + "', 3, 2)\ntag('" + v10.string() + "', 4, 2, track=False)\n");
    Value withTrack = inspectTail(read(v11));
    EXPECT_EQ(withTrack["present"], true);
    EXPECT_EQ(withTrack["version"], "1.1");
    EXPECT_EQ(withTrack["genreCode"], 17);
    Value fields = withTrack["fields"];
    // The artist is left out of the comparison because its note sign has no Latin-1 code.
    EXPECT_EQ(fields["title"], "T\u00eftle");
    EXPECT_EQ(fields["album"], "Album");
    EXPECT_EQ(fields["year"], "1999");
    // The tag says 3/12, but a tail has a single byte for the track, so the total is gone.
    EXPECT_EQ(fields["track"], "3");
    EXPECT_EQ(fields["genre"], "Rock");
    Value withoutTrack = inspectTail(read(v10));
    EXPECT_EQ(withoutTrack["version"], "1.0");
    EXPECT_EQ(withoutTrack["fields"]["track"], "");

    auto eyed3 = copy("eyed3-v1.mp3");
    // The accented letter is two bytes in this UTF-8 command and comes back whole from the Latin-1
    // tail.
    run("eyeD3 --v1 -t 'Caf\u00e9' -a Band -A Record -n 5 -G Rock " + eyed3.string());
    Value eyed3Tail = inspectTail(read(eyed3));
    EXPECT_EQ(eyed3Tail["version"], "1.1");
    EXPECT_EQ(eyed3Tail["fields"]["title"], "Caf\u00e9");
    EXPECT_EQ(eyed3Tail["fields"]["track"], "5");
    EXPECT_EQ(eyed3Tail["fields"]["genre"], "Rock");
    EXPECT_TRUE(eyed3Tail["warnings"].empty());
}

}  // namespace
