// The terminator split, value lists and user text (TXXX) frames on hand-made
// bodies: the byte-order mark a value borrows, terminators at odd offsets,
// a final terminator, and the failures that pass through.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/id3_text.h"
#include "lib/user_text_frame.h"

namespace {

using tagsmith::Bytes;
using tagsmith::ByteSpan;
namespace lib = tagsmith::lib;

// One byte for each char and no terminator, so tests have to add terminators explicitly and "\xE9"
// stays the single Latin-1 byte.
Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Joins the parts in order and puts nothing between them; marks and terminators must be parts of
// their own.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// UTF-16 little-endian units of an ASCII text, without a mark.
Bytes utf16le(const std::string& text) {
    Bytes out;
    for (char c : text) {
        out.push_back(uint8_t(c));
        out.push_back(0);
    }
    return out;
}

// The same units with the high byte first, also without a mark: "sc" becomes 0, 's', 0, 'c'.
Bytes utf16be(const std::string& text) {
    Bytes out;
    for (char c : text) {
        out.push_back(0);
        out.push_back(uint8_t(c));
    }
    return out;
}

// The little-endian and big-endian byte-order marks, then the terminators: UTF-16 needs a whole
// zero unit of two bytes, the other encodings one zero byte.
const Bytes kLe{0xFF, 0xFE}, kBe{0xFE, 0xFF}, kWideEnd{0, 0}, kEnd{0};

// The straddling case has the units ('a', 0), (0, 'b') and (0, 0). The zeros at offsets 1 and 2
// belong to different units, so the split comes at offset 4 and leaves no rest.
TEST(Id3Terminators, SplitAtTheFirstWholeUnit) {
    struct Case {
        const char* name;
        Bytes bytes;
        uint8_t encoding;
        Bytes text;
        // What follows the terminator; the terminator itself belongs to neither part.
        Bytes rest;
    } cases[] = {
        {"Latin-1", Bytes{'a', 'b', 0, 'c', 0}, 0, Bytes{'a', 'b'}, Bytes{'c', 0}},
        {"UTF-8 terminator first", Bytes{0, 'c'}, 3, Bytes{}, Bytes{'c'}},
        {"unknown encoding splits at one byte", Bytes{'a', 0, 0}, 7, Bytes{'a'}, Bytes{0}},
        {"UTF-16 zero pair straddling units is no terminator", Bytes{'a', 0, 0, 'b', 0, 0}, 1,
         Bytes{'a', 0, 0, 'b'}, Bytes{}},
        {"UTF-16 big-endian", Bytes{0, 'a', 0, 0, 0, 'b'}, 2, Bytes{0, 'a'}, Bytes{0, 'b'}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto split = lib::splitAtTerminator(row.bytes, row.encoding);
        ASSERT_TRUE(split.ok()) << split.error();
        // Both parts are copied into Bytes so that they can be compared with the expected values.
        EXPECT_EQ(Bytes(split->text.begin(), split->text.end()), row.text);
        EXPECT_EQ(Bytes(split->rest.begin(), split->rest.end()), row.rest);
    }
    // Inputs without a terminator are an error, not a text that runs to the end. In the last case
    // 'a' and 'b' form one unit and the single zero after them is only half of another.
    struct Missing {
        const char* name;
        Bytes bytes;
        uint8_t encoding;
    } missing[] = {
        {"empty", Bytes{}, 3},
        {"no zero byte", Bytes{'a', 'b'}, 0},
        {"UTF-16 zero pair at an odd offset", Bytes{'a', 0, 0, 'b'}, 1},
        {"UTF-16 lone zero in the odd last byte", Bytes{'a', 'b', 0}, 2},
    };
    for (const auto& row : missing) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(lib::splitAtTerminator(row.bytes, row.encoding).error(), "Missing text terminator");
    }
}

TEST(Id3TextLists, CutValuesAndLendTheDescriptionsMark) {
    struct Case {
        const char* name;
        Bytes values;
        uint8_t encoding;
        // The raw description bytes, including a mark if there is one. It serves as the source of
        // a mark for UTF-16 values and its text never shows up in the expected list.
        Bytes description;
        std::vector<std::string> expected;
    } cases[] = {
        {"one unterminated value", bytesOf("sc"), 3, bytesOf("D"), {"sc"}},
        {"a final terminator adds no empty value", concat({bytesOf("sc"), kEnd}), 3, bytesOf("D"), {"sc"}},
        {"no bytes are one empty value", Bytes{}, 3, bytesOf("D"), {""}},
        {"two values", concat({bytesOf("sc"), kEnd, bytesOf("dk")}), 0, Bytes{}, {"sc", "dk"}},
        {"an empty value between terminators", concat({bytesOf("a"), kEnd, kEnd, bytesOf("b")}), 3, Bytes{},
         {"a", "", "b"}},
        {"UTF-16 value with its own mark", concat({kBe, utf16be("sc")}), 1, concat({kLe, utf16le("D")}), {"sc"}},
        {"UTF-16 value borrows the description's mark", utf16be("sc"), 1, concat({kBe, utf16be("D")}), {"sc"}},
        {"a second UTF-16 value takes the first one's mark",
         concat({kLe, utf16le("sc"), kWideEnd, utf16le("dk"), kWideEnd}), 1, Bytes{}, {"sc", "dk"}},
        {"UTF-16 big-endian", concat({utf16be("sc"), kWideEnd, utf16be("dk")}), 2, Bytes{}, {"sc", "dk"}},
    };
    // In the two-value UTF-16 case only "sc" carries a mark and the description is empty, so "dk"
    // can be read only with the byte order of the value before it.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto list = lib::decodeId3TextList(row.values, row.encoding, row.description);
        ASSERT_TRUE(list.ok()) << list.error();
        EXPECT_EQ(*list, row.expected);
    }
    // A single bad value fails the whole list, even after a good one: 0xC3 opens a two-byte UTF-8
    // sequence that has no second byte. The odd UTF-16 value has its mark and three more bytes, so
    // the last unit is incomplete.
    struct Refused {
        const char* name;
        Bytes values;
        uint8_t encoding;
        Bytes description;
        const char* error;
    } refused[] = {
        {"UTF-16 without any mark", utf16le("sc"), 1, utf16le("D"), "UTF-16 ID3 text requires a BOM"},
        {"odd UTF-16 value", concat({kLe, Bytes{'s', 0, 'c'}}), 1, Bytes{}, "Odd-length UTF-16 ID3 text"},
        {"bad UTF-8 in a later value", concat({bytesOf("ok"), kEnd, Bytes{0xC3}}), 3, Bytes{},
         "Invalid UTF-8 ID3 text"},
        {"encoding 4", bytesOf("sc"), 4, Bytes{}, "Unsupported ID3 text encoding"},
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(lib::decodeId3TextList(row.values, row.encoding, row.description).error(), row.error);
    }
}

