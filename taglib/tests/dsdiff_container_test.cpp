// DSDIFF files built by hand from the published 1.5 layout (no tool of ours
// writes them), tagged by python3-mutagen, inspected and edited through the
// media entry, then read back by mutagen and decoded by ffmpeg.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "chapter_frames_builder.h"
#include "dsdiff/dff_rewrite.h"
#include "media_entry_host.h"

namespace {

namespace fs = std::filesystem;
using tagsmith::Bytes;
using tagsmith::structured::Value;
using tagsmith::testing::be32;
using tagsmith::testing::bytesOf;
using tagsmith::testing::concat;
using tagsmith::testing::errorOf;
using tagsmith::testing::hasWarning;
using tagsmith::testing::inspectBytes;
using tagsmith::testing::MemoryStream;
using tagsmith::testing::process;
using tagsmith::testing::tagBytes;
using tagsmith::testing::textFrame;
using tagsmith::testing::writeFile;

// Writes the most significant byte first, as DSDIFF sizes are stored: 1 becomes seven zero bytes
// and then 1.
Bytes be64(uint64_t n) {
    Bytes out;
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(n >> shift));
    return out;
}

// There is no bounds check, so the caller must know that eight bytes follow the position.
uint64_t readBe64(const Bytes& file, size_t at) {
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value = value << 8 | file[at + i];
    return value;
}

// The size field counts the body without the pad byte, while the pad still takes up room in the
// file. A body of 3 bytes gives 12 + 3 + 1 = 16 bytes with a stored size of 3. The ID is written
// as given, so it has to be four characters long. A pad other than zero is there for the alignment
// test.
Bytes chunk(const std::string& id, const Bytes& body, uint8_t pad = 0) {
    Bytes out = concat({bytesOf(id), be64(body.size()), body});
    if (body.size() & 1) out.push_back(pad);
    return out;
}

// The text carries its own 32-bit length inside the chunk, so "Song" gives a body of 8 bytes: the
// count 4 and then the four letters.
Bytes nativeText(const std::string& id, const std::string& text) { return chunk(id, concat({be32(static_cast<uint32_t>(text.size())), bytesOf(text)})); }

// The chunks of a stereo 2.8224 MHz file, in form order; build() wraps them.
struct DffBuilder {
    // This goes into CMPR and has to equal the ID of the sound chunk, trailing blank included. A
    // test that switches to DST must therefore replace the sound as well, unless the mismatch is
    // what it checks.
    std::string compression = "DSD ";
    uint16_t channels = 2;
    Bytes version = {1, 5, 0, 0};
    Bytes propExtra;  // further chunks inside PROP
    std::vector<Bytes> beforeSound;
    Bytes sound;
    std::vector<Bytes> afterSound;
    // Added to the size stored in the form header and to nothing else, so a test can make the
    // header disagree with the real length while the chunks stay intact.
    int64_t formSizeDelta = 0;

