// Lyrics across python3-mutagen: USLT and SYLT frames it writes are read
// by us, and the frames of our lyric edits are read back by it, in both
// ID3v2 versions.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "id3_tool_fixture.h"

namespace {

using tagsmith::structured::Value;
using tagsmith::testing::Id3ToolFixtures;
using tagsmith::testing::kPython;

// The C++ side passes the path and the version, and argv[3] is the result file that pythonJson
// adds. The script has nothing to report, so it writes an empty object there. Encoding 1 is chosen
// for ID3v2.3, which has no UTF-8, and v1=0 leaves no ID3v1 tag in the file.
const char* kWriter = R"(
import sys
from mutagen.id3 import ID3, USLT, SYLT
path, version = sys.argv[1], int(sys.argv[2])
enc = 1 if version == 3 else 3
t = ID3()
t.add(USLT(encoding=enc, lang='eng', desc='verse', text='Line one\nLine two \u266a'))
t.add(SYLT(encoding=enc, lang='deu', format=2, type=1, desc='karaoke', text=[('Hal', 0), ('lo', 480), ('Welt', 960)]))
t.save(path, v2_version=version, v1=0)
open(sys.argv[3], 'w').write('{}')
)";

// With translate=False mutagen leaves the frames as they are stored and does not convert them to
// their ID3v2.4 forms. Sorting the lists makes the result independent of the order of frames in
// the tag.
const char* kReader = R"(
import json, sys
from mutagen.id3 import ID3
t = ID3(sys.argv[1], translate=False)
out = {'version': t.version[1],
       'plain': sorted([[f.lang, f.desc, f.text, int(f.encoding)] for f in t.getall('USLT')]),
       'synced': sorted([[f.lang, f.desc, int(f.format), int(f.type), [[x, y] for x, y in f.text]] for f in t.getall('SYLT')])}
json.dump(out, open(sys.argv[2], 'w'))
)";

class LyricToolFixtures : public Id3ToolFixtures {
protected:
    // The import runs in a separate interpreter, and its exit status is 0 just when both python3
    // and the module are there.
    bool toolsPresent() { return std::system((std::string(kPython) + " -c 'import mutagen' 2>/dev/null").c_str()) == 0; }

    // Writes a tag with mutagen, reads it through our inspection, edits it and returns what
    // mutagen then finds. The checks use EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    Value readAndEdit(int version) {
        auto path = copy("lyrics-v2" + std::to_string(version) + ".mp3");
        pythonJson(kWriter, path.string() + " " + std::to_string(version));
        // An empty edit changes no field and serves to fetch the snapshot.
        Value snapshot = edit(path, "{}");
        const Value& records = snapshot["lyrics"];
        EXPECT_EQ(snapshot["lyricsWritable"], true);
        Value plain, synced;
        // Picks the records by kind, so the test does not depend on the order in which mutagen
        // wrote the two frames.
        for (const auto& record : records) (record["kind"] == "plain" ? plain : synced) = record;
        EXPECT_EQ(plain["language"], "eng");
        EXPECT_EQ(plain["description"], "verse");
        EXPECT_EQ(plain["text"], "Line one\nLine two ♪");
        EXPECT_EQ(plain["readOnly"], false);
        EXPECT_EQ(synced["language"], "deu");
        EXPECT_EQ(synced["description"], "karaoke");
        EXPECT_EQ(synced["timestampFormat"], 2);
        EXPECT_EQ(synced["contentType"], 1);
        EXPECT_EQ(synced["cues"].dump(), R"([{"time":0,"text":"Hal"},{"time":480,"text":"lo"},{"time":960,"text":"Welt"}])");

        // Change the plain text, retime the last cue and add a plain record in French.
        Value edited = Value::array();
        plain["text"] = "Neue Zeile";
        // 1200 still lies after the previous cue at 480, so the cues stay chronological and the
        // edit is accepted.
        synced["cues"][2]["time"] = 1200;
        // These two records still carry their sourceIndex and so replace their own frames. The
        // French record below has none and is added.
        edited.push_back(plain);
        edited.push_back(synced);
        edited.push_back(Value::object({{"kind", "plain"}, {"language", "fra"}, {"description", ""}, {"text", "Bonjour"}}));
        edit(path, Value::object({{"__lyrics", edited}}).dump());
        return pythonJson(kReader, path.string());
    }
};

TEST_F(LyricToolFixtures, LyricsBothWaysInEitherVersion) {
    // GTEST_SKIP returns from the function it stands in, so it must be in the test body and not in
    // a helper.
    if (!toolsPresent()) GTEST_SKIP() << "python3-mutagen is not installed";
    // UTF-8 (3) in ID3v2.4 tags, UTF-16 with a byte-order mark (1) in ID3v2.3 tags.
    for (auto [version, encoding] : {std::pair{4, "3"}, std::pair{3, "1"}}) {
        SCOPED_TRACE(version);
        Value m = readAndEdit(version);
        EXPECT_EQ(m["version"], version);
        // The encoding number shows that the edited frame and the added one both use the encoding
        // that suits the tag version.
        EXPECT_EQ(m["plain"].dump(), std::string(R"([["eng","verse","Neue Zeile",)") + encoding + R"(],["fra","","Bonjour",)" + encoding + "]]");
        EXPECT_EQ(m["synced"].dump(), R"([["deu","karaoke",2,1,[["Hal",0],["lo",480],["Welt",1200]]]])");
    }
}

}  // namespace
