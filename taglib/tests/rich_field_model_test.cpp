// The checks every rich edit path shares: value lists, custom names, new
// picture entries with their image bounds, and canonical Base64.
#include <gtest/gtest.h>

#include <string>

#include "base64/base64.h"
#include "id3_tag_builder.h"
#include "rich/picture_record.h"
#include "rich/custom_name.h"
#include "rich/value_list.h"

namespace {

using tagsmith::Bytes;
using tagsmith::structured::Value;
using namespace tagsmith::testing;
namespace rich = tagsmith::rich;
namespace base64 = tagsmith::base64;

std::string repeat(const std::string& unit, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += unit;
    return out;
}

// Goes through array_t's fill constructor, so the array holds n copies of one element of whatever
// JSON type is passed, such as 65 numbers for a list that breaks two rules at once.
Value listOf(size_t n, const Value& element) { return Value(Value::array_t(n, element)); }

// An empty list is a valid result with no values, not a refusal. The upper limits are met exactly:
// 64 elements, and 4096 characters in one element even though those take three bytes each.
TEST(RichValueList, AcceptsBoundedListsOfTexts) {
    struct Case {
        const char* name;
        Value list;
        size_t count;
    } cases[] = {
        {"empty list removes", Value::array(), 0},
        {"64 one-character values", listOf(64, "a"), 64},
        {"4096 three-byte characters", Value::array({repeat("\u20ac", 4096)}), 1},
        {"values stay untrimmed", Value::array({" a "}), 1},
    };
    for (const auto& c : cases) {
        auto parsed = rich::parse_value_list(c.list);
        // This has to stop the test, because the next line reads through the parsed value.
        ASSERT_TRUE(parsed.ok()) << c.name << ": " << parsed.error();
        EXPECT_EQ(parsed->size(), c.count) << c.name;
    }
    // The count in the table cannot show whether the spaces survived, so the element itself is
    // read back.
    EXPECT_EQ((*rich::parse_value_list(Value::array({" a "})))[0], " a ");
}

// Rows that break two rules fix the order of the checks: 65 sevens are too many and also not
// strings, and the length message must win. The NUL row passes its length of 3 explicitly, since a
// string built from the bare literal would end at "a".
TEST(RichValueList, RefusesWithTheFirstFailure) {
    // The dash here is an en dash and errors are compared exactly, so a plain hyphen would fail
    // the three rows that use this text.
    const std::string element = "Each value must contain 1–4096 characters and no NUL";
    struct Case {
        const char* name;
        Value list;
        std::string error;
    } cases[] = {
        {"not an array", "a", "Values must be an array"},
        {"65 elements before any is looked at", listOf(65, 7), "At most 64 values are supported"},
        {"number element", Value::array({"a", 1}), "Values must be strings"},
        {"empty text", Value::array({""}), element},
        {"4097 characters", Value::array({repeat("a", 4097)}), element},
        {"NUL inside", Value::array({std::string("a\0b", 3)}), element},
    };
    for (const auto& c : cases) {
        auto parsed = rich::parse_value_list(c.list);
        ASSERT_FALSE(parsed.ok()) << c.name;
        EXPECT_EQ(parsed.error(), c.error) << c.name;
    }
}

// Length is counted in characters: 128 two-byte letters pass with 256 bytes, while 129 ASCII
// letters fail. Spaces, including the no-break space, are refused at the ends, and an inner space
// is fine. Control characters are refused inside the name too, DEL and U+0085 among them.
TEST(RichCustomName, FollowsTheNameRules) {
    struct Case {
        const char* name;
        std::string text;
        bool ok;
    } cases[] = {
        {"plain", "MOOD", true},
        {"128 characters", repeat("\u00e9", 128), true},
        {"129 characters", repeat("a", 129), false},
        {"empty", "", false},
        {"leading space", " MOOD", false},
        {"trailing no-break space", "MOOD\u00a0", false},
        {"inner space", "MY MOOD", true},
        {"tab inside", "MY\tMOOD", false},
        {"U+0085 inside", "MY\u0085MOOD", false},
        {"DEL inside", "MY\x7fMOOD", false},
    };
    for (const auto& c : cases) {
        auto valid = rich::validate_custom_name(c.text);
        EXPECT_EQ(valid.ok(), c.ok) << c.name;
        // The guard looks at the actual result rather than c.ok, so error() is read only from a
        // refusal even when the row has already failed above.
        if (!valid.ok()) {
            EXPECT_EQ(valid.error(),
                      "Custom names must contain 1–128 characters without surrounding spaces or control characters");
        }
    }
}

// A baseline JPEG: SOI, an APP0 and a DHT segment, then the frame header.
Bytes jpegOf(uint16_t width, uint16_t height, bool scanFirst = false) {
    // Each segment length counts its own two bytes: 4 covers 'J' and 'F', 3 covers one payload
    // byte. The second 0xFF before 0xC4 is a fill byte, so a reader must skip repeated 0xFF to
    // find the marker.
    Bytes jpeg{0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 'J', 'F', 0xFF, 0xFF, 0xC4, 0, 3, 0};
    // A start-of-scan marker with an empty segment goes in before the frame header. The size still
    // follows in the bytes, but the reader must give up at the scan.
    if (scanFirst) jpeg.insert(jpeg.end(), {0xFF, 0xDA, 0, 2});
    // The length 11 covers itself, the precision, both sizes, the component count and one
    // three-byte component. Height comes before width, both high byte first, so 640 by 480 is
    // written 01 E0 02 80.
    jpeg.insert(jpeg.end(), {0xFF, 0xC0, 0, 11, 8, uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8), uint8_t(width), 1,
                             1, 0x11, 0, 0xFF, 0xD9});
    return jpeg;
}

