// The ID3v2 header probes and frame primitives on hand-made bytes, and the
// text encoding helpers built on them.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "compat/text_encoding.h"
#include "legacy/legacy_header.h"
#include "lib/basic_fields_reader.h"
#include "lib/comment_frame.h"
#include "lib/crc32.h"
#include "lib/id3_header.h"
#include "lib/id3_text.h"
#include "lib/syncsafe.h"
#include "lib/unsynchronization.h"
#include "lyrics/text_limit.h"
#include "structured/json_reader.h"
#include "zarn/tagsmith_id3.h"

namespace {

using tagsmith::Bytes;
using tagsmith::ByteSpan;
namespace lib = tagsmith::lib;
namespace compat = tagsmith::compat;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The size bytes go in as given, with no syncsafe encoding, so a row can also state a size that
// breaks the rules. Four of them make the full ten-byte header.
Bytes header(uint8_t version, uint8_t flags, Bytes size) {
    Bytes h{'I', 'D', '3', version, 0, flags};
    h.insert(h.end(), size.begin(), size.end());
    return h;
}

// Bytes that do not begin with "ID3" answer 0, meaning no tag, while bytes that do begin so but
// are refused answer -1. An accepted header answers the whole tag length: size bytes 0 0 2 1 hold
// 7 bits each, so 2 * 128 + 1 = 257, plus the ten header bytes makes 267.
TEST(Id3Probes, AnswerTagLengthsOrMinusOne) {
    struct Case {
        const char* name;
        Bytes bytes;
        // The 16 MiB limit applies to the size in the header, not to the sum: 8 << 21 is 16777216
        // and still passes, giving 16777226 with the header, and one byte more is refused.
        int64_t strict;
        // The legacy probe takes version 2 and the unsynchronisation and footer flags, which the
        // strict one refuses. A footer adds ten bytes more, hence 128 + 20.
        int64_t legacy;
    } cases[] = {
        {"version 3", header(3, 0, {0, 0, 2, 1}), 267, 267},
        {"exactly 16 MiB", header(4, 0, {8, 0, 0, 0}), 16777226, 16777226},
        {"above 16 MiB", header(4, 0, {8, 0, 0, 1}), -1, -1},
        {"footer flag", header(4, 0x10, {0, 0, 1, 0}), -1, 128 + 20},
        {"unsynchronisation flag", header(3, 0x80, {0, 0, 0, 10}), -1, 20},
        {"reserved version 3 flag", header(3, 0x10, {0, 0, 0, 10}), -1, -1},
        {"version 2", header(2, 0, {0, 0, 0, 10}), -1, 20},
        {"version 2 compression", header(2, 0x40, {0, 0, 0, 10}), -1, -1},
        {"version 5", header(5, 0, {0, 0, 0, 10}), -1, -1},
        {"revision 1", Bytes{'I', 'D', '3', 4, 1, 0, 0, 0, 0, 0}, -1, -1},
        {"syncsafe byte with top bit", header(4, 0, {0, 0, 0x80, 0}), -1, -1},
        {"truncated header", Bytes{'I', 'D', '3', 4, 0}, -1, -1},
        {"two bytes", Bytes{'I', 'D'}, 0, 0},
        {"an ID3v1 tail", bytesOf("TAG4567890"), 0, 0},
        {"no bytes", Bytes{}, 0, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // An empty vector may hand out a null pointer, and the probe answers -1 for null (checked
        // at the end of this test) where an empty input should give 0. The row without bytes
        // therefore borrows the address of a real byte.
        const uint8_t empty = 0;
        const uint8_t* data = row.bytes.empty() ? &empty : row.bytes.data();
        EXPECT_EQ(tagsmith_id3_tag_size(data, row.bytes.size()), row.strict);
        EXPECT_EQ(tagsmith_id3_header_info(data, row.bytes.size()), row.legacy);
    }
    // The same header that answered 267 at ten bytes is refused with one byte added: the probes
    // want the header alone, not the start of a longer buffer.
    Bytes eleven = header(3, 0, {0, 0, 2, 1});
    eleven.push_back(0);
    EXPECT_EQ(tagsmith_id3_tag_size(eleven.data(), 11), -1);
    EXPECT_EQ(tagsmith_id3_header_info(eleven.data(), 11), -1);
    EXPECT_EQ(tagsmith_id3_tag_size(nullptr, 0), -1);
}

// The order of checks shows in the messages. A version 2 header with flag 0x40 is refused by the
// strict parser for its version, before its flags matter, whereas the legacy parser accepts the
// version and objects to the compression flag.
TEST(Id3Headers, NameWhatTheyRefuse) {
    struct Case {
        Bytes bytes;
        const char* strict;
        // A null pointer here means that the legacy parser accepts the header, which the
        // comparison below turns into "ok".
        const char* legacy;
    } cases[] = {
        {Bytes{'I', 'D', '3', 4}, "Truncated ID3 header", "Truncated ID3 header"},
        {header(2, 0, {0, 0, 0, 0}), "Unsupported ID3 version", nullptr},
        {header(4, 0, {8, 0, 0, 1}), "ID3 tag exceeds the 16 MiB limit", "ID3 tag exceeds 16 MiB"},
        {header(4, 0x40, {0, 0, 0, 0}), "ID3 header flags are unsupported; original file was preserved", nullptr},
        {header(4, 0x01, {0, 0, 0, 0}), "ID3 header flags are unsupported; original file was preserved", "Reserved ID3 header flags"},
        {header(2, 0x40, {0, 0, 0, 0}), "Unsupported ID3 version", "ID3v2.2 compression has no standardized scheme"},
        {header(6, 0, {0, 0, 0, 0}), "Unsupported ID3 version", "Unsupported ID3 version/revision"},
        {header(3, 0, {0, 0xFF, 0, 0}), "Invalid ID3 syncsafe size", "Invalid ID3 syncsafe size"},
    };
    for (const auto& row : cases) {
        auto strict = lib::parseId3Header(row.bytes);
        auto legacy = tagsmith::legacy::parseLegacyHeader(row.bytes);
        // Success is mapped to "ok" so that a header accepted by mistake shows up as a plain
        // string mismatch, without asking a successful result for its error.
        EXPECT_EQ(strict.ok() ? std::string("ok") : strict.error(), row.strict);
        EXPECT_EQ(legacy.ok() ? std::string("ok") : legacy.error(), row.legacy ? row.legacy : "ok");
    }
    Bytes encoded;
    // This is the inverse of the size decoding: 257 = 2 * 128 + 1, so the last two bytes become 2
    // and 1.
    lib::appendSyncsafe(encoded, 257);
    EXPECT_EQ(encoded, (Bytes{0, 0, 2, 1}));
}

// Terminating NULs at the end are dropped, while a NUL between two values stays in the text. The
// surrogate pair D834 DD1E has to join into the single character U+1D11E, and half a pair is an
// error, not a replacement character.
TEST(Id3Text, DecodesEachEncoding) {
    struct Case {
        const char* name;
        Bytes bytes;
        uint8_t encoding;
        // Holds either the decoded text or the error message; both are compared through the same
        // string below.
        const char* result;
    } cases[] = {
        {"Latin-1", Bytes{'c', 0xE9}, 0, "c\u00e9"},
        {"UTF-16 little-endian with mark", Bytes{0xFF, 0xFE, 'A', 0, 0, 0}, 1, "A"},
        {"inner NUL stays", Bytes{0xFF, 0xFE, 'A', 0, 0, 0, 'B', 0}, 1, "A\0B"},
        {"UTF-16 big-endian with mark", Bytes{0xFE, 0xFF, 0xD8, 0x34, 0xDD, 0x1E}, 1, "\U0001D11E"},
        {"UTF-16 without mark", Bytes{'A', 0}, 1, "UTF-16 ID3 text requires a BOM"},
        {"single byte", Bytes{0xFF}, 1, "UTF-16 ID3 text requires a BOM"},
        {"odd length", Bytes{0xFF, 0xFE, 'A'}, 1, "Odd-length UTF-16 ID3 text"},
        {"unpaired surrogate", Bytes{0xFF, 0xFE, 0x34, 0xD8}, 1, "Invalid UTF-16 ID3 text"},
        {"big-endian without mark", Bytes{0, 'A', 0, 'B'}, 2, "AB"},
        {"UTF-8", bytesOf("\xc3\xa9\0\0"), 3, "\u00e9"},
        {"bad UTF-8", Bytes{0xC3}, 3, "Invalid UTF-8 ID3 text"},
        {"encoding 4", Bytes{'a'}, 4, "Unsupported ID3 text encoding"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto text = lib::decodeTextPayload(row.bytes, row.encoding);
        // A conversion from a C string stops at the first NUL and would expect just "A". The row
        // with an inner NUL needs its expected text built with an explicit length of 3.
        std::string expected = row.name == std::string("inner NUL stays") ? std::string("A\0B", 3) : row.result;
        EXPECT_EQ(text.ok() ? *text : text.error(), expected);
    }
    // A UTF-16 value without its own mark borrows the descriptor's.
    auto borrowed = lib::decodeId3Text(Bytes{0, 'A'}, 1, Bytes{0xFE, 0xFF, 0, 'x'});
    // The mark FE FF makes the value big-endian, so 00 41 reads as U+0041. Read as little-endian
    // it would be U+4100.
    EXPECT_EQ(borrowed.ok() ? *borrowed : borrowed.error(), "A");
    // An empty value needs no byte order mark, neither its own nor one from the descriptor.
    EXPECT_EQ(*lib::decodeId3Text(Bytes{}, 1, Bytes{}), "");
    // Being empty does not excuse an unknown encoding, so the encoding is checked for empty values
    // too.
    EXPECT_EQ(lib::decodeId3Text(Bytes{}, 4, Bytes{}).error(), "Unsupported ID3 text encoding");
    // E2 80 83 is U+2003, an em space: trimming covers Unicode white space and not just blanks and
    // tabs.
    EXPECT_EQ(*lib::decodeTrimmedText(bytesOf("\xe2\x80\x83 x \t"), 3), "x");
    // The second argument is the tag version, not the encoding byte. Version 3 gets encoding 1,
    // UTF-16 with a little-endian mark, and version 4 gets encoding 3, UTF-8.
    EXPECT_EQ(lib::encodeTextFrame("\u00e9", 3), (Bytes{1, 0xFF, 0xFE, 0xE9, 0}));
    EXPECT_EQ(lib::encodeTextFrame("\u00e9", 4), (Bytes{3, 0xC3, 0xA9}));
}

// A comment body is one encoding byte, three language bytes, the descriptor, its terminator and
// the text. The parser just splits it, so both parts come back as undecoded bytes.
TEST(Id3Text, SplitsCommentBodies) {
    auto utf16 = lib::parseCommentFrame(Bytes{1, 'e', 'n', 'g', 0xFF, 0xFE, 'd', 0, 0, 0, 0xFF, 0xFE, 'x', 0});
    ASSERT_TRUE(utf16.ok());
    // The mark stays with the descriptor, where a text without its own mark can borrow it. The
    // terminating pair belongs to neither part.
    EXPECT_EQ(utf16->descriptor, (Bytes{0xFF, 0xFE, 'd', 0}));
    EXPECT_EQ(utf16->text, (Bytes{0xFF, 0xFE, 'x', 0}));
    // Only whole pairs count: the 00 00 straddling two units is no terminator.
    auto straddle = lib::parseCommentFrame(Bytes{1, 'e', 'n', 'g', 'a', 0, 0, 'b', 0, 0, 'z'});
    ASSERT_TRUE(straddle.ok());
    // Counted in pairs from the start of the descriptor, the bytes are 61 00, 00 62 and 00 00, so
    // the third pair ends it after four bytes. A search byte by byte would stop at offset 1.
    EXPECT_EQ(straddle->descriptor, (Bytes{'a', 0, 0, 'b'}));
    // A single leftover byte is no valid UTF-16, yet the split lets it through; odd lengths are
    // refused when the text is decoded.
    EXPECT_EQ(straddle->text, (Bytes{'z'}));
    EXPECT_EQ(lib::parseCommentFrame(Bytes{3, 'e', 'n'}).error(), "Truncated ID3 comment");
    EXPECT_EQ(lib::parseCommentFrame(Bytes{3, 'e', 'n', 'g', 'a'}).error(), "Missing ID3 comment descriptor terminator");
    // An unknown encoding does not fail the split either and gets a one-byte terminator. Refusing
    // it is left to the decoding step.
    auto invalidEncoding = lib::parseCommentFrame(Bytes{9, 'e', 'n', 'g', 0, 'x'});
    ASSERT_TRUE(invalidEncoding.ok());
    EXPECT_EQ(invalidEncoding->text, (Bytes{'x'}));
}

// A frame with a plain (version 3) or syncsafe (version 4) size.
Bytes frame(const std::string& id, const Bytes& body, int version, uint8_t status = 0) {
    Bytes out(id.begin(), id.end());
    uint32_t n = static_cast<uint32_t>(body.size());
    if (version == 4) {
        // The two sizes differ from 128 upwards: a body of 200 bytes is written 0 0 1 72 here, but
        // 0 0 0 200 in version 3.
        lib::appendSyncsafe(out, n);
    } else {
        for (int shift : {24, 16, 8, 0}) out.push_back(static_cast<uint8_t>(n >> shift));
    }
    // The status byte is the first of the two flag bytes; the second one is always zero in these
    // frames.
    out.push_back(status);
    out.push_back(0);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The tag size is syncsafe in both versions, unlike the frame sizes. It counts frames and padding
// but not the ten header bytes, so the body has to be complete before the header is written.
Bytes tagOf(int version, const std::vector<Bytes>& frames, size_t padding = 0) {
    Bytes body;
    for (const auto& f : frames) body.insert(body.end(), f.begin(), f.end());
    body.resize(body.size() + padding, 0);
    Bytes out{'I', 'D', '3', static_cast<uint8_t>(version), 0, 0};
    lib::appendSyncsafe(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes text3(const std::string& s) {
    // Filling the whole buffer with 3 sets the leading encoding byte for UTF-8; the copy then
    // overwrites everything behind it.
    Bytes b(s.size() + 1, 3);
    std::copy(s.begin(), s.end(), b.begin() + 1);
    return b;
}

TEST(Id3Tag, ReadsFramesAndBasicFields) {
    Bytes txxx = frame("TXXX", text3("a\0b"), 4, 0x40);
    Bytes tag = tagOf(4,
                      {frame("TYER", text3("1999"), 4), frame("TDRC", text3("2001"), 4),
                       frame("COMM", Bytes{3, 'e', 'n', 'g', 'i', 'T', 'u', 'n', 'N', 'O', 'R', 'M', 0, 'x'}, 4),
                       frame("COMM", Bytes{3, 'e', 'n', 'g', ' ', 0, ' ', 'h', 'i', ' '}, 4), txxx,
                       frame("TIT2", Bytes{1}, 4)},
                      16);
    tag.insert(tag.end(), {0xFF, 0xFB});  // audio behind the tag is ignored
    auto parsed = lib::readBasicFields(tag);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed->version, 4);
    // The tag size covers header, frames and padding; the subtracted 2 are the audio bytes.
    EXPECT_EQ(parsed->tagSize, tag.size() - 2);
    // The sixteen bytes of padding end the frame list and add no record of their own.
    ASSERT_EQ(parsed->frames.size(), 6u);
    // The raw bytes include the ten-byte frame header. The flags on this TXXX frame do not fail
    // the read, whereas a flagged TIT2 is refused in the next test.
    EXPECT_EQ(parsed->frames[4].raw, txxx);
    EXPECT_EQ(parsed->frames[4].statusFlags, 0x40);
    // The status byte forms the upper half of the 16-bit flags, so 0x40 becomes 0x4000.
    EXPECT_EQ(parsed->frames[4].flags(), 0x4000);
    EXPECT_EQ(parsed->fields["year"], "2001");
    // The text "x" under the descriptor iTunNORM does not become the comment. The one with a blank
    // descriptor does, trimmed from " hi ".
    EXPECT_EQ(parsed->fields["comment"], "hi");
    EXPECT_EQ(parsed->fields["title"], "");  // empty UTF-16 value without a mark

    auto reversed = lib::readBasicFields(tagOf(3, {frame("TDRC", text3("2001"), 3), frame("TYER", text3("1999"), 3)}));
    ASSERT_TRUE(reversed.ok());
    // Here TYER follows TDRC and supplies the year; in the version 4 tag above TDRC comes second
    // and supplies it.
    EXPECT_EQ(reversed->fields["year"], "1999");
    // Data without a tag is no error: it reads as an empty version 4 tag of size 0.
    auto none = lib::readBasicFields(bytesOf("no tag"));
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(none->tagSize, 0u);
    EXPECT_EQ(none->version, 4);
}

// One bad frame fails the whole read, and no partial list of fields comes back.
TEST(Id3Tag, RefusesMalformedTags) {
    Bytes truncated = tagOf(4, {frame("TIT2", text3("x"), 4)});
    // The header still declares the full size, which now reaches one byte past the data.
    truncated.pop_back();
    Bytes badPadding = tagOf(4, {frame("TIT2", text3("x"), 4)}, 4);
    // This is the third of four padding bytes, so finding it takes a check of all the padding, not
    // just of its first byte.
    badPadding[badPadding.size() - 2] = 1;
    struct Case {
        const char* name;
        Bytes tag;
        const char* error;
    } cases[] = {
        {"truncated tag", truncated, "Truncated ID3 tag"},
        {"nonzero padding", badPadding, "Nonzero ID3 padding"},
        {"frame header cut", tagOf(4, {Bytes{'T', 'I', 'T', '2', 0}}), "Truncated ID3 frame header"},
        {"lower-case identifier", tagOf(4, {frame("tit2", text3("x"), 4)}), "Invalid ID3 frame identifier"},
        {"frame of size 0", tagOf(4, {frame("TIT2", {}, 4)}), "Invalid or truncated ID3 frame"},
        {"frame past the tag", [] {
             Bytes t = tagOf(3, {frame("TIT2", text3("x"), 3)});
             // Offset 17 is the lowest byte of the frame size: ten bytes of tag header, four of
             // identifier, then the size at 14 to 17. It now claims 9 bytes where the body has 2.
             t[17] = 9;
             return t;
         }(),
         "Invalid or truncated ID3 frame"},
        {"syncsafe frame size", [] {
             Bytes t = tagOf(4, {frame("TIT2", text3("x"), 4)});
             // The top bit of a syncsafe byte must be clear, so 0x80 in the third size byte is
             // refused before any length comes of it.
             t[16] = 0x80;
             return t;
         }(),
         "Invalid ID3 syncsafe size"},
        {"flagged title", tagOf(4, {frame("TIT2", text3("x"), 4, 0x40)}),
         "Flagged editable ID3 frames are unsupported; original file was preserved"},
        {"bad text in a basic frame", tagOf(4, {frame("TALB", Bytes{3, 0xC3}, 4)}), "Invalid UTF-8 ID3 text"},
        {"bad comment", tagOf(4, {frame("COMM", Bytes{3, 'e'}, 4)}), "Truncated ID3 comment"},
    };
    for (const auto& row : cases) {
        auto parsed = lib::readBasicFields(row.tag);
        EXPECT_EQ(parsed.ok() ? std::string("ok") : parsed.error(), row.error) << row.name;
    }
}

// A zero after FF is removed where it was needed as an escape: before E0, before another zero or
// at the end. FF 00 41 is refused because no escape was needed there, and a bare FF E0 because
// flagged data should not contain one.
TEST(Id3Tag, UndoesUnsynchronisation) {
    struct Case {
        Bytes in;
        const char* result;  // nullptr: the bytes below
        Bytes out;
    } cases[] = {
        {Bytes{0xFF, 0x00, 0xE0}, nullptr, Bytes{0xFF, 0xE0}},
        {Bytes{0xFF, 0x00, 0x00}, nullptr, Bytes{0xFF, 0x00}},
        {Bytes{'a', 0xFF, 0x00}, nullptr, Bytes{'a', 0xFF}},
        {Bytes{0xFF}, nullptr, Bytes{0xFF}},
        {Bytes{0xFF, 0x41}, nullptr, Bytes{0xFF, 0x41}},
        {Bytes{0xFF, 0xE0}, "Unescaped synchronization in flagged ID3 data", {}},
        {Bytes{0xFF, 0x00, 0x41}, "Ambiguous unsynchronization escape", {}},
    };
    for (const auto& row : cases) {
        auto out = lib::removeUnsynchronization(row.in);
        if (row.result) {
            EXPECT_EQ(out.ok() ? std::string("ok") : out.error(), row.result);
        } else {
            ASSERT_TRUE(out.ok()) << out.error();
            EXPECT_EQ(*out, row.out);
        }
    }
}

// zlib's CRC-32 is the reference for the bitwise one.
TEST(Id3Tag, Crc32MatchesZlib) {
    EXPECT_EQ(lib::crc32(Bytes{}), 0u);
    // CBF43926 is the well-known check value of CRC-32 for these nine digits.
    EXPECT_EQ(lib::crc32(bytesOf("123456789")), 0xCBF43926u);
    Bytes data;
    for (int i = 0; i < 5000; ++i) {
        // The cast keeps the low eight bits, and as 131 is odd the bytes run through all 256
        // values before they repeat.
        data.push_back(static_cast<uint8_t>(i * 131 + 7));
        if (i % 997 == 0) {
            // The leading colons select zlib's function over the library's own. Comparisons happen
            // at lengths 1, 998, 1995 and so on up to 4986.
            EXPECT_EQ(lib::crc32(data), ::crc32(0, data.data(), static_cast<uInt>(data.size())));
        }
    }
}

// Encoding 1 writes its mark even for empty text, giving FF FE. The terminator is as wide as a
// code unit: two zero bytes for UTF-16, one for the others.
TEST(Id3TextEncoding, WritesTargetEncodings) {
    struct Case {
        const char* name;
        uint8_t encoding;
        const char* text;
        const char* result;  // nullptr: bytes below
        Bytes bytes;
        Bytes terminated;
    } cases[] = {
        {"Latin-1", 0, "\u00e9", nullptr, Bytes{0xE9}, Bytes{0xE9, 0}},
        {"euro sign in Latin-1", 0, "\u20ac", "Text is not representable in Latin-1", {}, {}},
        {"UTF-16", 1, "A", nullptr, Bytes{0xFF, 0xFE, 0x41, 0}, Bytes{0xFF, 0xFE, 0x41, 0, 0, 0}},
        {"UTF-16 surrogate pair", 1, "\U0001D11E", nullptr, Bytes{0xFF, 0xFE, 0x34, 0xD8, 0x1E, 0xDD}, {}},
        {"empty UTF-16", 1, "", nullptr, Bytes{0xFF, 0xFE}, Bytes{0xFF, 0xFE, 0, 0}},
        {"empty UTF-8", 3, "", nullptr, Bytes{}, Bytes{0}},
        {"UTF-16BE is never written", 2, "A", "Invalid encoding", {}, {}},
        {"encoding 4", 4, "A", "Invalid encoding", {}, {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto bytes = compat::encodeText(row.encoding, row.text);
        auto terminated = compat::encodeTextTerminated(row.encoding, row.text);
        if (row.result) {
            EXPECT_EQ(bytes.ok() ? std::string("ok") : bytes.error(), row.result);
            EXPECT_EQ(terminated.ok() ? std::string("ok") : terminated.error(), row.result);
            continue;
        }
        ASSERT_TRUE(bytes.ok() && terminated.ok());
        EXPECT_EQ(*bytes, row.bytes);
        // An empty entry means that the row does not state the terminated form, as with the
        // surrogate pair.
        if (!row.terminated.empty()) {
            EXPECT_EQ(*terminated, row.terminated);
        }
    }
    // The body form puts the encoding byte in front of the text, and an encoding error passes
    // through it unchanged.
    EXPECT_EQ(*compat::encodeTextBody(3, "x"), (Bytes{3, 'x'}));
    EXPECT_EQ(compat::encodeTextBody(0, "\u20ac").error(), "Text is not representable in Latin-1");
    auto drafts = compat::tdrcFrameList(Bytes{3, '1'});
    ASSERT_EQ(drafts.size(), 1u);
    EXPECT_EQ(drafts[0].id, "TDRC");
}

TEST(Id3TextEncoding, ReadsSingleFramesAndChecksValueLists) {
    auto parsed = lib::readBasicFields(tagOf(3, {frame("TYER", text3("1999"), 3), frame("TYER", text3("2000"), 3),
                                                 frame("TIT2", text3("Song"), 3), frame("TPE1", Bytes{}, 3)}));
    // TPE1 of size 0 is refused by the reader, so the empty body is made by hand.
    ASSERT_FALSE(parsed.ok());
    parsed = lib::readBasicFields(tagOf(3, {frame("TYER", text3("1999"), 3), frame("TYER", text3("2000"), 3),
                                            frame("TIT2", text3("Song"), 3)}));
    ASSERT_TRUE(parsed.ok());
    auto frames = parsed->frames;
    // Two frames with the same identifier count as no single frame, just like none at all. An
    // optional without a value says so, while a frame that exists but cannot be decoded gives an
    // optional holding an error.
    EXPECT_FALSE(compat::singleFrameText(frames, "TYER").has_value());
    EXPECT_FALSE(compat::singleFrameText(frames, "TALB").has_value());
    EXPECT_EQ(compat::singleFrameText(frames, "TIT2")->value(), "Song");
    frames.push_back(lib::Id3FrameRecord{"TPE1", {}, {}, 0, 0});
    EXPECT_EQ(compat::singleFrameText(frames, "TPE1")->error(), "Missing text encoding");

    // An empty list passes, since no value in it breaks the rule. The check looks at digits and
    // length, not at the range, so "0000" passes as well.
    EXPECT_TRUE(compat::allFourDigitYears({}));
    EXPECT_TRUE(compat::allFourDigitYears({"0000", "1999"}));
    EXPECT_FALSE(compat::allFourDigitYears({"199"}));
    EXPECT_FALSE(compat::allFourDigitYears({"19a9"}));
    auto slash = compat::firstSlashValue({"3", "4/12", "5/6"});
    ASSERT_TRUE(slash);
    EXPECT_EQ(slash->text, "4/12");
    // The offset is the zero-based position in the list, not in the text; the later "5/6" is not
    // reached.
    EXPECT_EQ(slash->offset, 1u);
    EXPECT_FALSE(compat::firstSlashValue({"3"}));
    auto resolutions = tagsmith::structured::JsonReader::read("{\"7\":\"keep\",\"07\":1}");
    // Entries without an index are skipped, and 7 is found through the key "7".
    EXPECT_TRUE(compat::anyIndexHasResolution({std::nullopt, 7}, *resolutions));
    EXPECT_FALSE(compat::anyIndexHasResolution({std::nullopt, 8}, *resolutions));

    namespace lyrics = tagsmith::lyrics;
    EXPECT_TRUE(lyrics::checkTextLimit(std::string(1024, 'a'), lyrics::kDescriptionLimit).ok());
    EXPECT_TRUE(lyrics::checkTextLimit("", lyrics::kTextLimit).ok());
    EXPECT_EQ(lyrics::checkTextLimit(std::string(1025, 'a'), 1024).error(),
              "Lyrics text must be at most 1024 UTF-8 bytes with no NUL");
    // At three bytes the length is no problem, so the NUL alone causes the refusal. The explicit
    // length keeps the NUL in the string.
    EXPECT_FALSE(lyrics::checkTextLimit(std::string("a\0b", 3), 1024).ok());
}

}  // namespace
