// Tags edited through the rich metadata entry and read back by other tools:
// python3-mutagen and eyeD3 must see our fields, value lists, user text
// frames and pictures, in our order, in both ID3v2 versions.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base64/base64.h"
#include "id3_tag_builder.h"
#include "id3_tool_fixture.h"
#include "zarn/tagsmith_rich.h"

namespace {

using tagsmith::Bytes;
using tagsmith::structured::Value;
using tagsmith::testing::Id3ToolFixtures;
using tagsmith::testing::kPython;
using tagsmith::testing::pngOf;

// Prints what each tool reads as one JSON document.
const char* kReaders = R"(
import json, sys, base64
from mutagen.id3 import ID3
import eyed3, logging
logging.getLogger('eyed3').setLevel(logging.ERROR)
def digest(b): return base64.b64encode(b).decode()
def mutagen_view(path):
    t = ID3(path, translate=False)
    frames = []
    for f in t.values():
        entry = {'id': f.FrameID}
        if f.FrameID == 'APIC':
            entry.update(mime=f.mime, type=int(f.type), desc=f.desc, data=digest(f.data))
        elif f.FrameID == 'TXXX':
            entry.update(desc=f.desc, text=[str(x) for x in f.text])
        elif f.FrameID == 'COMM':
            entry.update(lang=f.lang, desc=f.desc, text=[str(x) for x in f.text])
        elif hasattr(f, 'text'):
            entry['text'] = [str(x) for x in f.text]
        frames.append(entry)
    return {'version': t.version[1], 'frames': frames}
def eyed3_view(path):
    t = eyed3.load(path).tag
    return {'version': t.version[1], 'title': t.title, 'artist': t.artist,
            'custom': [[f.description, f.text] for f in t.user_text_frames],
            'images': [[i.description, i.mime_type, i.picture_type, digest(i.image_data)] for i in t.images],
            'comments': [[c.description, c.text] for c in t.comments]}
path, out = sys.argv[1], sys.argv[2]
json.dump({'mutagen': mutagen_view(path), 'eyed3': eyed3_view(path)}, open(out, 'w'))
)";

// The source tag, written by mutagen: a picture, a list, a user text frame.
const char* kSource = R"(
import sys
from mutagen.id3 import ID3, TIT2, TPE1, TXXX, APIC, PRIV
path, version, png = sys.argv[1], int(sys.argv[2]), open(sys.argv[3], 'rb').read()
t = ID3()
enc = 1 if version == 3 else 3
t.add(TIT2(encoding=enc, text=['Old title']))
t.add(TPE1(encoding=enc, text=['One'] if version == 3 else ['One', 'Two']))
t.add(TXXX(encoding=enc, desc='MOOD', text=['calm']))
t.add(PRIV(owner='org.example', data=b'\x00\x01'))
t.add(APIC(encoding=enc, mime='image/png', type=3, desc='front', data=png))
t.save(path, v2_version=version, v1=0)
)";

// Python's b64encode writes the standard alphabet with padding and no line breaks, so this encoder
// has to give the same form for the picture checks to compare as plain strings.
std::string base64Of(const Bytes& data) { return tagsmith::base64::encode(data); }

// Runs python3 on scripts written into dir_, one to make the source tag with mutagen and one to
// read the edited file back, so the tag is written and checked by code other than our own.
class RichToolFixtures : public Id3ToolFixtures {
protected:
    bool toolsPresent() {
        // One import line covers both modules: if either is missing, or python cannot be started,
        // the status is nonzero and the tests skip instead of failing.
        return std::system((std::string(kPython) + " -c 'import mutagen, eyed3' 2>/dev/null").c_str()) == 0;
    }

