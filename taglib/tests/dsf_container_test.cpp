// DSF files built by hand from the published layout (no tool of ours writes
// them), tagged by python3-mutagen, inspected and edited through the media
// entry, then read back by mutagen and decoded by ffmpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "id3_tag_builder.h"
#include "media_entry_host.h"

namespace {

namespace fs = std::filesystem;
using tagsmith::Bytes;
using tagsmith::structured::Value;
using tagsmith::testing::errorOf;
using tagsmith::testing::hasWarning;
using tagsmith::testing::inspectBytes;
using tagsmith::testing::MemoryStream;
using tagsmith::testing::process;
using tagsmith::testing::writeFile;

// Writes the low width bytes of value, lowest first: 28 with width 8 becomes 1C and seven zeros.
// The vector is not grown, so at + width must lie within it, and width may not exceed 8.
void putLittle(Bytes& file, size_t at, uint64_t value, int width) {
    for (int i = 0; i < width; ++i) file[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Undoes putLittle of width 8 by starting at the highest byte and shifting it up: 5C 40 and six
// zeros give 0x405C, or 16,476.
uint64_t little(const Bytes& file, size_t at) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | file[at + i];
    return value;
}

// Stereo, 2.8224 MHz, one bit, 65,536 samples: two blocks per channel.
// With a tag it stands right behind the audio, as the pointer says.
Bytes dsfFile(const Bytes& tag = {}, const Bytes& afterTag = {}) {
    // One 4096-byte block holds 32,768 one-bit samples, so 65,536 samples per channel fill two
    // blocks exactly; both channels take 16,384 bytes.
    const uint64_t audio = 2 * 2 * 4096;
    // 92 is 28 bytes of DSD chunk, 52 of fmt chunk and 12 of data chunk header. The bytes start as
    // zero, so what is not set below stays 0, such as the format id at 44, the reserved word at 76
    // and the metadata pointer at 20 of an untagged file.
    Bytes file(92 + audio);
    std::memcpy(&file[0], "DSD ", 4);
    putLittle(file, 4, 28, 8);
    std::memcpy(&file[28], "fmt ", 4);
    putLittle(file, 32, 52, 8);
    putLittle(file, 40, 1, 4);
    putLittle(file, 48, 2, 4);
    putLittle(file, 52, 2, 4);
    putLittle(file, 56, 2822400, 4);
    putLittle(file, 60, 1, 4);
    putLittle(file, 64, 65536, 8);
    putLittle(file, 72, 4096, 4);
    std::memcpy(&file[80], "data", 4);
    putLittle(file, 84, 12 + audio, 8);
    // The factor 7 is odd, so 256 bytes in a row all differ and audio shifted by a few bytes does
    // not compare equal.
    for (size_t i = 92; i < file.size(); ++i) file[i] = static_cast<uint8_t>(0x69 ^ (i * 7));
    if (!tag.empty()) {
        // The pointer has to be set before the inserts, while the size is still the end of the
        // audio, 16,476.
        putLittle(file, 20, file.size(), 8);
        file.insert(file.end(), tag.begin(), tag.end());
        file.insert(file.end(), afterTag.begin(), afterTag.end());
    }
    // Written last so that the total counts the tag and the bytes behind it.
    putLittle(file, 12, file.size(), 8);
    return file;
}

// An ID3v2.4 tag of one title frame, zero padded to the given total size.
Bytes titleTag(const std::string& title, size_t total = 0) {
    const Bytes bare = tagsmith::testing::tagBytes(4, {tagsmith::testing::textFrame("TIT2", title)});
    // A total no larger than the bare tag, such as the default 0, means no padding; the comparison
    // also keeps the unsigned difference from wrapping.
    const size_t padding = total > bare.size() ? total - bare.size() : 0;
    return tagsmith::testing::tagBytes(4, {tagsmith::testing::textFrame("TIT2", title)}, padding);
}

TEST(DsfReader, RefusesBrokenHeads) {
    // The file has 16,540 bytes, 64 of them tag. Several rows go one step past a limit: a data
    // size of the file size minus 79, counted from offset 80, ends one byte past the file, and
    // nine bytes are one too few for an ID3 header.
    struct Case {
        const char* name;
        // The overflow count is 2^64 - 32,767, so adding 32,767 to round it up to whole blocks
        // would wrap to 0. With 65,537 samples each channel needs a third block, and the data size
        // would have to be 24,588 instead of 16,396.
        std::function<void(Bytes&)> change;
        // Rows that resize the file leave the size at offset 12 stale. That alone only makes a
        // file read only, as the next test shows, so the error is the one of the row's own change.
        const char* error;
    } cases[] = {
        {"shorter than the head", [](Bytes& f) { f.resize(91); }, "DSF size exceeds bounds"},
        {"head alone", [](Bytes& f) { f.resize(92); }, "Invalid DSF Data extent"},
        {"wrong fmt size", [](Bytes& f) { putLittle(f, 32, 53, 8); }, "Invalid DSF chunk headers"},
        {"no data chunk", [](Bytes& f) { std::memcpy(&f[80], "DATA", 4); }, "Invalid DSF chunk headers"},
        {"compressed format", [](Bytes& f) { putLittle(f, 44, 1, 4); }, "Unsupported DSF audio description"},
        {"seven channels", [](Bytes& f) { putLittle(f, 52, 7, 4); }, "Unsupported DSF audio description"},
        {"block size", [](Bytes& f) { putLittle(f, 72, 2048, 4); }, "Unsupported DSF audio description"},
        {"no samples", [](Bytes& f) { putLittle(f, 64, 0, 8); }, "Unsupported DSF audio description"},
        {"data past the end", [](Bytes& f) { putLittle(f, 84, f.size() - 79, 8); }, "Invalid DSF Data extent"},
        {"sample count overflow", [](Bytes& f) { putLittle(f, 64, 18446744073709518849ULL, 8); }, "DSF sample count overflow"},
        {"one sample short of a block", [](Bytes& f) { putLittle(f, 64, 65537, 8); }, "DSF sample count and padded Data size disagree"},
        {"data one byte short", [](Bytes& f) { putLittle(f, 84, 16395, 8); }, "DSF sample count and padded Data size disagree"},
        {"pointer into the audio", [](Bytes& f) { putLittle(f, 20, 100, 8); }, "Invalid DSF metadata pointer"},
        {"pointer nine bytes from the end", [](Bytes& f) { f.resize(f.size() + 9); putLittle(f, 20, f.size() - 9, 8); },
         "Invalid DSF metadata pointer"},
        {"pointer at no tag", [](Bytes& f) { f.resize(f.size() + 12); putLittle(f, 20, f.size() - 12, 8); },
         "DSF metadata pointer does not reference ID3"},
        {"tag cut short", [](Bytes& f) { f.resize(f.size() - 1); }, "Truncated DSF ID3"},
        {"reserved tag flags", [](Bytes& f) { f[dsfFile().size() + 5] = 0x01; }, "Reserved ID3 header flags"},
    };
    for (const auto& c : cases) {
        Bytes file = dsfFile(titleTag("Song", 64));
        c.change(file);
        EXPECT_EQ(errorOf(inspectBytes(file)), c.error) << c.name;
    }
}

TEST(DsfReader, LayoutQuirksMakeTheMetadataReadOnly) {
    // Four zero bytes follow the tag, so the last row can set the third of them, at f.size() - 2,
    // and leave the tag itself whole.
    const Bytes tagged = dsfFile(titleTag("Song", 2048), Bytes(4, 0));
    struct Case {
        const char* name;
        Bytes file;
        std::function<void(Bytes&)> change;
        const char* warning;  // null: clean
    } cases[] = {
        {"tag with zero padding behind it", tagged, [](Bytes&) {}, nullptr},
        {"no tag, audio to the end", dsfFile(), [](Bytes&) {}, nullptr},
        {"four-channel type 5", dsfFile(), [](Bytes& f) { putLittle(f, 48, 5, 4); putLittle(f, 52, 4, 4);
                                                          // Four channels of two blocks take 32,768 bytes,
                                                          // plus 12 for the chunk header. The sample count
                                                          // stays at 65,536 because it counts per channel.
                                                          putLittle(f, 84, 12 + 4 * 2 * 4096, 8);
                                                          f.resize(92 + 4 * 2 * 4096); putLittle(f, 12, f.size(), 8); },
         nullptr},
        {"declared size one off", tagged, [](Bytes& f) { putLittle(f, 12, f.size() + 1, 8); },
         "Declared DSF size disagrees with physical file; metadata is read only"},
        {"format version 2", tagged, [](Bytes& f) { putLittle(f, 40, 2, 4); }, "Unknown DSF version/reserved data retained read only"},
        {"reserved word set", tagged, [](Bytes& f) { putLittle(f, 76, 1, 4); }, "Unknown DSF version/reserved data retained read only"},
        {"channel type 0", tagged, [](Bytes& f) { putLittle(f, 48, 0, 4); }, "Unknown/mismatched DSF channel type retained read only"},
        {"channel type 3 for stereo", tagged, [](Bytes& f) { putLittle(f, 48, 3, 4); },
         "Unknown/mismatched DSF channel type retained read only"},
        {"stray bytes without a tag", dsfFile(), [](Bytes& f) { f.resize(f.size() + 5); putLittle(f, 12, f.size(), 8); },
         "Unmodeled DSF bytes outside Data/ID3 retained read only"},
        {"trailing byte behind the tag", tagged, [](Bytes& f) { f[f.size() - 2] = 1; },
         "Additional/unmodeled DSF trailing metadata retained read only"},
    };
    for (const auto& c : cases) {
        Bytes file = c.file;
        c.change(file);
        const Value document = inspectBytes(file);
        ASSERT_EQ(errorOf(document), "") << c.name;
        EXPECT_EQ(document["format"], "Dsf") << c.name;
        EXPECT_EQ(document["sourceReadOnly"], c.warning != nullptr) << c.name;
        EXPECT_EQ(document["artworkWritable"], c.warning == nullptr) << c.name;
        if (c.warning) {
            EXPECT_TRUE(hasWarning(document, c.warning)) << c.name;
            EXPECT_EQ(document["writableFields"], Value::array()) << c.name;
            EXPECT_EQ(document["customWritable"], false) << c.name;
            // A read-only file still answers unchanged edits, and refuses changes.
            MemoryStream host;
            host.data = file;
            const std::string same = R"({"title":")" + document["fields"]["title"].get<std::string>() + R"("})";
            EXPECT_EQ(process(host, &same), document) << c.name;
            // The second change names no field and is still refused, so a repair request counts as
            // a change here.
            for (const std::string change : {R"({"title":"Other"})", R"({"__chapterRepair":{}})"}) {
                EXPECT_EQ(errorOf(process(host, &change)), "DSF metadata is read only; unchanged copies preserve exact bytes")
                        << c.name;
            }
            // One host serves the unchanged edit and both refused ones, so this covers all three.
            EXPECT_EQ(host.data, file) << c.name;
            EXPECT_EQ(host.count(1), 0u) << c.name;
        } else {
            EXPECT_EQ(document["warnings"], Value::array()) << c.name;
        }
    }
}

// In the last row a valid title stands beside an unknown member: the request is refused as a
// whole, not applied up to the bad part.
TEST(DsfEdits, RefusesBadEditsBeforeWriting) {
    struct Case {
        const char* request;
        const char* error;
    } cases[] = {
        {"[]", "Edits must be an object"},
        {R"({"__values":[]})", "Value edits must be objects"},
        {R"({"__custom":"x"})", "Value edits must be objects"},
        {R"({"__values":{"year":["1999"]}})", "Unknown DSF value field"},
        {R"({"__values":{"title":"One"}})", "Values must be an array"},
        {R"({"__custom":{" Venue":["Hall"]}})", "Custom names must contain 1–128 characters without surrounding spaces or control characters"},
        {R"({"__lyrics":{}})", "Lyrics edits must be an array"},
        {R"({"__chapters":"none"})", "Chapter edits must be an array"},
        {R"({"rating":"5"})", "Unknown/invalid DSF field edit"},
        {R"({"title":7})", "Unknown/invalid DSF field edit"},
        {R"({"title":"New","__id3":"x"})", "Unknown/invalid DSF field edit"},
    };
    const Bytes file = dsfFile(titleTag("Song", 64));
    for (const auto& c : cases) {
        MemoryStream host;
        host.data = file;
        const std::string request = c.request;
        EXPECT_EQ(errorOf(process(host, &request)), c.error) << c.request;
        EXPECT_EQ(host.count(1), 0u) << c.request;
    }
}

// The 11 in the tag header counts what follows its ten bytes: three of frame id, three of frame
// size, and the five of content, an encoding byte and four letters.
TEST(DsfEdits, OlderTagsInspectReadOnly) {
    // An ID3v2.2 tag: three-letter frame ids, which the rich model does not take.
    Bytes tag = {'I', 'D', '3', 2, 0, 0, 0, 0, 0, 11, 'T', 'T', '2', 0, 0, 5, 0, 'O', 'l', 'd', '!'};
    const Value document = inspectBytes(dsfFile(tag));
    ASSERT_EQ(errorOf(document), "");
    EXPECT_EQ(document["fields"]["title"], "Old!");
    EXPECT_EQ(document["sourceReadOnly"], true);
    EXPECT_EQ(document["requiresConversion"], false);
    EXPECT_EQ(document["artworkWritable"], false);
    EXPECT_EQ(document["warnings"].back(), "Older/special DSF ID3 is read only; container conversion review remains pending");
    EXPECT_FALSE(document.contains("audioOffset"));
}

class DsfFiles : public tagsmith::testing::MediaToolFixtures {
protected:
    // Runs the request on a copy in memory and writes the result back, also after an error, so
    // that mutagen and ffmpeg see it on disk. Callers check the returned document for errors
    // themselves.
    Value edit(const fs::path& path, const std::string& request) {
        MemoryStream host;
        host.data = read(path);
        host.maxTransfer = 4099;
        Value document = process(host, &request);
        writeFile(path, host.data);
        return document;
    }

    std::string mutagen(const fs::path& path, const std::string& expression) { return mutagenRead(path, "mutagen.dsf", "mutagen.dsf.DSF", expression); }

};

TEST_F(DsfFiles, EditsOfAMutagenTagReadBackInMutagenAndFfmpeg) {
    const fs::path path = dir_ / "tagged.dsf";
    writeFile(path, dsfFile());
    const std::string md5 = audioMd5(path);
    // Two empty results would compare equal at the end of the test and prove nothing about the
    // audio.
    ASSERT_NE(md5, "");
    // KARAOKE is not named in the later edit that changes the tag, and has to survive it.
    python("import mutagen.dsf\nfrom mutagen.id3 import TIT2, TPE1, TXXX, APIC\n"
           "f = mutagen.dsf.DSF('" + path.string() + "')\nf.add_tags()\n"
           "f.tags.add(TIT2(encoding=3, text='Old Title'))\nf.tags.add(TPE1(encoding=3, text='Singer'))\n"
           "f.tags.add(TXXX(encoding=3, desc='KARAOKE', text='yes'))\nf.save()\n");

    const Value before = edit(path, "{}");
    ASSERT_EQ(errorOf(before), "") << before.dump();
    EXPECT_EQ(before["format"], "Dsf");
    EXPECT_EQ(before["tagType"], "Id3v2");
    EXPECT_EQ(before["fields"]["title"], "Old Title");
    EXPECT_EQ(before["sourceReadOnly"], false);
    EXPECT_FALSE(before.contains("audioOffset"));
    // The last member, artworkWritable, took audioOffset's place behind "ok".
    auto ok = before.find("ok");
    ASSERT_NE(ok, before.end());
    EXPECT_EQ((++ok).key(), "artworkWritable");
    EXPECT_EQ(before.items().begin().key(), "chaptersVersion");

    const Bytes unchanged = read(path);
    // Repeating every current value writes nothing.
    Value same = Value::object();
    same["title"] = before["fields"]["title"];
    // The artist goes through the list form and the title through the plain one, so both have to
    // recognise an equal value.
    same["__values"] = Value::object({{"artist", before["multiple"]["artist"]}});
    same["__custom"] = Value::object({{"KARAOKE", Value::array({"yes"})}});
    // The prefix turns members of the reply into edits, so what an inspection returns must be
    // accepted as a request.
    for (const char* key : {"lyrics", "chapters"}) same[std::string("__") + key] = before[key];
    same["__artwork"] = before["artwork"];
    EXPECT_EQ(edit(path, same.dump()), before);
    EXPECT_EQ(read(path), unchanged);

    const Value after = edit(path, R"({"title":"New Title","__values":{"artist":["One","Two"]},"__custom":{"VENUE":["Hall"]}})");
    ASSERT_EQ(errorOf(after), "") << after.dump();
    EXPECT_EQ(after["fields"]["title"], "New Title");
    EXPECT_EQ(mutagen(path, "f.tags['TIT2'].text[0]"), "New Title");
    EXPECT_EQ(mutagen(path, "'/'.join(f.tags['TPE1'].text)"), "One/Two");
    // The expression is a pair, and its two texts come back joined by a space.
    EXPECT_EQ(mutagen(path, "f.tags['TXXX:VENUE'].text[0], f.tags['TXXX:KARAOKE'].text[0]"), "Hall yes");
    const Bytes file = read(path);
    EXPECT_EQ(little(file, 12), file.size());
    EXPECT_EQ(audioMd5(path), md5);
}

TEST_F(DsfFiles, AFileWithoutTagGetsOneBehindTheAudio) {
    const fs::path path = dir_ / "bare.dsf";
    const Bytes bare = dsfFile();
    writeFile(path, bare);
    const std::string md5 = audioMd5(path);
    const Value after = edit(path, R"({"title":"First","album":"Album"})");
    ASSERT_EQ(errorOf(after), "") << after.dump();
    EXPECT_EQ(after["fields"]["album"], "Album");
    const Bytes file = read(path);
    // The pointer was 0 and is now the old file length, 16,476, so the tag starts without a gap.
    EXPECT_EQ(little(file, 20), bare.size());
    EXPECT_EQ(little(file, 12), file.size());
    // The comparison starts at 92 because the total size and the pointer in front of it have
    // changed.
    EXPECT_TRUE(std::equal(bare.begin() + 92, bare.end(), file.begin() + 92));
    EXPECT_EQ(mutagen(path, "f.tags['TIT2'].text[0], f.tags['TALB'].text[0]"), "First Album");
    EXPECT_EQ(audioMd5(path), md5);
}

TEST_F(DsfFiles, ZeroBytesBehindTheTagStayAndCount) {
    const fs::path path = dir_ / "padded.dsf";
    const Bytes old = titleTag("Song", 64);
    writeFile(path, dsfFile(old, Bytes(7, 0)));
    const Value after = edit(path, R"({"title":"A much longer title than before"})");
    ASSERT_EQ(errorOf(after), "") << after.dump();
    const Bytes file = read(path);
    EXPECT_EQ(little(file, 12), file.size());
    EXPECT_TRUE(std::all_of(file.end() - 7, file.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(mutagen(path, "f.tags['TIT2'].text[0]"), "A much longer title than before");
    // Zeros behind the tag bring no warning, unlike the nonzero trailing byte in the read-only
    // table.
    EXPECT_EQ(after["warnings"], Value::array());
}

TEST_F(DsfFiles, EditsThatRebuildTheSameFramesWriteNothing) {
    // The padding of the old tag would go if the tag were rewritten.
    const Bytes file = dsfFile(titleTag("Song", 64));
    MemoryStream host;
    host.data = file;
    // Here the file is writable, so the repair request is accepted, but with an empty list it
    // leaves the frames as they were.
    const std::string request = R"({"__chapterRepair":{"approved":[]}})";
    const Value document = process(host, &request);
    EXPECT_EQ(host.data, file) << document.dump();
    EXPECT_EQ(host.count(1), 0u);
}

}  // namespace
