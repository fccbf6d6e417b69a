// The structured conversion entry: formats, the round-trip rule and the
// input limits, through the C interface.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "zarn/tagsmith_structured.h"

namespace {

// Counts the calls as well as keeping the bytes, because an empty result could not otherwise be
// told from a callback that never ran.
struct Captured {
    int calls = 0;
    std::string bytes;
};

// Copies the bytes during the callback, so the checks do not depend on how long the library keeps
// its buffer.
void capture(const uint8_t* bytes, size_t length, void* context) {
    auto* captured = static_cast<Captured*>(context);
    ++captured->calls;
    captured->bytes.assign(reinterpret_cast<const char*>(bytes), length);
}

// Turns the callback interface into a plain result and checks the contract on the way: exactly one
// callback on success and none on failure. Every test that uses this helper therefore covers that
// rule too.
std::optional<std::string> convert(const std::string& input, uint32_t format) {
    Captured captured;
    bool ok = tagsmith_structured_convert(reinterpret_cast<const uint8_t*>(input.data()), input.size(), format, capture,
                                          &captured);
    EXPECT_EQ(captured.calls, ok ? 1 : 0);
    if (!ok) return std::nullopt;
    return captured.bytes;
}

// With its line feed the header takes 20 bytes, a fixed cost that makes small documents shorter as
// JSON: the integer 5 is 1 byte there and 20 + 3 = 23 bytes in GCF.
const std::string kHeader = "GCF profile=generic\n";

TEST(StructuredConvert, ConvertsBetweenFormats) {
    struct Case {
        const char* name;
        std::string input;
        uint32_t format;
        // An empty optional stands for a refused conversion.
        std::optional<std::string> output;
    } cases[] = {
        {"integer as JSON", "5", TAGSMITH_FORMAT_JSON, "5"},
        {"integer as GCF", "5", TAGSMITH_FORMAT_GCF, kHeader + "=5\n"},
        {"integer auto is the shorter JSON", "5", TAGSMITH_FORMAT_AUTO, "5"},
        {"spaces then GCF", "   GCF profile=generic\na=1\n", TAGSMITH_FORMAT_JSON, "{\"a\":1}"},
        {"spaces then JSON", "  [ 1 , 2 ]", TAGSMITH_FORMAT_JSON, "[1,2]"},
        {"double that GCF would turn into an integer", "1.0", TAGSMITH_FORMAT_GCF, std::nullopt},
        {"auto falls back to JSON for it", "1.0", TAGSMITH_FORMAT_AUTO, "1.0"},
        {"unsigned beyond the signed range in GCF", "18446744073709551615", TAGSMITH_FORMAT_GCF, std::nullopt},
        {"auto gives JSON for it", "18446744073709551615", TAGSMITH_FORMAT_AUTO, "18446744073709551615"},
        {"unknown format", "5", 3, std::nullopt},
        {"undecodable input", "{", TAGSMITH_FORMAT_JSON, std::nullopt},
        {"incremental GCF", "GCF profile=generic delta=1\n", TAGSMITH_FORMAT_JSON, std::nullopt},
        {"strings escaped in JSON", "{\"a\":\"x\\u0001\\\"\u00e9\"}", TAGSMITH_FORMAT_JSON, "{\"a\":\"x\\u0001\\\"\u00e9\"}"},
        {"rows in different member orders round-trip", "[{\"a\":1,\"b\":2},{\"b\":3,\"a\":4}]", TAGSMITH_FORMAT_GCF,
         kHeader + "## [2]{a,b}\n1|2\n4|3\n"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Comparing the optionals checks success and content together: an empty one equals only
        // another empty one.
        EXPECT_EQ(convert(row.input, row.format), row.output);
    }
}

TEST(StructuredConvert, AutoPrefersGcfOnlyWhenStrictlyShorter) {
    // One null and seven integers: the GCF text is exactly as long as the JSON.
    const std::string tie = "{\"a\":null,\"b\":1,\"c\":1,\"d\":1,\"e\":1,\"f\":1,\"g\":1,\"h\":1}";
    auto json = convert(tie, TAGSMITH_FORMAT_JSON);
    auto gcf = convert(tie, TAGSMITH_FORMAT_GCF);
    ASSERT_TRUE(json && gcf);
    // The JSON has 8 bytes for the null member, 7 * 5 for the integers, 7 commas and 2 braces, 52
    // in all. The GCF has the 20-byte header and eight lines of 4 bytes, also 52. The tie is
    // asserted first, since the check after it would otherwise not test the boundary.
    ASSERT_EQ(json->size(), gcf->size());
    EXPECT_EQ(convert(tie, TAGSMITH_FORMAT_AUTO), json);

    // Turning one more 1 into null adds three bytes to the JSON, now 55, while the GCF stays at
    // 52, so GCF becomes the strictly shorter text.
    const std::string longer = "{\"a\":null,\"b\":null,\"c\":1,\"d\":1,\"e\":1,\"f\":1,\"g\":1,\"h\":1}";
    auto shorter = convert(longer, TAGSMITH_FORMAT_GCF);
    ASSERT_TRUE(shorter);
    EXPECT_EQ(convert(longer, TAGSMITH_FORMAT_AUTO), shorter);
}

TEST(StructuredConvert, RefusesMissingBuffersAndOversizedInput) {
    Captured captured;
    const uint8_t five = '5';
    // The three calls leave out one thing each: the callback, the input pointer and the input
    // length. They bypass convert() because it always supplies a callback.
    EXPECT_FALSE(tagsmith_structured_convert(&five, 1, TAGSMITH_FORMAT_JSON, nullptr, &captured));
    EXPECT_FALSE(tagsmith_structured_convert(nullptr, 1, TAGSMITH_FORMAT_JSON, capture, &captured));
    EXPECT_FALSE(tagsmith_structured_convert(&five, 0, TAGSMITH_FORMAT_JSON, capture, &captured));
    EXPECT_EQ(captured.calls, 0);

    // The two quotes count towards the limit, so the text is exactly 67108864 bytes long. A plain
    // string of letters needs no escapes and comes back at the same size.
    std::string atLimit = "\"" + std::string(67108864 - 2, 'a') + "\"";
    auto same = convert(atLimit, TAGSMITH_FORMAT_JSON);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->size(), atLimit.size());
    // The added space leaves the value unchanged but makes the input one byte too long, so the
    // limit applies to the raw bytes and not to the decoded value.
    atLimit += ' ';
    EXPECT_FALSE(convert(atLimit, TAGSMITH_FORMAT_JSON));
}

}  // namespace