    // Returns the parsed output of kReaders, with one view under each tool's name. The script
    // opens its output only after both views are built, so a tool that throws writes nothing.
    // ASSERT needs a function returning void, so a failed read is recorded with EXPECT and an
    // empty Value goes back to the caller.
    Value readWithTools(const std::filesystem::path& path) {
        // The temporary stream closes at the end of the statement, so the whole script is on disk
        // before python starts.
        std::ofstream(dir_ / "read.py") << kReaders;
        run(std::string(kPython) + " " + (dir_ / "read.py").string() + " " + path.string() + " " + (dir_ / "read.json").string());
        std::ifstream in(dir_ / "read.json");
        auto value = tagsmith::structured::JsonReader::read(std::string(std::istreambuf_iterator<char>(in), {}));
        EXPECT_TRUE(value.ok());
        return value.ok() ? *value : Value();
    }

    // Version 3 stores its text with encoding 1, UTF-16, and a single artist; version 4 uses
    // encoding 3, UTF-8, and the list One, Two.
    void writeSource(const std::filesystem::path& path, int version, const Bytes& png) {
        std::ofstream(dir_ / "source.py") << kSource;
        // Binary mode keeps PNG bytes such as 0x0A unchanged on platforms that translate line ends
        // in text mode.
        std::ofstream(dir_ / "front.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        run(std::string(kPython) + " " + (dir_ / "source.py").string() + " " + path.string() + " " + std::to_string(version) + " " +
            (dir_ / "front.png").string());
    }
};

// Keeps the order of the view, which the checks on pictures and user text frames index into. An id
// that does not occur gives an empty array, so a size of 0 proves that a frame is gone.
Value framesWithId(const Value& view, const std::string& id) {
    Value found = Value::array();
    for (const auto& frame : view["frames"]) {
        if (frame["id"] == id) found.push_back(frame);
    }
    return found;
}