    // The default sound is 4096 bytes, which divides evenly between two channels. The bytes vary
    // but are the same on each run, so a shift or loss of audio changes its checksum.
    DffBuilder() {
        Bytes audio(4096);
        for (size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<uint8_t>(0x69 ^ (i * 7));
        sound = chunk("DSD ", audio);
    }

    // CHNL holds a two-byte count and then one four-character ID per channel, so it always agrees
    // with the channel count, also for 65 channels. The names given to CMPR have 14 or 11
    // characters, which makes its body 19 or 16 bytes, and chunk() pads the odd one.
    Bytes prop() const {
        Bytes chnl = {uint8_t(channels >> 8), uint8_t(channels)};
        for (uint16_t i = 0; i < channels; ++i) chnl = concat({chnl, bytesOf(i == 0 ? "SLFT" : i == 1 ? "SRGT" : "C   ")});
        const std::string name = compression == "DSD " ? "not compressed" : "DST Encoded";
        const Bytes cmpr = concat({bytesOf(compression), {uint8_t(name.size())}, bytesOf(name)});
        return chunk("PROP", concat({bytesOf("SND "), chunk("FS  ", be32(2822400)), chunk("CHNL", chnl), chunk("CMPR", cmpr), propExtra}));
    }

    Bytes build() const {
        Bytes body = concat({bytesOf("DSD "), chunk("FVER", version), prop()});
        for (const auto& c : beforeSound) body = concat({body, c});
        body = concat({body, sound});
        for (const auto& c : afterSound) body = concat({body, c});
        // The form size counts what follows the 12-byte header, including the four-byte form type,
        // so without a delta the file length is the stored size plus 12. The sum is done in signed
        // numbers so that a negative delta would work too.
        return concat({bytesOf("FRM8"), be64(static_cast<uint64_t>(static_cast<int64_t>(body.size()) + formSizeDelta)), body});
    }
};

// A DST sound chunk of n frames, each followed by its CRC chunk unless told.
Bytes dstSound(uint32_t frames, bool crcs = true, bool lastCrc = true) {
    // FRTE holds the 32-bit frame count and the two-byte frame rate, here 75. The frames then have
    // 5, 6, 7 and so on bytes, so both padded and unpadded chunks occur and their offsets cannot
    // be worked out from one fixed step.
    Bytes body = chunk("FRTE", concat({be32(frames), {0, 75}}));
    for (uint32_t i = 0; i < frames; ++i) {
        body = concat({body, chunk("DSTF", Bytes(5 + i, static_cast<uint8_t>(i + 1)))});
        if (crcs && (lastCrc || i + 1 < frames)) body = concat({body, chunk("DSTC", be32(i))});
    }
    return chunk("DST ", body);
}

// The "DSTI" entries of a built file's DST frames, found by walking it.
Bytes dstIndexOf(const Bytes& file) {
    // An entry is the 64-bit file position of a frame's data, behind its 12-byte chunk header,
    // followed by the 32-bit data length. That makes 12 bytes per frame, so three frames give an
    // index of 36 bytes.
    Bytes index;
    // The walk starts at 16 to pass the 12-byte form header and the four-byte form type. It trusts
    // the sizes it reads, so it suits well-formed files. Both loops step over the pad byte of an
    // odd chunk, without which the next header would be read one byte early.
    for (size_t at = 16; at + 12 <= file.size();) {
        const uint64_t size = readBe64(file, at + 4);
        if (std::memcmp(&file[at], "DST ", 4) == 0) {
            for (size_t local = at + 12; local < at + 12 + size;) {
                const uint64_t n = readBe64(file, local + 4);
                if (std::memcmp(&file[local], "DSTF", 4) == 0) index = concat({index, be64(local + 12), be32(static_cast<uint32_t>(n))});
                local += 12 + n + (n & 1);
            }
        }
        at += 12 + size + (size & 1);
    }
    return index;
}

Bytes id3Tag(const std::string& title, size_t padding = 0) { return tagBytes(4, {textFrame("TIT2", title)}, padding); }

// The host's bytes are copied back even when the edit is refused. A test can therefore compare the
// file with its original to prove that a refusal changed nothing.
Value editBytes(Bytes& file, const std::string& request) {
    MemoryStream host;
    host.data = file;
    Value document = process(host, &request);
    file = host.data;
    return document;
}

// This looks at each byte position and does not walk the chunks, so the same four letters inside a
// chunk's data would count as well.
size_t countOf(const Bytes& file, const std::string& id) {
    size_t n = 0;
    for (size_t at = 0; at + 4 <= file.size(); ++at) n += std::memcmp(&file[at], id.data(), 4) == 0;
    return n;
}

TEST(DffReader, RefusesBrokenFiles) {
    struct Case {
        const char* name;
        std::function<void(DffBuilder&)> change;
        const char* error;
    } cases[] = {
        {"two FVER chunks", [](DffBuilder& b) { b.beforeSound.push_back(chunk("FVER", {1, 5, 0, 0})); }, "DFF requires one FVER chunk"},
        {"five-byte version", [](DffBuilder& b) { b.version = {1, 5, 0, 0, 0}; }, "Invalid DFF format version"},
        {"65 channels", [](DffBuilder& b) { b.channels = 65; }, "Invalid DFF audio description"},
        {"DST declared, DSD stored", [](DffBuilder& b) { b.compression = "DST "; }, "DFF sound/compression identity mismatch"},
        {"both DSD and DST", [](DffBuilder& b) { b.afterSound.push_back(dstSound(1)); }, "DFF sound/compression identity mismatch"},
        {"odd interleaved length", [](DffBuilder& b) { b.sound = chunk("DSD ", Bytes(4095, 0)); }, "DFF interleaved DSD length mismatch"},
        {"too many DST frames", [](DffBuilder& b) { b.compression = "DST "; b.sound = chunk("DST ", chunk("FRTE", concat({be32(1000001), {0, 75}}))); },
         "Unsupported DFF DST frame count/rate"},
        {"DST without frame information", [](DffBuilder& b) { b.compression = "DST "; b.sound = chunk("DST ", chunk("DSTF", {1, 2})); },
         "DFF DST must start with one Frame Information chunk"},
        {"DST frames short of the count", [](DffBuilder& b) { b.compression = "DST "; b.sound = chunk("DST ", chunk("FRTE", concat({be32(2), {0, 75}}))); },
         "DFF DST frame count mismatch"},
        {"ID3 chunk without a tag", [](DffBuilder& b) { b.afterSound.push_back(chunk("ID3 ", bytesOf("TAG"))); }, "DFF ID3 chunk lacks an ID3 header"},
        {"ID3 chunk cut short", [](DffBuilder& b) { Bytes tag = id3Tag("Song"); tag.pop_back(); b.afterSound.push_back(chunk("ID3 ", tag)); },
         "Truncated DFF ID3"},
        {"chunk id starting with a blank", [](DffBuilder& b) { b.afterSound.push_back(chunk(" BAD", {})); }, "Invalid DFF chunk header/extent"},
        {"chunk id with a control byte", [](DffBuilder& b) { b.afterSound.push_back(chunk(std::string("BA\x01" "D"), {})); }, "Invalid DFF chunk header/extent"},
    };
    // Each case starts from a new builder, so its one change is the only difference from a valid
    // file. For example, 4095 sound bytes cannot be shared evenly by two channels, and an ID3 tag
    // that lost its last byte is shorter than its own header says.
    for (const auto& c : cases) {
        DffBuilder builder;
        c.change(builder);
        EXPECT_EQ(errorOf(inspectBytes(builder.build())), c.error) << c.name;
    }

    // Whole-file checks on bytes the builder cannot express.
    const Bytes whole = DffBuilder().build();
    // Fifteen bytes end inside the form type, which fills bytes 12 to 15, so the file is not taken
    // for DSDIFF at all and the general error comes back.
    EXPECT_EQ(errorOf(inspectBytes(Bytes(whole.begin(), whole.begin() + 15))), "Unsupported media file");
    Bytes noFs = DffBuilder().build();
    const Bytes fs = bytesOf("FS  ");
    // The new ID has the same length, so all sizes stay correct and the missing chunk is the sole
    // error. Dereferencing the search result is valid because the builder always writes an "FS  "
    // chunk.
    std::memcpy(&*std::search(noFs.begin(), noFs.end(), fs.begin(), fs.end()), "FX  ", 4);
    EXPECT_EQ(errorOf(inspectBytes(noFs)), "DFF requires one FS   chunk");
    Bytes oddNoPad = DffBuilder().build();
    // This adds a bare chunk header that announces one byte with nothing behind it, so the chunk
    // would end past the end of the file. The form size is not adjusted either, but the chunk's
    // extent is the error that gets reported.
    oddNoPad = concat({oddNoPad, bytesOf("COMT"), be64(1)});
    EXPECT_EQ(errorOf(inspectBytes(oddNoPad)), "Invalid DFF chunk header/extent");
}

TEST(DffReader, LayoutQuirksAreWarningsThatMakeTheFileReadOnly) {
    struct Case {
        const char* name;
        std::function<void(DffBuilder&)> change;
        const char* warning;
    } cases[] = {
        {"form size off", [](DffBuilder& b) { b.formSizeDelta = 1; }, "DFF Form/physical size mismatch retained read only"},
        {"nonzero pad byte", [](DffBuilder& b) { for (int i = 0; i < 100; ++i) b.afterSound.push_back(chunk("COMT", {1}, 1)); },
         "Nonzero DFF alignment padding retained read only"},
        {"version 1.6", [](DffBuilder& b) { b.version = {1, 6, 0, 0}; }, "Unknown DFF version retained read only"},
        {"PROP behind the sound", [](DffBuilder& b) { b.beforeSound.push_back(b.sound); b.sound = chunk("DSD ", {}); }, nullptr},
        {"index of plain DSD", [](DffBuilder& b) { b.afterSound.push_back(chunk("DSTI", Bytes(12, 0))); }, "Unmodeled DFF DST index retained read only"},
        {"last CRC missing", [](DffBuilder& b) { b.compression = "DST "; b.sound = dstSound(3, true, false); },
         "Incomplete DFF DST CRC sequence retained read only"},
        {"non-ASCII native title", [](DffBuilder& b) { b.afterSound.push_back(chunk("DIIN", nativeText("DITI", "Caf\xE9"))); },
         "Nonstandard DFF native ASCII text retained read only"},
        {"native title of three bytes", [](DffBuilder& b) { b.afterSound.push_back(chunk("DIIN", chunk("DITI", {0, 0, 0}))); },
         "Truncated DFF native text"},
        {"two native titles", [](DffBuilder& b) { b.afterSound.push_back(chunk("DIIN", concat({nativeText("DITI", "A"), nativeText("DITI", "B")}))); },
         "Duplicate native title retained read only"},
        {"ID3 in PROP and in the form", [](DffBuilder& b) { b.propExtra = chunk("ID3 ", id3Tag("Inner")); b.afterSound.push_back(chunk("ID3 ", id3Tag("Outer"))); },
         "Multiple DFF ID3 tags require explicit source resolution; retained read only"},
        {"bytes behind the tag", [](DffBuilder& b) { b.afterSound.push_back(chunk("ID3 ", concat({id3Tag("Song"), {0, 7}}))); },
         "Unmodeled DFF ID3 trailing bytes retained read only"},
    };
    for (const auto& c : cases) {
        DffBuilder builder;
        c.change(builder);
        // The builder always puts PROP right behind FVER, so this case cannot be expressed by
        // changing it. Its warning in the table is null, so the branch has to end with continue
        // before the shared checks use that pointer.
        if (std::string(c.name) == "PROP behind the sound") {
            // The sound chunk goes in front of PROP: rebuild the form by hand.
            DffBuilder plain;
            const Bytes fver = chunk("FVER", plain.version);
            const Bytes body = concat({bytesOf("DSD "), fver, plain.sound, plain.prop()});
            const Bytes file = concat({bytesOf("FRM8"), be64(body.size()), body});
            const Value document = inspectBytes(file);
            EXPECT_TRUE(hasWarning(document, "Nonstandard DFF property placement retained read only")) << document.dump();
            EXPECT_EQ(document["sourceReadOnly"], true);
            continue;
        }
        const Value document = inspectBytes(builder.build());
        ASSERT_EQ(errorOf(document), "") << c.name;
        EXPECT_TRUE(hasWarning(document, c.warning)) << c.name << ": " << document["warnings"].dump();
        // The warning must appear exactly once however often its cause occurs: the padding case
        // has 100 chunks with a nonzero pad byte and still expects one line.
        EXPECT_EQ(std::count(document["warnings"].begin(), document["warnings"].end(), Value(c.warning)), 1) << c.name;
        EXPECT_EQ(document["sourceReadOnly"], true) << c.name;
        EXPECT_EQ(document["artworkWritable"], false) << c.name;
        EXPECT_EQ(document["writableFields"], Value::array()) << c.name;
        EXPECT_EQ(document["lyricsWritable"], false) << c.name;

        Bytes file = builder.build();
        const Bytes original = file;
        // The album has no native text field, so the edit is refused because the file as a whole
        // is read only and not because of a conflict over title or artist. The comparison after it
        // proves that the bytes were left alone.
        EXPECT_EQ(errorOf(editBytes(file, R"({"album":"New"})")), "DFF metadata is read only; unchanged copies preserve exact bytes") << c.name;
        EXPECT_EQ(file, original) << c.name;
    }
}

TEST(DffInspection, DescribesWhereTheTagAndTheNativeTextLie) {
    DffBuilder root;
    root.afterSound.push_back(chunk("ID3 ", id3Tag("A")));
    root.afterSound.push_back(chunk("DIIN", concat({nativeText("DITI", "B"), nativeText("DIAR", "Singer")})));
    root.afterSound.push_back(chunk("COMT", Bytes(4, 0)));
    root.afterSound.push_back(chunk("COMT", Bytes(4, 0)));
    Value document = inspectBytes(root.build());
    ASSERT_EQ(errorOf(document), "") << document.dump();
    EXPECT_EQ(document["format"], "Dff");
    EXPECT_EQ(document["tagType"], "Id3v2");
    EXPECT_EQ(document["sourceReadOnly"], false);
    EXPECT_EQ(document["fields"]["title"], "A");
    EXPECT_EQ(document["nativeDff"], Value::parse(R"({"fields":{"title":"B","artist":"Singer"},"present":true,"hasId3":true,)"
                                                  R"("id3Location":"root","policies":["sync","preserve","remove"]})"));
    EXPECT_FALSE(document.contains("audioOffset"));
    // Stepping to the next key tests the order of the keys in the document, not just their
    // presence, so the document has to keep the order in which the keys were inserted.
    auto ok = document.find("ok");
    EXPECT_EQ((++ok).key(), "nativeDff") << "nativeDff stands where audioOffset stood";
    const Value warnings = document["warnings"];
    // The file has two COMT chunks, yet the warning about them is expected once.
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), Value("Native dated/scoped DFF comments remain preserved; comment editing targets ID3")), 1);
    EXPECT_TRUE(hasWarning(document, "Native DFF title differs from primary ID3; retained for explicit review"));
    // The tag has no artist at all while the native text says "Singer", so a value missing on one
    // side counts as a difference too.
    EXPECT_TRUE(hasWarning(document, "Native DFF artist differs from primary ID3; retained for explicit review"));
    const Value raw = document["raw"];
    ASSERT_GE(raw.size(), 2u);
    // Behind the tag's own entries: the native fields, then every chunk but the ID3 one.
    EXPECT_EQ(raw[raw.size() - 8], Value::parse(R"({"key":"DIIN/title","values":["B"],"readOnly":false})"));
    EXPECT_EQ(raw[raw.size() - 6], Value::parse(R"({"key":"FVER","bytes":4,"readOnly":true})"));
    EXPECT_EQ(raw.back(), Value::parse(R"({"key":"COMT","bytes":4,"readOnly":true})"));
    for (const auto& entry : raw) EXPECT_NE(entry.value("key", ""), "ID3 ");

    DffBuilder inProp;
    inProp.propExtra = chunk("ID3 ", id3Tag("Inner"));
    document = inspectBytes(inProp.build());
    EXPECT_EQ(document["nativeDff"]["id3Location"], "PROP");
    EXPECT_EQ(document["fields"]["title"], "Inner");

    DffBuilder native;
    // The artist chunk is present but holds a text of length zero. It has to read as an empty
    // list, not as a list with one empty string, and must not cause a warning.
    native.afterSound.push_back(chunk("DIIN", concat({nativeText("DITI", "Song"), nativeText("DIAR", "")})));
    document = inspectBytes(native.build());
    EXPECT_EQ(document["tagType"], "DffNative");
    EXPECT_EQ(document["fields"]["title"], "Song");
    EXPECT_EQ(document["multiple"]["title"], Value::array({"Song"}));
    EXPECT_EQ(document["multiple"]["artist"], Value::array());
    EXPECT_EQ(document["nativeDff"]["hasId3"], false);
    EXPECT_EQ(document["warnings"], Value::array());

    // An ID3v2.2 tag: only the legacy review reads it.
    DffBuilder older;
    // The size byte 11 covers one frame: a six-byte header (three letters and a three-byte size)
    // and five bytes of data, which are the encoding byte and "Old!".
    older.afterSound.push_back(chunk("ID3 ", {'I', 'D', '3', 2, 0, 0, 0, 0, 0, 11, 'T', 'T', '2', 0, 0, 5, 0, 'O', 'l', 'd', '!'}));
    document = inspectBytes(older.build());
    EXPECT_EQ(document["fields"]["title"], "Old!");
    EXPECT_EQ(document["sourceReadOnly"], true);
    EXPECT_EQ(document["requiresConversion"], false);
    EXPECT_TRUE(hasWarning(document, "Older/special DFF ID3 retained read only; container conversion review remains pending"));
}

