// Conversions checked against outside tools: tags written by python3-mutagen
// and eyeD3, and ID3v2.2 tags built by hand, converted through the entries
// and read back by mutagen with the frames the plans promise.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "id3_test_tags.h"
#include "id3_tool_fixture.h"
#include "lib/syncsafe.h"

namespace {

using namespace std::string_literals;
using namespace tagsmith::testing;
using tagsmith::Bytes;
using tagsmith::structured::Value;
using id3test::capture;
using id3test::Reply;

// Mutagen serves as the independent reader in each of these tests, so a mistake shared by the
// project's own parser and writer would still show.
class Id3ConversionTools : public Id3ToolFixtures {
protected:
    // GTEST_SKIP returns from this function, so without mutagen the base set-up is not run and
    // neither is the test body.
    void SetUp() override {
        if (!haveMutagen()) GTEST_SKIP() << "python3-mutagen is not installed";
        Id3ToolFixtures::SetUp();
    }

    // The reply of the compatibility entry for the leading tag of a file.
    static Reply convert(const Bytes& tag, const std::string& request) {
        Reply reply;
        tagsmith_compat_process(tag.data(), tag.size(), id3test::data(request), request.size(), capture, &reply);
        EXPECT_EQ(reply.json()["ready"], true) << reply.report;
        return reply;
    }
};

const char* kMutagenTags = R"(
from mutagen.id3 import ID3, TIT2, TPE1, TCON, TDRC, TDOR, TSOP, TIPL, TXXX, APIC, COMM, POPM
def v23(path):
    t = ID3()
    t.add(TIT2(encoding=3, text='Title \u266a'))
    t.add(TPE1(encoding=3, text=['Alpha', 'Beta']))
    t.add(TCON(encoding=3, text=['Rock']))
    t.add(TDRC(encoding=3, text='1999-12-31T23:59'))
    t.add(TXXX(encoding=3, desc='KEY', text=['value']))
    t.add(APIC(encoding=3, mime='image/png', type=3, desc='cover', data=b'\x89PNG\r\n'))
    t.add(COMM(encoding=3, lang='eng', desc='', text='Hi'))
    t.add(POPM(email='a@b', rating=128, count=3))
    t.add(TIPL(encoding=3, people=[['producer', 'P']]))
    t.update_to_v23()
    t.save(path, v2_version=3)
def v24(path):
    t = ID3()
    t.add(TIT2(encoding=3, text='Title'))
    t.add(TPE1(encoding=3, text=['Alpha', 'Beta']))
    t.add(TCON(encoding=3, text=['17', 'Rock']))
    t.add(TDRC(encoding=3, text='1999-12-31T23:59'))
    t.add(TDOR(encoding=3, text='1987-03-01'))
    t.add(TSOP(encoding=3, text='Sort name'))
    t.add(TIPL(encoding=3, people=[['producer', 'P'], ['mix', 'M']]))
    t.save(path, v2_version=4)
)";

TEST_F(Id3ConversionTools, MutagenVersion23TagToVersion24) {
    auto path = copy("v23.mp3");
    python(std::string(kMutagenTags) + "v23('" + path.string() + "')\n");
    const Bytes tag = leadingTag(read(path));
    auto parsed = id3test::parse(tag);
    size_t tpe1 = 0;
    // Resolutions are keyed by position and mutagen decides the order of the frames it writes, so
    // the index is looked up in the parsed tag.
    for (size_t i = 0; i < parsed.frames.size(); ++i) {
        if (parsed.frames[i].id == "TPE1") tpe1 = i;
    }
    // mutagen writes the two artists as "Alpha/Beta" in v2.3; the plan must be told to split them.
    auto reply = convert(tag, R"({"__id3":{"version":4,"resolutions":{")" + std::to_string(tpe1) + R"(":"split"}}})");
    const Value frames = mutagenFrames(withTag("v24.mp3", reply.output))["frames"];
    EXPECT_EQ(frames["TIT2"], Value::array({"Title \u266a"}));
    EXPECT_EQ(frames["TPE1"], Value::array({"Alpha", "Beta"}));
    // Mutagen prints a timestamp with a space where the frame itself has a T.
    EXPECT_EQ(frames["TDRC"], Value::array({"1999-12-31 23:59"}));
    // The three v2.3 date frames must be gone, not merely joined by a TDRC, since leaving them
    // would state the date twice.
    EXPECT_FALSE(frames.contains("TDAT") || frames.contains("TIME") || frames.contains("TYER"));
    // The people list was written as IPLS in v2.3, so finding it under TIPL shows that the frame
    // was renamed with its pairs intact.
    EXPECT_EQ(frames["TIPL"], Value::array({Value::array({"producer", "P"})}));
    EXPECT_EQ(frames["TXXX:KEY"], Value::array({"KEY", Value::array({"value"})}));
    EXPECT_EQ(frames["APIC:cover"][0], "image/png");
    EXPECT_EQ(frames["COMM::eng"], Value::array({"eng", "", Value::array({"Hi"})}));
    EXPECT_TRUE(frames.contains("POPM:a@b"));
    EXPECT_EQ(mutagenFrames(withTag("v24.mp3", reply.output))["version"], Value::array({2, 4, 0}));
}