TEST_F(RichToolFixtures, Version4EditsReadBackByMutagenAndEyeD3) {
    if (!toolsPresent()) GTEST_SKIP() << "python3-mutagen or eyeD3 is not installed";
    const Bytes front = pngOf(32, 32, 200), back = pngOf(16, 8, 120);
    auto path = copy("v24.mp3");
    writeSource(path, 4, front);

    // First look: the snapshot gives us the existing picture entry to keep.
    const std::string look = edit(path, "{}").dump();
    auto snapshot = tagsmith::structured::JsonReader::read(look);
    ASSERT_TRUE(snapshot.ok());
    const Value& art = (*snapshot)["artwork"];
    // art[0] is read below, so anything but one entry has to stop the test here.
    ASSERT_EQ(art.size(), 1u);
    EXPECT_EQ((*snapshot)["multiple"]["artist"], Value::array({"One", "Two"}));

    // The new picture goes before the one already in the file, which is sent back as the snapshot
    // described it, so the order becomes back, front. The title has a space at each end that must
    // not reach the tag.
    Value request = Value::object(
        {{"title", " Ünïcode title ♪ "},
         {"comment", "Sung twice"},
         {"__values", Value::object({{"artist", Value::array({"Alpha", "Beta", "Gamma"})}})},
         {"__custom", Value::object({{"MOOD", Value::array({"happy", "loud"})}, {"KARAOKE KEY", Value::array({"+2"})}})},
         {"__artwork", Value::array({Value::object({{"mime", "image/png"}, {"type", 4}, {"description", "back"},
                                                    {"data", tagsmith::base64::encode(back)}}),
                                     art[0]})}});
    edit(path, request.dump());
    Value tools = readWithTools(path);
    const Value& m = tools["mutagen"];
    // The view takes the middle part of mutagen's version tuple, so (2, 4, 0) gives 4.
    EXPECT_EQ(m["version"], 4);
    EXPECT_EQ(framesWithId(m, "TIT2")[0]["text"], Value::array({"Ünïcode title ♪"}));
    EXPECT_EQ(framesWithId(m, "TPE1")[0]["text"], Value::array({"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(framesWithId(m, "PRIV").size(), 1u) << "frames outside the model stay";
    Value custom = framesWithId(m, "TXXX");
    // MOOD replaces the source frame with the same description instead of joining it, so the count
    // is 2 and not 3.
    ASSERT_EQ(custom.size(), 2u);
    EXPECT_EQ(custom[0]["desc"], "MOOD");
    EXPECT_EQ(custom[0]["text"], Value::array({"happy", "loud"}));
    EXPECT_EQ(custom[1]["desc"], "KARAOKE KEY");
    Value comments = framesWithId(m, "COMM");
    // The source has no comment, so this frame is new, and its language is eng although the
    // request names none.
    ASSERT_EQ(comments.size(), 1u);
    EXPECT_EQ(comments[0]["lang"], "eng");
    EXPECT_EQ(comments[0]["text"], Value::array({"Sung twice"}));
    Value pictures = framesWithId(m, "APIC");
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0]["desc"], "back");
    EXPECT_EQ(pictures[0]["type"], 4);
    EXPECT_EQ(pictures[0]["data"], base64Of(back));
    EXPECT_EQ(pictures[1]["desc"], "front");
    EXPECT_EQ(pictures[1]["data"], base64Of(front));

    const Value& e = tools["eyed3"];
    EXPECT_EQ(e["title"], "Ünïcode title ♪");
    ASSERT_EQ(e["images"].size(), 2u);
    // eyed3_view lists each image as description, MIME type, picture type and data, so index 0 is
    // the description and index 3 the base64 text.
    EXPECT_EQ(e["images"][0][0], "back");
    EXPECT_EQ(e["images"][1][0], "front");
    EXPECT_EQ(e["images"][1][3], base64Of(front));
    EXPECT_EQ(e["custom"][1], Value::array({"KARAOKE KEY", "+2"}));
    EXPECT_EQ(e["comments"][0], Value::array({"", "Sung twice"}));
    // eyeD3 keeps a list as one text with NUL separators.
    EXPECT_EQ(e["artist"], std::string("Alpha\0Beta\0Gamma", 16));
}

// ID3v2.3 has no UTF-8 text encoding, so the clef in the title, U+1D11E, needs a surrogate pair in
// UTF-16 and must still come back whole.
TEST_F(RichToolFixtures, Version3EditsStayVersion3) {
    if (!toolsPresent()) GTEST_SKIP() << "python3-mutagen or eyeD3 is not installed";
    auto path = copy("v23.mp3");
    writeSource(path, 3, pngOf(10, 10, 90));
    // The empty __artwork list removes the source's one picture, and the new MOOD text replaces
    // calm.
    Value request = Value::object({{"title", "Grüße 𝄞"}, {"year", "2024"}, {"__custom", Value::object({{"MOOD", Value::array({"wild"})}})},
                                   {"__artwork", Value::array()}});
    Value before = edit(path, request.dump());
    // No field of a version 3 tag is offered for writing as a list, unlike the version 4 test,
    // which writes three artists.
    EXPECT_EQ(before["multiWritableFields"], Value::array());
    Value tools = readWithTools(path);
    const Value& m = tools["mutagen"];
    EXPECT_EQ(m["version"], 3);
    EXPECT_EQ(framesWithId(m, "TIT2")[0]["text"], Value::array({"Grüße 𝄞"}));
    // TYER is the year frame of v2.3, where v2.4 uses TDRC. The reader loads with translate=False
    // because mutagen would otherwise turn TYER into TDRC and hide which frame was written.
    EXPECT_EQ(framesWithId(m, "TYER")[0]["text"], Value::array({"2024"}));
    EXPECT_EQ(framesWithId(m, "TXXX")[0]["text"], Value::array({"wild"}));
    EXPECT_EQ(framesWithId(m, "APIC").size(), 0u);
    EXPECT_EQ(tools["eyed3"]["title"], "Grüße 𝄞");
    EXPECT_EQ(tools["eyed3"]["version"], 3);
}

}  // namespace