TEST(DffPolicy, RefusesBadPoliciesAndEditsBeforeWriting) {
    struct Case {
        const char* request;
        const char* error;
    } cases[] = {
        {"[]", "Edits must be an object"},
        {R"({"__dff":"sync"})", "DFF policy must be an object"},
        {R"({"__dff":{}})", "Unknown DFF policy key"},
        {R"({"__dff":{"mode":"sync"}})", "Unknown DFF policy key"},
        {R"({"__dff":{"native":"sync","also":1}})", "Unknown DFF policy key"},
        {R"({"__dff":{"native":1}})", "DFF policy needs a native action"},
        {R"({"__dff":{"native":"merge"}})", "Unknown DFF native policy"},
        {R"({"__values":{"rating":["5"]}})", "Unknown DFF value field"},
        {R"({"__values":[]})", "Value edits must be objects"},
        {R"({"__lyrics":1})", "Lyrics edits must be an array"},
        {R"({"__chapters":{}})", "Chapter edits must be an array"},
        {R"({"title":5})", "Unknown/invalid DFF field"},
        {R"({"__id3":"x"})", "Unknown/invalid DFF field"},
        {R"({"title":"Caf\u00e9"})", "DFF native title/artist needs one ASCII value; explicitly preserve or remove native text before using Unicode/lists"},
        {R"({"__values":{"title":["One","Two"]}})", "DFF native title/artist needs one ASCII value; explicitly preserve or remove native text before using Unicode/lists"},
    };
    // The native title and artist are needed for the last two cases: without a policy an edit is
    // also meant for the native text, which cannot hold an accented letter or two values.
    DffBuilder builder;
    builder.afterSound.push_back(chunk("DIIN", concat({nativeText("DITI", "Song"), nativeText("DIAR", "Singer")})));
    const Bytes original = builder.build();
    for (const auto& c : cases) {
        MemoryStream host;
        host.data = original;
        const std::string request = c.request;
        EXPECT_EQ(errorOf(process(host, &request)), c.error) << c.request;
        // The error text alone would not show when the refusal came. The count has to be zero, so
        // a bad request is turned down before the first write.
        EXPECT_EQ(host.count(1), 0u) << c.request;
    }
    // Accepted and unchanged: nothing written.
    for (const char* request : {R"({"__dff":{"native":"preserve"}})", R"({"title":"Song","__values":{"genre":[]}})"}) {
        // The second request sets the title that is already there and clears a genre that does not
        // exist, so the edit is valid but leaves nothing to write.
        MemoryStream host;
        host.data = original;
        const std::string text = request;
        EXPECT_EQ(errorOf(process(host, &text)), "") << request;
        EXPECT_EQ(host.count(1), 0u) << request;
    }
}