// The area limit is 16,000,000 pixels: 4096 by 3906 is 15,998,976 and passes, 4096 by 3907 is
// 16,003,072 and fails. The side limit holds by itself, so 4097 by 1 fails despite its tiny area.
TEST(RichPictureBounds, ReadsPngAndJpegDimensions) {
    Bytes shortPng = pngOf(1, 1);
    // A PNG's height field ends at byte 24, so 23 bytes cut off its last byte.
    shortPng.resize(23);
    struct Case {
        const char* name;
        Bytes data;
        std::string mime;
        bool within;
    } cases[] = {
        {"PNG 4096 by 3906", pngOf(4096, 3906), "image/png", true},
        {"PNG 4096 by 3907 is over 16 megapixels", pngOf(4096, 3907), "image/png", false},
        {"PNG 0 by 10", pngOf(0, 10), "image/png", false},
        {"PNG 4097 by 1", pngOf(4097, 1), "image/png", false},
        {"PNG too short", shortPng, "image/png", false},
        {"PNG named image/jpeg", pngOf(10, 10), "image/jpeg", false},
        {"PNG named IMAGE/PNG", pngOf(10, 10), "IMAGE/PNG", false},
        {"image/jpg is no MIME we read", jpegOf(10, 10), "image/jpg", false},
        {"JPEG frame header behind a DHT", jpegOf(640, 480), "image/jpeg", true},
        {"JPEG scan before any frame header", jpegOf(640, 480, true), "image/jpeg", false},
        {"JPEG without SOI", Bytes{0xFF, 0xD9, 0, 0, 0, 0}, "image/jpeg", false},
    };
    for (const auto& c : cases) EXPECT_EQ(rich::picture_within_bounds(c.data, c.mime), c.within) << c.name;
}

// The MIME stays image/png whatever the data is, which is how a later row gets a JPEG declared as
// PNG.
Value pictureEntry(const Bytes& data, Value type = 3, const std::string& description = "cover") {
    return Value::object({{"mime", "image/png"}, {"type", type}, {"description", description}, {"data", base64::encode(data)}});
}

// Types 20 and 0 are the ends of the accepted range, and a description may be empty or 4096 bytes
// long. The parsed data is the decoded picture, not its Base64 text.
TEST(RichPictureEdit, ParsesCompleteNewPictures) {
    const Bytes png = pngOf(300, 300);
    auto parsed = rich::parse_picture_edit(pictureEntry(png, 20, ""));
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed->mime, "image/png");
    EXPECT_EQ(parsed->type, 20);
    EXPECT_EQ(parsed->description, "");
    EXPECT_EQ(parsed->data, png);
    EXPECT_TRUE(rich::parse_picture_edit(pictureEntry(png, 0, std::string(4096, 'd'))).ok());
}