TEST(Id3TextLists, StopAtTheValueLimit) {
    Bytes atLimit;
    // Every value has its own terminator and the final one adds no empty value, so 65537 pairs
    // give exactly 65537 values.
    for (int i = 0; i < 65537; ++i) atLimit.insert(atLimit.end(), {'v', 0});
    auto full = lib::decodeId3TextList(atLimit, 3, Bytes{});
    ASSERT_TRUE(full.ok()) << full.error();
    EXPECT_EQ(full->size(), 65537u);
    // One more letter, even without a terminator, is value number 65538 and goes over the limit.
    atLimit.push_back('v');
    EXPECT_EQ(lib::decodeId3TextList(atLimit, 3, Bytes{}).error(), "Too many text values");
}

// Builds the record directly from an id and a body, so no tag or frame header has to be encoded;
// the other fields keep their defaults.
lib::Id3FrameRecord txxx(Bytes body) {
    lib::Id3FrameRecord frame;
    frame.id = "TXXX";
    frame.body = std::move(body);
    return frame;
}

TEST(UserTextFrames, DecodeDescriptionAndJoinedValues) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        // The body is laid out as the encoding byte, the description, its terminator and then the
        // values.
        Bytes body;
        std::string description;
        // A std::string compared at its full length. The joined case needs the s suffix, because a
        // plain literal would end at the NUL between "a" and "b".
        std::string values;
    } cases[] = {
        {"UTF-8 with a final terminator", concat({Bytes{3}, bytesOf("RUZAZID_PROVIDER"), kEnd, bytesOf("sc"), kEnd}),
         "RUZAZID_PROVIDER", "sc"},
        {"Latin-1", concat({Bytes{0}, bytesOf("D\xE9"), kEnd, bytesOf("v")}), "D\u00e9", "v"},
        {"several values joined with NUL", concat({Bytes{3}, bytesOf("D"), kEnd, bytesOf("a"), kEnd, bytesOf("b")}),
         "D", "a\0b"s},
        {"only a description", concat({Bytes{3}, bytesOf("D"), kEnd}), "D", ""},
        {"UTF-16 value borrows the description's mark",
         concat({Bytes{1}, kBe, utf16be("D"), kWideEnd, utf16be("sc"), kWideEnd}), "D", "sc"},
        {"UTF-16 empty description without a mark",
         concat({Bytes{1}, kWideEnd, kLe, utf16le("sc")}), "", "sc"},
        {"UTF-16 with a zero byte at an odd offset in the description",
         concat({Bytes{1}, kLe, Bytes{0x00, 0x01}, kWideEnd, kLe, utf16le("v")}), "\u0100", "v"},
    };
    // In the odd-offset case the description is the bytes 0x00 0x01, which is U+0100 in
    // little-endian order. Its zero byte is half of a unit, so a search for single zero bytes
    // would cut the text too early.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto decoded = lib::decodeTextValues(txxx(row.body));
        ASSERT_TRUE(decoded.ok()) << decoded.error();
        EXPECT_EQ(decoded->description, row.description);
        EXPECT_EQ(decoded->values, row.values);
    }
    // The body that ends at an odd offset holds the mark, the unit for 'D' and one lone zero, so
    // no whole zero unit is found. A lone 0xFF is never valid in UTF-8.
    struct Refused {
        const char* name;
        Bytes body;
        const char* error;
    } refused[] = {
        {"empty body", Bytes{}, "Empty user text"},
        {"only the encoding byte", Bytes{3}, "Missing text terminator"},
        {"description without terminator", concat({Bytes{3}, bytesOf("RUZAZID_PROVIDER")}), "Missing text terminator"},
        {"UTF-16 description ending at an odd offset", concat({Bytes{1}, kLe, Bytes{'D', 0, 0}}),
         "Missing text terminator"},
        {"encoding above 3", concat({Bytes{4}, bytesOf("D"), kEnd, bytesOf("v")}), "Unsupported ID3 text encoding"},
        {"bad UTF-8 description", concat({Bytes{3}, Bytes{0xFF}, kEnd, bytesOf("v")}), "Invalid UTF-8 ID3 text"},
        {"UTF-16 without any mark", concat({Bytes{1}, utf16le("D"), kWideEnd, utf16le("v")}),
         "UTF-16 ID3 text requires a BOM"},
    };
    // The messages are compared in full, so an error from splitting or decoding the text has to
    // arrive here unchanged.
    for (const auto& row : refused) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(lib::decodeTextValues(txxx(row.body)).error(), row.error);
    }
}

}  // namespace