TEST_F(Id3ConversionTools, MutagenVersion24TagToVersion23AndBack) {
    auto path = copy("v24.mp3");
    python(std::string(kMutagenTags) + "v24('" + path.string() + "')\n");
    const Bytes tag = leadingTag(read(path));
    auto parsed = id3test::parse(tag);
    // Two frames need a decision on the way down: TSOP is archived, and TDOR is reduced because
    // its v2.3 counterpart holds just a year.
    std::string resolutions;
    for (size_t i = 0; i < parsed.frames.size(); ++i) {
        const std::string& id = parsed.frames[i].id;
        if (id == "TSOP") resolutions += "\"" + std::to_string(i) + "\":\"archive\",";
        if (id == "TDOR") resolutions += "\"" + std::to_string(i) + "\":\"reduce\",";
    }
    // Removes the comma after the last entry, which JSON does not allow. This needs at least one
    // match above; the v24 script writes both frames.
    resolutions.pop_back();
    auto down = convert(tag, R"({"__id3":{"version":3,"resolutions":{)" + resolutions + "}}}");
    const Value v23 = mutagenFrames(withTag("v23.mp3", down.output));
    EXPECT_EQ(v23["version"], Value::array({2, 3, 0}));
    const Value& frames = v23["frames"];
    // One TDRC becomes three frames, with the day before the month: 1999-12-31T23:59 gives "1999",
    // "3112" and "2359".
    EXPECT_EQ(frames["TYER"], Value::array({"1999"}));
    EXPECT_EQ(frames["TDAT"], Value::array({"3112"}));
    EXPECT_EQ(frames["TIME"], Value::array({"2359"}));
    EXPECT_EQ(frames["TORY"], Value::array({"1987"}));
    // No decision was sent for the artists: neither name contains a slash, so they can be joined
    // with one.
    EXPECT_EQ(frames["TPE1"], Value::array({"Alpha/Beta"}));
    // The numeric genre goes into parentheses in front of the text, so "17" and "Rock" become one
    // string.
    EXPECT_EQ(frames["TCON"], Value::array({"(17)Rock"}));
    EXPECT_EQ(frames["IPLS"], Value::array({Value::array({"producer", "P"}), Value::array({"mix", "M"})}));
    bool archived = false;
    // The archive is found by its owner, the first element of a PRIV value, so the test need not
    // know the key mutagen builds for it.
    for (const auto& [key, value] : frames.items()) archived = archived || value[0] == "org.zarn.soundbench.id3.original";
    EXPECT_TRUE(archived) << v23;
    EXPECT_FALSE(frames.contains("TSOP"));

    // Back to v2.4: the archive gives TSOP back, the v2.3 date frames merge again, and the
    // joined artists are now a legacy slash text that needs a decision.
    auto v23Tag = id3test::parse(down.output);
    size_t tpe1 = 0;
    // The index is looked up again because the positions in the v2.3 tag need not match those of
    // the v2.4 source, where one TDRC stood for three frames.
    for (size_t i = 0; i < v23Tag.frames.size(); ++i) {
        if (v23Tag.frames[i].id == "TPE1") tpe1 = i;
    }
    auto up = convert(down.output, R"({"__id3":{"version":4,"resolutions":{")" + std::to_string(tpe1) + R"(":"split"}}})");
    EXPECT_EQ(up.json()["restored"], 1);
    const Value again = mutagenFrames(withTag("again.mp3", up.output))["frames"];
    EXPECT_EQ(again["TSOP"], Value::array({"Sort name"}));
    EXPECT_EQ(again["TDRC"], Value::array({"1999-12-31 23:59"}));
    EXPECT_EQ(again["TPE1"], Value::array({"Alpha", "Beta"}));
}

TEST_F(Id3ConversionTools, EyeD3TagsBothWays) {
    // This test needs both tools: SetUp has already checked for mutagen, which reads the result
    // that eyeD3's tag is converted to.
    if (!haveTool("eyeD3")) GTEST_SKIP() << "eyeD3 is not installed";
    for (int version : {3, 4}) {
        SCOPED_TRACE(version);
        auto path = copy("eyed3-" + std::to_string(version) + ".mp3");
        run("eyeD3 --to-v2." + std::to_string(version) + " -t 'Caf\u00e9' -a Artist -A Album -n 3 -G Rock -c 'A comment' " +
            path.string());
        const int other = version == 3 ? 4 : 3;
        // No resolutions are sent, so these everyday tags must convert in both directions without
        // a decision from the user.
        auto reply = convert(leadingTag(read(path)), R"({"__id3":{"version":)" + std::to_string(other) + "}}");
        const Value converted = mutagenFrames(withTag("out.mp3", reply.output));
        EXPECT_EQ(converted["version"], Value::array({2, other, 0}));
        const Value& frames = converted["frames"];
        EXPECT_EQ(frames["TIT2"], Value::array({"Caf\u00e9"}));
        EXPECT_EQ(frames["TPE1"], Value::array({"Artist"}));
        EXPECT_EQ(frames["TALB"], Value::array({"Album"}));
        // The number was given as 3; the zero in front comes from eyeD3 and must survive the
        // conversion.
        EXPECT_EQ(frames["TRCK"], Value::array({"03"}));
        EXPECT_EQ(frames["COMM::eng"][2], Value::array({"A comment"}));
        ASSERT_TRUE(frames.contains("TCON"));
        // The genre may be stored by name or by number, so both are accepted: 17 is Rock in the
        // ID3 genre list, with or without parentheses.
        EXPECT_EQ(frames["TCON"][0].get<std::string>().find("Rock") != std::string::npos ||
                          frames["TCON"][0] == "17" || frames["TCON"][0] == "(17)",
                  true)
                << frames["TCON"];
    }
}

