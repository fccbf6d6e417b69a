// Legacy leading tags: ID3v2.2 layout, unsynchronisation, extended headers,
// footers, grouped and length-indicated frames, and the normalisation plan.
#include <gtest/gtest.h>

#include <string>

#include "id3_test_tags.h"
#include "legacy/legacy_review.h"
#include "lib/crc32.h"
#include "lib/syncsafe.h"
#include "structured/json_writer.h"
#include "zarn/tagsmith_id3.h"

namespace {

using namespace std::string_literals;
using namespace id3test;
using tagsmith::legacy::reviewTag;

// Four bytes carrying seven bits each, so the top bit stays clear: 200 becomes 00 00 01 48, since
// 200 is 1 * 128 + 72. Tag sizes and v2.4 frame sizes use this form.
std::string syncsafe(uint32_t n) {
    Bytes b;
    tagsmith::lib::appendSyncsafe(b, n);
    return std::string(b.begin(), b.end());
}

// Plain big-endian, with all eight bits of each byte in use, as v2.3 frame sizes need. Below 128
// it gives the same bytes as syncsafe; from 128 on the two differ.
std::string be32(uint32_t n) { return {char(n >> 24), char(n >> 16), char(n >> 8), char(n)}; }

// A tag header of any version and flags, then the body as given.
Bytes legacyTag(int version, uint8_t flags, const std::string& body, const std::string& after = "") {
    // The size field counts body alone. Bytes passed in after lie beyond it, which is where a v2.4
    // footer belongs. Starting from "ID3"s makes each + append to a string; a bare literal plus a
    // char would be pointer arithmetic.
    return bytesOf("ID3"s + char(version) + '\0' + char(flags) + syncsafe(static_cast<uint32_t>(body.size())) + body + after);
}

// The v2.2 layout has a three-character id, a three-byte size and no flags, six header bytes
// against ten in the later versions.
std::string v22Frame(const std::string& id, const std::string& body) {
    const auto n = body.size();
    return id + char(n >> 16) + char(n >> 8) + char(n) + body;
}

// s is the status flag byte and f the format flag byte. The size covers the body exactly as given,
// so a group byte or data length indicator has to be part of body already.
std::string v4Frame(const std::string& id, const std::string& body, uint8_t s = 0, uint8_t f = 0) {
    return id + syncsafe(static_cast<uint32_t>(body.size())) + char(s) + char(f) + body;
}

// Differs from v4Frame in the size field alone, but the same format bit means different things in
// the two versions: grouping is 0x20 here and 0x40 in v2.4.
std::string v3Frame(const std::string& id, const std::string& body, uint8_t s = 0, uint8_t f = 0) {
    return id + be32(static_cast<uint32_t>(body.size())) + char(s) + char(f) + body;
}

// For tags that must be accepted. ASSERT cannot be used in a function that returns a value, so a
// refusal is recorded with EXPECT and an empty review is returned.
tagsmith::legacy::LegacyReview reviewed(const Bytes& tag) {
    auto review = reviewTag(tag);
    // error() is read just when there is no review to read instead.
    EXPECT_TRUE(review) << (review ? "" : review.error());
    return review ? *review : tagsmith::legacy::LegacyReview{};
}

TEST(Id3LegacyReview, Version22FramesBecomeVersion23) {
    const std::string jpeg = "\xFF\xD8\xFF"s;
    // Five frames followed by four zero bytes. The zeros are padding and must not show up as a
    // sixth frame.
    auto review = reviewed(legacyTag(2, 0, v22Frame("TT2", "\0Song"s) + v22Frame("PIC", "\0JPG\3d\0"s + jpeg) +
                                               v22Frame("PIC", "\0BMP\3\0BM"s) + v22Frame("XYZ", "q") +
                                               v22Frame("LNK", "TT2http://x\0id"s) + std::string(4, '\0')));
    // The frames are already in v2.3 form after the review, so tag.version says 3 while
    // sourceVersion keeps the 2 that was read.
    EXPECT_EQ(review.tag.version, 3);
    EXPECT_EQ(review.sourceVersion, 2);
    // The original ids stay in frame order, so an entry here can be matched to the converted frame
    // at the same index.
    EXPECT_EQ(review.sourceFrameIds, (std::vector<std::string>{"TT2", "PIC", "PIC", "XYZ", "LNK"}));
    // The layout change is noted once for the tag, not once for each of its five frames.
    EXPECT_EQ(review.normalizationNotes, std::vector<std::string>{"ID3v2.2 frame identifiers/layout are converted to the target version"});
    const auto& frames = review.tag.frames;
    ASSERT_EQ(frames.size(), 5u);
    // raw is rebuilt with a v2.3 header, not copied from the source, whose header is four bytes
    // shorter.
    EXPECT_EQ(frames[0].raw, bytesOf(storedFrame("TIT2", "\0Song"s, 3)));
    EXPECT_EQ(frames[1].id, "APIC");
    // The fixed three-character JPG becomes the NUL-terminated MIME type image/jpeg. The encoding
    // byte, picture type 3, description and image bytes keep their values.
    EXPECT_EQ(frames[1].body, bytesOf("\0image/jpeg\0\3d\0"s + jpeg));
    EXPECT_EQ(frames[2].body, bytesOf("\0BMP\3\0BM"s)) << "an unknown image format stays as it was";
    // A v2.2 frame has no flag bytes, so this 0x80 is set by the review and not read from the tag.
    EXPECT_EQ(frames[2].statusFlags, 0x80);
    // An unknown three-character id is made four characters long by putting Z in front.
    EXPECT_EQ(frames[3].id, "ZXYZ");
    EXPECT_EQ(frames[4].id, "LINK");
    EXPECT_EQ(frames[4].body, bytesOf("TIT2http://x\0id"s)) << "a LINK body names the linked frame in four characters";
    // tagSize still measures the tag as read, even though the converted frames take up a different
    // number of bytes.
    EXPECT_EQ(review.tag.tagSize, review.sourceBytes.size());
}

// Four treatments of a frame's stored form: unsynchronisation over the whole tag, the same on one
// frame, compression, and grouping.
TEST(Id3LegacyReview, UnsynchronisationDataLengthAndGrouping) {
    // FF 00 E0 inside the frame: sizes are measured after decoding.
    const std::string stored = v3Frame("TIT2", "\0\xFF\xE0"s);
    std::string escaped = stored;
    // Ten header bytes, then 00 at index 10, FF at 11 and E0 at 12. Inserting at 12 gives FF 00
    // E0. The frame's own size still says 3, while the tag size counts the 14 stored bytes.
    escaped.insert(escaped.begin() + 12, '\0');
    auto whole = reviewed(legacyTag(3, 0x80, escaped));
    ASSERT_EQ(whole.tag.frames.size(), 1u);
    EXPECT_EQ(whole.tag.frames[0].body, bytesOf("\0\xFF\xE0"s));
    EXPECT_EQ(whole.normalizationNotes, std::vector<std::string>{"Whole-tag unsynchronization is decoded before frame parsing"});

    // Format flags 0x03: unsynchronised with a data length indicator of 3.
    auto dli = reviewed(legacyTag(4, 0, v4Frame("TIT2", syncsafe(3) + "\3\xFF\0\xE0"s, 0, 0x03)));
    ASSERT_EQ(dli.tag.frames.size(), 1u);
    // The stored body is eight bytes: four for the indicator, then 03 FF 00 E0. Undoing the escape
    // leaves three, which matches the indicator's value of 3.
    EXPECT_EQ(dli.tag.frames[0].body, bytesOf("\3\xFF\xE0"s));
    // Both format bits are cleared, because the body no longer has the form they describe.
    EXPECT_EQ(dli.tag.frames[0].flags(), 0);
    // The notes follow the order of the work: the length is checked against the decoded bytes.
    EXPECT_EQ(dli.frameNormalization[0],
              (std::vector<std::string>{"Frame 0 unsynchronization is decoded", "Frame 0 validated data length indicator is removed"}));

    // Format flags 0x48: compressed and grouped; compression wins and nothing is removed.
    auto compressed = reviewed(legacyTag(4, 0, v4Frame("TIT2", "\7xyz", 0, 0x48)));
    // The group byte 7 stays in front. The body cannot be read while compressed, so it is kept
    // together with the flags that describe it.
    EXPECT_EQ(compressed.tag.frames[0].body, bytesOf("\7xyz"));
    EXPECT_EQ(compressed.tag.frames[0].formatFlags, 0x48);
    EXPECT_EQ(compressed.frameNormalization[0], std::vector<std::string>{"Frame 0 is compressed/encrypted; archive or discard is required"});

    auto grouped = reviewed(legacyTag(3, 0, v3Frame("TALB", "\7\0A"s, 0, 0x20)));
    // The stored body is 07 00 41. Removing the group byte leaves an ordinary text body: the
    // encoding byte 0 and A.
    EXPECT_EQ(grouped.tag.frames[0].body, bytesOf("\0A"s));
    EXPECT_EQ(grouped.tag.frames[0].flags(), 0);
    // The note carries the removed value, 7, because neither the body nor the flags hold it any
    // more.
    EXPECT_EQ(grouped.frameNormalization[0], std::vector<std::string>{"Frame 0 grouping identity 7 is removed"});
}

TEST(Id3LegacyReview, ExtendedHeadersFootersAndCrc) {
    const std::string frames = v3Frame("TIT2", "\0A"s) + v3Frame("TALB", "\0B"s);
    // In v2.3 the checksum covers the frames without the padding.
    const std::string crc = be32(tagsmith::lib::crc32(bytesOf(frames)));
    // The v2.3 extended size leaves out its own four bytes: two of flags, four of padding size and
    // four of CRC make 10. The declared padding of 3 has to match the three zeros at the end.
    auto v3 = reviewed(legacyTag(3, 0x40, be32(10) + "\x80\0"s + be32(3) + crc + frames + std::string(3, '\0')));
    EXPECT_EQ(v3.normalizationNotes, (std::vector<std::string>{"Extended header is removed from the ordinary target",
                                                               "Extended-header CRC validated; target omits the source CRC"}));
    EXPECT_EQ(v3.tag.frames.size(), 2u);

    // Version 4 counts the padding into the CRC, and writes it as five 7-bit groups.
    const std::string frames4 = v4Frame("TIT2", "\3A"s) + std::string(2, '\0');
    const uint32_t c = tagsmith::lib::crc32(bytesOf(frames4));
    // The first group holds the top 4 bits and the other four hold 7 each, 32 in all.
    const std::string crc4{char(c >> 28 & 0x0F), char(c >> 21 & 0x7F), char(c >> 14 & 0x7F), char(c >> 7 & 0x7F), char(c & 0x7F)};
    // The v2.4 size counts itself: four size bytes, the flag byte count, the flags, the data
    // length 5 and five CRC bytes make 12.
    auto v4 = reviewed(legacyTag(4, 0x40, syncsafe(12) + "\1\x20\5"s + crc4 + frames4));
    EXPECT_EQ(v4.normalizationNotes.back(), "Extended-header CRC validated; target omits the source CRC");

    // Here the size is 8, because the flag 0x10 brings one data byte, 0x0A, behind its length
    // byte.
    auto restricted = reviewed(legacyTag(4, 0x40, syncsafe(8) + "\1\x10\1\x0A"s + v4Frame("TIT2", "\3A"s)));
    EXPECT_EQ(restricted.normalizationNotes, (std::vector<std::string>{"Extended header is removed from the ordinary target",
                                                                       "Target removes original tag restrictions 0x0a"}));

    const std::string body = v4Frame("TIT2", "\3A"s);
    // The footer repeats the header's version, flags and size under the mark 3DI. It is passed as
    // after, so the tag size does not count it.
    const Bytes withFooter = legacyTag(4, 0x10, body, "3DI\4\0\x10"s + syncsafe(static_cast<uint32_t>(body.size())));
    auto footer = reviewed(withFooter);
    EXPECT_EQ(footer.normalizationNotes, std::vector<std::string>{"Matching v2.4 footer is removed from the ordinary target"});
    // The kept source includes the ten footer bytes, so archiving it loses nothing of the input.
    EXPECT_EQ(footer.sourceBytes, withFooter);

    // A COMM with a status flag stays a frame but never gives the comment.
    auto comments = reviewed(legacyTag(3, 0, v3Frame("COMM", "\0eng\0kept"s) + v3Frame("COMM", "\0eng\0flagged"s, 0x40)));
    // Both bodies have an empty descriptor and differ in their text and in the status flag 0x40,
    // so the result shows which frame supplied the field.
    EXPECT_EQ(comments.tag.fields.at("comment"), "kept");
}

// Pairs a malformed tag with the exact refusal it must give. A row should break one rule only, or
// an earlier check may answer for it. In the syncsafe CRC row, for example, the sizes fit and the
// fault is the first group, 0x10, which exceeds the four bits left for it.
TEST(Id3LegacyReview, RefusedStructures) {
    const std::string frame3 = v3Frame("TIT2", "\0A"s);
    const std::string frame4 = v4Frame("TIT2", "\3A"s);
    const std::string body4 = frame4;
    // A complete tag, used below with its last byte cut off, so that the header promises one byte
    // more than is present.
    const Bytes whole = legacyTag(3, 0, frame3);
    const std::vector<std::pair<Bytes, std::string>> cases = {
        {bytesOf("xyz"), "Legacy review requires a leading ID3 tag"},
        {Bytes(whole.begin(), whole.end() - 1), "Truncated ID3 container"},
        {legacyTag(4, 0x10, body4, "3DI\4\0\x00"s + syncsafe(static_cast<uint32_t>(body4.size()))), "ID3 footer does not match the header"},
        {legacyTag(4, 0x10, body4 + '\0', "3DI\4\0\x10"s + syncsafe(static_cast<uint32_t>(body4.size() + 1))),
         "Footer tags cannot contain padding"},
        {legacyTag(3, 0x40, "\0\0\0\6\0"s), "Truncated extended header"},
        {legacyTag(3, 0x40, be32(8) + "\0\0"s + be32(0) + frame3), "Invalid v2.3 extended header size"},
        {legacyTag(3, 0x40, be32(6) + "\x80\0"s + be32(0) + frame3), "Invalid v2.3 extended flags/CRC"},
        {legacyTag(3, 0x40, be32(6) + "\0\0"s + be32(4) + frame3), "Extended-header padding mismatch"},
        {legacyTag(3, 0x40, be32(10) + "\x80\0"s + be32(0) + be32(1) + frame3), "Extended-header CRC mismatch"},
        {legacyTag(4, 0x40, syncsafe(6) + "\2\0"s + frame4), "Invalid v2.4 extended header"},
        {legacyTag(4, 0x40, syncsafe(7) + "\1\x10\2"s + frame4), "Invalid extended flag data"},
        {legacyTag(4, 0x40, syncsafe(12) + "\1\x20\5\x10\0\0\0\0"s + frame4), "Invalid syncsafe CRC"},
        {legacyTag(4, 0x40, syncsafe(8) + "\1\0\0\0"s + frame4), "Unexpected extended-header data"},
        {legacyTag(4, 0x40, syncsafe(7) + "\1\x40\0"s + frame4), "Update tags require complete multi-tag resolution before conversion"},
        {legacyTag(3, 0, "TIT"s), "Truncated frame header"},
        {legacyTag(3, 0, v3Frame("tit2", "\0A"s)), "Invalid frame identifier"},
        {legacyTag(3, 0, "TIT2"s + be32(0) + "\0\0"s), "Invalid/truncated legacy frame"},
        {legacyTag(3, 0, "TIT2"s + be32(9) + "\0\0\0A"s), "Invalid/truncated legacy frame"},
        {legacyTag(3, 0, v3Frame("TIT2", "\0A"s, 0, 0x01)), "Reserved frame flags"},
        {legacyTag(4, 0, v4Frame("TIT2", "\3A"s, 0x01)), "Reserved frame flags"},
        {legacyTag(3, 0, v3Frame("TIT2", "\0A"s) + "\0\0\1"s), "Nonzero ID3 padding"},
        {legacyTag(4, 0, v4Frame("TIT2", "\3"s, 0, 0x01)), "Missing data length indicator"},
        {legacyTag(4, 0, v4Frame("TIT2", syncsafe(5) + "\3A"s, 0, 0x01)), "Data length indicator mismatch"},
        {legacyTag(4, 0, v4Frame("TIT2", "\3\xFF\0\x05"s, 0, 0x02)), "Ambiguous unsynchronization escape"},
        {legacyTag(2, 0, v22Frame("PIC", "\0JPG"s)), "Truncated v2.2 picture header"},
        {legacyTag(2, 0, v22Frame("LNK", "TT"s)), "Truncated v2.2 link frame"},
        {legacyTag(2, 0x40, v22Frame("TT2", "\0A"s)), "ID3v2.2 compression has no standardized scheme"},
    };
    for (const auto& [tag, error] : cases) {
        auto review = reviewTag(tag);
        // ASSERT, because the next line reads the error, which exists only after a refusal. The
        // expected text is printed to identify the row.
        ASSERT_FALSE(review) << error;
        EXPECT_EQ(review.error(), error);
    }
}

// The entry: review document and normalisation plan.

Reply legacy(const Bytes& tag, const std::string* request) {
    // A null request asks for the review document; a non-null one asks for a normalisation plan.
    // The reply is handed through as the callback's context pointer.
    Reply reply;
    tagsmith_legacy_review(tag.data(), tag.size(), request ? data(*request) : nullptr, request ? request->size() : 0, capture, &reply);
    // The callback must have run exactly once by the time the entry returns, so the reply can be
    // read straight away.
    EXPECT_EQ(reply.calls, 1);
    return reply;
}

// Lets tests pass a literal. A call with nullptr still picks the pointer overload, since a pointer
// conversion ranks above building a string.
Reply legacy(const Bytes& tag, const std::string& request) { return legacy(tag, &request); }

// Index 0 is the title and index 1 the artist; requests below refer to frames by these numbers.
// The whole tag is 34 bytes.
const Bytes kV22 = legacyTag(2, 0, v22Frame("TT2", "\0Song"s) + v22Frame("TP1", "\0Singer"s));

TEST(Id3LegacyEntry, ReviewDocument) {
    auto reply = legacy(kV22, nullptr);
    const Value doc = reply.json();
    EXPECT_EQ(doc["ok"], true);
    EXPECT_EQ(doc["sourceVersion"], 2);
    EXPECT_EQ(doc["requiresConversion"], true);
    // Nothing is writable in a v2.2 tag: the document reports that conversion is needed first.
    EXPECT_EQ(doc["writableFields"], Value::array());
    EXPECT_EQ(doc["artworkWritable"], false);
    EXPECT_EQ(doc["normalizationNotes"], Value::array({"ID3v2.2 frame identifiers/layout are converted to the target version"}));
    EXPECT_EQ(doc["sourceFrameIds"], Value::array({"TT2", "TP1"}));
    // A review describes the tag and produces no new one.
    EXPECT_TRUE(reply.output.empty());

    std::string many;
    // The bodies end in the loop number, so the 600 frames differ from one another.
    for (int i = 0; i < 600; ++i) many += v22Frame("UFI", "o\0"s + std::to_string(i));
    const Bytes manyFrames = legacyTag(2, 0, many);
    const Value big = legacy(manyFrames, nullptr).json();
    // The lists are cut at 512 entries. Both have the same limit, so ids and notes still line up
    // by index.
    EXPECT_EQ(big["sourceFrameIds"].size(), 512u);
    EXPECT_EQ(big["frameNormalization"].size(), 512u);
    const Value page = legacy(manyFrames, R"({"version":3,"page":1,"normalize":true,"archiveSource":false})").json();
    // Pages count from 0, so page 1 holds the remaining 600 - 512 = 88 frames.
    EXPECT_EQ(page["sourceFrameIds"].size(), 88u);
    // The index counts through the whole tag, not within the page, so it can be used to address a
    // frame.
    EXPECT_EQ(page["changes"][0]["index"], 512);
    EXPECT_EQ(page["changes"][0]["sourceFrame"], "UFI");
}

// Two decisions must be made before a plan is ready: agreeing to normalisation and choosing
// whether to archive the source. Leaving one out adds one to the open count. Declining the archive
// with false counts as a decision.
TEST(Id3LegacyEntry, StructuralDecisions) {
    struct Case {
        std::string request;
        int open;
        Value decision;
    };
    // The last member is the archive answer as the plan reports it: JSON null while undecided,
    // false once declined.
    for (const auto& c : std::vector<Case>{{"{}", 2, nullptr},
                                           {R"({"version":4,"normalize":true})", 1, nullptr},
                                           {R"({"version":4,"archiveSource":false})", 1, false},
                                           {R"({"version":4,"normalize":true,"archiveSource":false})", 0, false}}) {
        auto reply = legacy(kV22, c.request);
        if (c.request == "{}") {
            // The planner needs a version; its own refusal passes through.
            EXPECT_EQ(reply.error(), "Choose ID3v2.3 or ID3v2.4");
            continue;
        }
        const Value plan = reply.json();
        EXPECT_EQ(plan["structuralUnresolved"], c.open) << c.request;
        EXPECT_EQ(plan["sourceArchiveDecision"], c.decision) << c.request;
        EXPECT_EQ(plan["ready"], c.open == 0) << c.request;
        // Target details and output bytes appear together, and just when nothing is left open, so
        // a caller cannot pick up a half-decided tag.
        EXPECT_EQ(plan["target"].is_null(), c.open != 0) << c.request;
        EXPECT_EQ(reply.output.empty(), c.open != 0) << c.request;
        EXPECT_EQ(plan["sourceArchived"], false);
    }
    // With a version given but neither decision, both are counted as open.
    const Value open = legacy(kV22, R"({"version":4})").json();
    EXPECT_EQ(open["structuralUnresolved"], 2);
    EXPECT_TRUE(open["sourceArchiveDecision"].is_null());

    auto normalized = legacy(kV22, R"({"version":4,"normalize":true,"archiveSource":false})");
    // The ids and frame layout change to v2.4, and the encoding byte goes from 0 to 3.
    EXPECT_EQ(normalized.output, tagOf(4, storedFrame("TIT2", "\3Song"s, 4) + storedFrame("TPE1", "\3Singer"s, 4)));
    const Value change = normalized.json()["changes"][0];
    EXPECT_EQ(change["sourceFrame"], "TT2");
    // Empty because this frame needed no decoding of its own; the v2.2 layout change is noted for
    // the tag instead.
    EXPECT_EQ(change["normalization"], Value::array());
}

TEST(Id3LegacyEntry, SourceArchiveAndArchivedFrames) {
    // Resolutions are keyed by frame index written as a string, so "1" archives the artist frame.
    auto reply = legacy(kV22, R"({"version":3,"normalize":true,"archiveSource":true,"resolutions":{"1":"archive"}})");
    const Value plan = reply.json();
    ASSERT_EQ(plan["sourceArchived"], true) << reply.report;
    EXPECT_EQ(plan["changes"][1]["note"], "Normalized frame archived privately; exact input bytes require the complete source archive");
    auto tag = parse(reply.output);
    // The title, the archived artist frame and the archive of the source.
    ASSERT_EQ(tag.frames.size(), 3u);
    const auto& archive = tag.frames.back();
    EXPECT_EQ(archive.id, "PRIV");
    // The body holds an owner string ended by NUL, a four-character mark and then the complete
    // input, header included, so the original tag can be recovered byte for byte.
    EXPECT_EQ(archive.body, bytesOf("org.zarn.soundbench.id3.source\0ZSB1"s + std::string(kV22.begin(), kV22.end())));
    EXPECT_EQ(tag.tagSize, reply.output.size()) << "the header counts the archive frame";
}

TEST(Id3LegacyEntry, Refusals) {
    Reply none;
    tagsmith_legacy_review(nullptr, 0, nullptr, 0, nullptr, &none);
    // With no callback there is nowhere to report to, so the call has to return without touching
    // the reply.
    EXPECT_EQ(none.calls, 0);
    Reply span;
    tagsmith_legacy_review(nullptr, 0, nullptr, 0, capture, &span);
    EXPECT_EQ(span.report, R"({"ok":false,"error":"Invalid legacy review span"})");
    // A null request is valid with length 0 alone; a length of 5 claims bytes that do not exist.
    tagsmith_legacy_review(kV22.data(), kV22.size(), nullptr, 5, capture, &span);
    EXPECT_EQ(span.error(), "Invalid legacy review span");
    // The stated length far exceeds the 34 bytes behind the pointer, so the limit has to be
    // checked before the data is read.
    tagsmith_legacy_review(kV22.data(), 16777237, nullptr, 0, capture, &span);
    EXPECT_EQ(span.error(), "Invalid legacy review span");

    // Types are strict: neither the string "yes" nor the number 1 stands in for a boolean.
    EXPECT_EQ(legacy(kV22, R"({"version":3,"normalize":"yes"})").error(), "Normalize must be a boolean");
    EXPECT_EQ(legacy(kV22, R"({"version":3,"archiveSource":1})").error(), "ArchiveSource must be a boolean");
    EXPECT_EQ(legacy(kV22, "[]").error(), "Legacy plan must be an object");
    // An empty request is not the same as none: it is parsed and fails. Comparing with the
    // reader's own error shows that the message is passed on unchanged.
    EXPECT_EQ(legacy(kV22, "").error(), tagsmith::structured::JsonReader::read("").error());
    EXPECT_EQ(legacy(bytesOf("TAG"), nullptr).error(), "Legacy review requires a leading ID3 tag");
}

}  // namespace