// An empty string counts as no value, but null, a number and a list count as one, even an empty
// list. Keys are compared with their case, so "Artist" is another field than "artist", and an
// empty object asks for nothing.
TEST(DffPolicy, OnlyTitleAndArtistLeaveOtherFieldsUnasked) {
    struct Case {
        const char* fields;
        bool other;
    };
    const Case cases[] = {
        {R"({"artist":"A","title":null})", false},
        {R"({"title":"T","album":""})", false},
        {R"({"album":null})", true},
        {R"({"album":3})", true},
        {R"({"album":"X"})", true},
        {R"({"album":[]})", true},
        {R"({"Artist":"A"})", true},
        {R"({})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields);
        EXPECT_EQ(tagsmith::dff::has_other_field_values(Value::parse(c.fields)), c.other);
    }
}

TEST(DffRewrite, NativeTextFollowsThePolicy) {
    DffBuilder builder;
    builder.afterSound.push_back(chunk("DIIN", concat({nativeText("DITI", "Song"), nativeText("DIAR", "Singer")})));
    const Bytes original = builder.build();

    // Implicit sync of a single ASCII title: the native text carries it, no ID3 chunk.
    Bytes file = original;
    Value document = editBytes(file, R"({"title":"Other Song"})");
    ASSERT_EQ(errorOf(document), "") << document.dump();
    EXPECT_EQ(document["fields"]["title"], "Other Song");
    EXPECT_EQ(document["tagType"], "DffNative");
    EXPECT_EQ(countOf(file, "ID3 "), 0u);
    // The title grew from 4 to 10 letters, so the form size must have been written again to match
    // the new file length.
    EXPECT_EQ(readBe64(file, 4) + 12, file.size());
    // Searching for the complete chunk checks the chunk size and the inner text length together
    // with the text: 14 bytes of body for the 10 letters and their count.
    const Bytes odd = nativeText("DITI", "Other Song");
    EXPECT_NE(std::search(file.begin(), file.end(), odd.begin(), odd.end()), file.end());

    // Remove: title and artist move into a new ID3 chunk, the native container goes.
    file = original;
    document = editBytes(file, R"({"__dff":{"native":"remove"}})");
    ASSERT_EQ(errorOf(document), "") << document.dump();
    EXPECT_EQ(document["tagType"], "Id3v2");
    EXPECT_EQ(document["fields"]["title"], "Song");
    EXPECT_EQ(document["fields"]["artist"], "Singer");
    EXPECT_EQ(countOf(file, "DIIN"), 0u);
    EXPECT_EQ(document["nativeDff"]["present"], false);

    // Remove keeps children it does not own.
    DffBuilder withOther = builder;
    withOther.afterSound = {chunk("DIIN", concat({nativeText("DITI", "Song"), chunk("MARK", Bytes(3, 9)), nativeText("DIAR", "Singer")}))};
    file = withOther.build();
    ASSERT_EQ(errorOf(editBytes(file, R"({"__dff":{"native":"remove"}})")), "");
    // The container is expected with MARK as its single child, so its size must have shrunk to 16:
    // a 12-byte header, 3 bytes of data and a pad byte.
    const Bytes kept = chunk("DIIN", chunk("MARK", Bytes(3, 9)));
    EXPECT_NE(std::search(file.begin(), file.end(), kept.begin(), kept.end()), file.end());

    // Preserve lets a Unicode title go to ID3 and leaves the native text alone.
    file = original;
    document = editBytes(file, R"({"title":"Café","__dff":{"native":"preserve"}})");
    ASSERT_EQ(errorOf(document), "") << document.dump();
    EXPECT_EQ(document["fields"]["title"], "Café");
    EXPECT_EQ(document["nativeDff"]["fields"]["title"], "Song");

    // Explicit sync brings a differing native title in line with ID3 without any edit.
    DffBuilder both;
    both.afterSound.push_back(chunk("ID3 ", id3Tag("Tag Title")));
    both.afterSound.push_back(chunk("DIIN", nativeText("DIAR", "Singer")));
    file = both.build();
    document = editBytes(file, R"({"__dff":{"native":"sync"}})");
    ASSERT_EQ(errorOf(document), "") << document.dump();
    // The whole object is compared, so this also shows that sync goes one way, from ID3 to the
    // native text. The title is added from the tag, and the native artist "Singer" disappears
    // because the tag has none.
    EXPECT_EQ(document["nativeDff"]["fields"], Value::parse(R"({"title":"Tag Title"})"));
}

TEST(DffRewrite, MovedSoundDataKeepsItsIndexAndChapterOffsets) {
    DffBuilder builder;
    builder.compression = "DST ";
    builder.sound = dstSound(3);
    // An odd-length tag in front of the sound data, with a chapter pointing
    // at the first frame; the offset's value does not change any size.
    auto withChapterAt = [&](uint32_t offset) {
        // The list is assigned and not appended to, so a second call replaces the tag of the
        // first. The builder is captured by reference, which lets the index chunk added below take
        // part in both builds.
        builder.beforeSound = {chunk("ID3 ", tagBytes(4, {textFrame("TIT2", "Song"),
                                                         {"CHAP", tagsmith::testing::chapBody("ch0", 0, 1000, {}, offset, offset)}}, 1))};
        Bytes built = builder.build();
        const Bytes index = dstIndexOf(built);
        // The index chunk comes last and has an even length, so its 36 bytes are the last ones in
        // the file. They can be filled in only after the build, when the frame positions are
        // known, and doing so moves nothing.
        std::copy(index.begin(), index.end(), built.end() - 36);
        return built;
    };
    builder.afterSound.push_back(chunk("DSTI", Bytes(36, 0)));
    // The frame's position depends on the tag that has to name it, so this takes two builds: one
    // with offset 0 to find the position and one with the real value. The check after it confirms
    // that the layout stayed the same.
    const uint32_t firstFrame = static_cast<uint32_t>(readBe64(dstIndexOf(withChapterAt(0)), 0));
    Bytes file = withChapterAt(firstFrame);
    ASSERT_EQ(readBe64(dstIndexOf(file), 0), firstFrame);
    Value before = inspectBytes(file);
    ASSERT_EQ(errorOf(before), "") << before.dump();
    ASSERT_EQ(before["sourceReadOnly"], false) << before["warnings"].dump();
    ASSERT_EQ(before["chapters"].size(), 1u);

    const Value document = editBytes(file, R"({"album":"A longer album name"})");
    ASSERT_EQ(errorOf(document), "") << document.dump();
    EXPECT_EQ(document["sourceReadOnly"], false) << document["warnings"].dump();
    EXPECT_EQ(document["fields"]["album"], "A longer album name");
    EXPECT_EQ(readBe64(file, 4) + 12, file.size());
    const Bytes moved = dstIndexOf(file);
    // The expected index is worked out again from the frames found in the new file and compared
    // with the stored one, so an index that was merely copied would fail.
    EXPECT_TRUE(std::equal(moved.begin(), moved.end(), file.end() - 36));
    // The album frame makes the tag in front of the sound longer. Without this check the test
    // could pass on an edit that used up spare room and never moved the frames.
    EXPECT_GT(readBe64(moved, 0), firstFrame);
    EXPECT_EQ(document["chapters"][0]["startOffset"], readBe64(moved, 0)) << document["chapters"][0].dump();
}

TEST(DffRewrite, TagInsidePropIsRebuiltInPlace) {
    DffBuilder builder;
    // The new title is 11 letters longer than "Inner", more than the four bytes of padding can
    // take up. The tag must therefore grow, and with it the sizes of PROP and of the form around
    // it.
    builder.propExtra = chunk("id3 ", id3Tag("Inner", 4));
    Bytes file = builder.build();
    const Value document = editBytes(file, R"({"title":"Inner and longer"})");
    ASSERT_EQ(errorOf(document), "") << document.dump();
    EXPECT_EQ(document["nativeDff"]["id3Location"], "PROP");
    EXPECT_EQ(document["fields"]["title"], "Inner and longer");
    // The lower-case chunk ID is found once after the edit, so the tag was replaced where it stood
    // and kept the spelling of its ID.
    EXPECT_EQ(countOf(file, "id3 "), 1u);
    EXPECT_EQ(readBe64(file, 4) + 12, file.size());
}

class DffFiles : public tagsmith::testing::MediaToolFixtures {
protected:
    std::string mutagen(const fs::path& path, const std::string& expression) { return mutagenRead(path, "mutagen.dsdiff", "mutagen.dsdiff.DSDIFF", expression); }
};

TEST_F(DffFiles, EditsOfAMutagenTagReadBackInMutagenAndFfmpeg) {
    const fs::path path = dir_ / "tagged.dff";
    writeFile(path, DffBuilder().build());
    const std::string md5 = audioMd5(path);
    // Two failed decodes would both give an empty checksum and compare as equal at the end, so an
    // empty one stops the test here.
    ASSERT_NE(md5, "");
    python("import mutagen.dsdiff\nfrom mutagen.id3 import TIT2, TPE1\n"
           "f = mutagen.dsdiff.DSDIFF('" + path.string() + "')\nf.add_tags()\n"
           "f.tags.add(TIT2(encoding=3, text='Old Title'))\nf.tags.add(TPE1(encoding=3, text='Singer'))\nf.save()\n");
    Bytes file = read(path);
    Value before = inspectBytes(file);
    ASSERT_EQ(errorOf(before), "") << before.dump();
    EXPECT_EQ(before["fields"]["title"], "Old Title");
    EXPECT_EQ(before["sourceReadOnly"], false) << before["warnings"].dump();

    const Value after = editBytes(file, R"({"title":"New Title","__values":{"genre":["Pop","Rock"]}})");
    ASSERT_EQ(errorOf(after), "") << after.dump();
    // The edit worked on a copy in memory, so the result has to go back to the disk before mutagen
    // and ffmpeg can read it.
    writeFile(path, file);
    // The artist was not part of the edit and has to come through unchanged, while the two genres
    // must arrive as separate values of one TCON frame, which the slash between them makes
    // visible.
    EXPECT_EQ(mutagen(path, "f.tags['TIT2'].text[0], '/'.join(f.tags['TCON'].text), f.tags['TPE1'].text[0]"), "New Title Pop/Rock Singer");
    EXPECT_EQ(audioMd5(path), md5);
}

}  // namespace