TEST(RichPictureEdit, RefusesInCheckOrder) {
    // 34 bytes are eleven groups of three and one left over, so the text ends in "==". Without
    // padding, find('=') would return npos and the unpadded row would hold the full, valid text.
    const Bytes png = pngOf(300, 300, 34);  // Base64 with padding
    auto without = [&](const char* name) {
        Value entry = pictureEntry(png);
        entry.erase(name);
        return entry;
    };
    // A null base means a fresh valid entry. Passing the result of another call stacks two faults,
    // as in the row with MIME 5 over type 99, which shows which check runs first.
    auto with = [&](const char* name, Value value, Value base = Value()) {
        Value entry = base.is_null() ? pictureEntry(png) : base;
        entry[name] = std::move(value);
        return entry;
    };
    std::string data = base64::encode(png);
    const std::string bounds = "Use a PNG or JPEG up to 8 MiB, 4096 pixels per side and 16 megapixels";
    // The encoded text is limited before decoding, the picture after it: 12582913 characters fail
    // at once, while 8388609 bytes encode to only 11184812 characters and fail on the decoded size
    // with another message. "QR==" would decode to the same byte as "QQ==", so its leftover bits
    // must be zero.
    struct Case {
        const char* name;
        Value entry;
        std::string error;
    } cases[] = {
        {"no mime", without("mime"), "Picture MIME required"},
        {"mime checked before a bad type", with("mime", 5, with("type", 99)), "Picture MIME required"},
        {"type 21", with("type", 21), "Invalid picture type"},
        {"negative type", with("type", -1), "Invalid picture type"},
        {"type written 3.0", with("type", 3.0), "Invalid picture type"},
        {"no description", without("description"), "Picture description required"},
        {"description of 4097 bytes", with("description", std::string(4097, 'd')), "Invalid picture description"},
        {"description with NUL", with("description", std::string("a\0b", 3)), "Invalid picture description"},
        {"no data", without("data"), "Picture exceeds bounds"},
        {"data text too long", with("data", std::string(12582913, 'A')), "Picture exceeds bounds"},
        {"unpadded Base64", with("data", data.substr(0, data.find('='))), "Invalid picture encoding"},
        {"URL-safe alphabet", with("data", std::string("ab-_")), "Invalid picture encoding"},
        {"white space inside", with("data", data.substr(0, 4) + "\n" + data.substr(4)), "Invalid picture encoding"},
        {"non-zero trailing bits", with("data", std::string("QR==")), "Invalid picture encoding"},
        {"decoded above 8 MiB", pictureEntry(pngOf(10, 10, 8388609)), bounds},
        {"JPEG declared as PNG", pictureEntry(jpegOf(10, 10)), bounds},
    };
    for (const auto& c : cases) {
        auto parsed = rich::parse_picture_edit(c.entry);
        ASSERT_FALSE(parsed.ok()) << c.name;
        EXPECT_EQ(parsed.error(), c.error) << c.name;
    }
}

// Lengths 0 to 6 meet each remainder modulo three at least twice. Length 0 must decode to a
// present but empty value, which keeps empty input apart from a failure.
TEST(RichBase64, RoundTripsEveryTailLength) {
    for (size_t n = 0; n < 7; ++n) {
        Bytes data;
        for (size_t i = 0; i < n; ++i) data.push_back(uint8_t(0xF0 + i));
        auto decoded = base64::decodeCanonical(base64::encode(data));
        ASSERT_TRUE(decoded.has_value()) << n;
        EXPECT_EQ(*decoded, data) << n;
    }
    EXPECT_EQ(base64::encode(Bytes{'M', 'a'}), "TWE=");
    // Padding may stand only at the very end: not before a further character, and not between two
    // joined encodings.
    EXPECT_FALSE(base64::decodeCanonical("TW=E").has_value());
    EXPECT_FALSE(base64::decodeCanonical("TWE=TWE=").has_value());
}

// Member order does not count as a change, but the number type does, so 2 and 2.0 differ. An edit
// with no __artwork member is also reported as a change against this snapshot.
TEST(RichArtworkChange, ComparesByJsonValue) {
    Value entry = Value::object({{"mime", "image/png"}, {"sourceIndex", 2}});
    Value snapshot = Value::object({{"artwork", Value::array({entry})}});
    Value reordered = Value::object({{"sourceIndex", 2}, {"mime", "image/png"}});
    EXPECT_FALSE(rich::artwork_edit_changes(snapshot, Value::object({{"__artwork", Value::array({reordered})}})));
    EXPECT_TRUE(rich::artwork_edit_changes(snapshot, Value::object({{"__artwork", Value::array()}})));
    EXPECT_TRUE(rich::artwork_edit_changes(snapshot, Value::object()));
    Value floating = Value::object({{"mime", "image/png"}, {"sourceIndex", 2.0}});
    EXPECT_TRUE(rich::artwork_edit_changes(snapshot, Value::object({{"__artwork", Value::array({floating})}})));
}

}  // namespace