namespace {

// The GCF reader counts nesting as the JSON reader does: a document at the
// cap still converts to GCF and back.
TEST(StructuredConvert, DocumentsAtTheNestingCapRoundTrip) {
    // Writes the opening text, the middle and the closing text with equal repeats on both sides:
    // "[", "1", "]" and 2 give "[[1]]".
    auto repeat = [](const std::string& open, const std::string& middle, const std::string& close, int times) {
        std::string text;
        for (int i = 0; i < times; ++i) text += open;
        text += middle;
        for (int i = 0; i < times; ++i) text += close;
        return text;
    };
    // Each document nests exactly 128 levels: lists, objects, tables, rows
    // inside members, lists of mixed elements and keyed maps.
    const std::string cases[] = {
        repeat("[", "", "]", 128),
        repeat("{\"a\":", "{}", "}", 127),
        repeat("[{\"a\":", "1", "}]", 64),
        repeat("{\"k\":[{\"a\":1,\"b\":", "[[]]", "}]}", 42),
        repeat("[1,", "[]", "]", 127),
        repeat("{\"x\":{\"v\":1},\"y\":", "{}", "}", 127),
    };
    // The depth is the repeats times the levels opened by each, plus the levels of the middle: 128
    // * 1 + 0, 127 * 1 + 1, 64 * 2 + 0, 42 * 3 + 2, and 127 * 1 + 1 for the last two.
    for (const auto& json : cases) {
        auto gcf = convert(json, TAGSMITH_FORMAT_GCF);
        ASSERT_TRUE(gcf) << json;
        // The comparison is on text, so the cases are written without spaces, as the JSON writer
        // prints them.
        EXPECT_EQ(convert(*gcf, TAGSMITH_FORMAT_JSON), json);
        // The extra list makes 129 levels, which shows that the cases stand at the cap and not
        // somewhere below it.
        EXPECT_FALSE(convert("[" + json + "]", TAGSMITH_FORMAT_JSON)) << "one level more is refused";
    }
}

}  // namespace