// ID3v2.2 by hand: three-character frames with 24-bit sizes.
std::string v22Frame(const std::string& id, const std::string& body) {
    const auto n = body.size();
    return id + char(n >> 16) + char(n >> 8) + char(n) + body;
}

TEST_F(Id3ConversionTools, HandBuiltVersion22TagNormalised) {
    // LNK is the fifth frame, which is why the request below resolves index 4. PIC names its
    // format with three letters instead of a MIME type, and its data starts with the JPEG
    // signature. LNK names its target by a three-letter ID as well.
    std::string body = v22Frame("TT2", "\0Song"s) + v22Frame("TP1", "\0Singer"s) + v22Frame("PIC", "\0JPG\3cover\0\xFF\xD8\xFF\xE0"s) +
                       v22Frame("COM", "\0eng\0Note"s) + v22Frame("LNK", "TT2http://example.com/\0"s);
    // Three letters, the version 2.0 and a zero flag byte. The size follows as four bytes of seven
    // bits each and does not count this header.
    Bytes source = id3test::bytesOf("ID3\2\0\0"s);
    tagsmith::lib::appendSyncsafe(source, static_cast<uint32_t>(body.size()));
    source.insert(source.end(), body.begin(), body.end());
    // mutagen reads the hand-made tag the same way before we touch it.
    const Value original = mutagenFrames(withTag("v22.mp3", source));
    EXPECT_EQ(original["version"], Value::array({2, 2, 0}));

    for (int version : {3, 4}) {
        SCOPED_TRACE(version);
        // This entry takes its options at the top level, not under "__id3" as the compatibility
        // entry does.
        const std::string request =
                R"({"version":)" + std::to_string(version) + R"(,"normalize":true,"archiveSource":true,"resolutions":{"4":"archive"}})";
        Reply reply;
        tagsmith_legacy_review(source.data(), source.size(), id3test::data(request), request.size(), capture, &reply);
        ASSERT_EQ(reply.json()["ready"], true) << reply.report;
        const Value out = mutagenFrames(withTag("normalised.mp3", reply.output));
        EXPECT_EQ(out["version"], Value::array({2, version, 0}));
        const Value& frames = out["frames"];
        EXPECT_EQ(frames["TIT2"], Value::array({"Song"}));
        EXPECT_EQ(frames["TPE1"], Value::array({"Singer"}));
        EXPECT_EQ(frames["APIC:cover"][0], "image/jpeg");
        EXPECT_EQ(frames["COMM::eng"][2], Value::array({"Note"}));
        std::vector<std::string> owners;
        for (const auto& [key, value] : frames.items()) {
            // The search starts and must match at position 0, which makes it a test for the
            // prefix. Mutagen adds more to the key after the frame ID.
            if (key.rfind("PRIV", 0) == 0) owners.push_back(value[0]);
        }
        // Sorted because the order of the frames is not what this test promises; two owners are
        // expected, one for the archived link and one for the source that archiveSource asks to
        // keep.
        std::sort(owners.begin(), owners.end());
        EXPECT_EQ(owners, (std::vector<std::string>{"org.zarn.soundbench.id3.original", "org.zarn.soundbench.id3.source"}));

        if (version == 3) {
            // Restoring the archived link in a v2.3 tag gives mutagen a LINK that names TIT2.
            Reply restored;
            // Source and target versions are equal here, and that is what lets the archive made
            // for v2.3 be restored.
            const std::string same = R"({"__id3":{"version":3}})";
            tagsmith_compat_process(reply.output.data(), reply.output.size(), id3test::data(same), same.size(), capture, &restored);
            ASSERT_EQ(restored.json()["restored"], 1) << restored.report;
            const Value link = mutagenFrames(withTag("link.mp3", restored.output))["frames"];
            bool found = false;
            // The link was written as TT2 but must now name TIT2, so the archive holds a frame
            // already translated from v2.2. Just the start of the key is compared.
            for (const auto& [key, value] : link.items()) found = found || key.rfind("LINK:TIT2:http://example.com/", 0) == 0;
            EXPECT_TRUE(found) << link;
        }
    }
}

}  // namespace
