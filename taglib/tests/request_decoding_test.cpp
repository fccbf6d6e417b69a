// Request decoding: the byte limit, the UTF-8 check, the choice between
// GCF and JSON, and the JSON reader's own texts.
#include <gtest/gtest.h>

#include <string>

#include "request/structured_input.h"
#include "structured/json_writer.h"

namespace {

using tagsmith::request::decodeStructuredInput;
using tagsmith::structured::compactJson;
using tagsmith::structured::JsonTarget;

// One row of a table. Rows that leave out the last two members accept any JSON value and allow
// 1024 input bytes. The result is a bare pointer, so a row built from a std::string needs that
// string to outlive it.
struct Case {
    const char* name;
    std::string input;
    const char* result;  // compact JSON, or the error text
    bool ok;
    JsonTarget target = JsonTarget::AnyValue;
    size_t limit = 1024;
};

// Runs one row through the decoder. A failed ASSERT returns from this function only, so the
// caller's loop goes on with the next row, and the trace adds the row's name to the failure.
void check(const Case& row) {
    SCOPED_TRACE(row.name);
    auto value = decodeStructuredInput(row.input, row.limit, row.target);
    if (row.ok) {
        ASSERT_TRUE(value.ok()) << value.error();
        // Comparing compact JSON ignores white space in the input but still checks member order
        // and the way numbers are written.
        EXPECT_EQ(compactJson(*value), row.result);
    } else {
        ASSERT_FALSE(value.ok()) << compactJson(*value);
        EXPECT_EQ(value.error(), row.result);
    }
}

// The rows walk through the choice of reader. White space before the text is skipped, Unicode
// spaces included. Text that then starts with upper-case GCF goes to the GCF side, so GCFX gets a
// GCF refusal while lower-case gcf gets a JSON one. Under an object target, a refused list is
// reported at its opening bracket, column 1, but a refused scalar at its last character: column 4
// for null and column 2 for 17.
TEST(RequestDecoding, ChoosesGcfOrJson) {
    const Case cases[] = {
        {"GCF after two spaces", "  GCF profile=generic\na=1\n", "{\"a\":1}", true},
        {"GCF after Unicode white space", "\u00a0\u3000\nGCF profile=generic\na=1\n", "{\"a\":1}", true},
        {"lower-case gcf is JSON", "gcf profile=generic\n", "expected value at line 1 column 1", false},
        {"incremental GCF", "GCF profile=generic delta=true\n", "Expected a complete generic GCF snapshot", false},
        {"GCF without a profile word", "GCF version=3\n", "Expected a complete generic GCF snapshot", false},
        {"first word not GCF", "GCFX profile=generic\n", "Expected a complete generic GCF snapshot", false},
        {"bound to a session", "GCF profile=generic session=4\n", "Expected a complete generic GCF snapshot", false},
        {"extra spaces and words", "GCF  profile=generic  origin=x\na=1\n", "{\"a\":1}", true},
        {"GCF reader message passes through", "GCF profile=generic\na=1\na=2\n", "duplicate_key: a", false},
        {"JSON after spaces", "  [1, 2]", "[1,2]", true},
        {"empty object then CR LF", "{}\r\n", "{}", true},
        {"empty object then a letter", "{} a", "trailing characters at line 1 column 4", false},
        {"repeated name keeps its place and takes the last value", "{\"a\":1,\"b\":2,\"a\":3}", "{\"a\":3,\"b\":2}",
         true},
        {"object target refuses an array", "[1]", "invalid type: sequence, expected a map at line 1 column 1", false,
         JsonTarget::Object},
        {"object target refuses null", "null", "invalid type: unit value, expected a map at line 1 column 4", false,
         JsonTarget::Object},
        {"object target refuses a string", "\"ab\"", "invalid type: string \"ab\", expected a map at line 1 column 4",
         false, JsonTarget::Object},
        {"object target refuses an integer", "17", "invalid type: integer `17`, expected a map at line 1 column 2", false,
         JsonTarget::Object},
        {"object target refuses a GCF list", "GCF profile=generic\n## [1]: 1\n",
         "invalid type: sequence, expected a map at line 1 column 1", false, JsonTarget::Object},
        {"object target takes an object", " {\"a\":[]}", "{\"a\":[]}", true, JsonTarget::Object},
        {"any target takes an array", "[1]", "[1]", true},
    };
    for (const auto& row : cases) check(row);
}

// The limit is applied twice: to the raw input, and for GCF again to the JSON it decodes to. A
// compact GCF table can pass the first test and fail the second.
TEST(RequestDecoding, AppliesTheLimitToBytesAndToDecodedGcf) {
    // Two brackets and 1022 spaces make exactly 1024 bytes, the default limit. The spaces count
    // although the decoded value is only [].
    const std::string atLimit = "[" + std::string(1022, ' ') + "]";
    // 45 bytes of GCF for 61 bytes of JSON.
    const std::string gcf = "GCF profile=generic\n## [4]{abcdefgh}\n1\n2\n3\n4\n";
    // Each object takes 14 bytes, so four of them with three commas and two brackets make 4 * 14 +
    // 3 + 2 = 61. A limit of 60 lets the 45 input bytes in and then refuses the result; 61 accepts
    // both.
    const char* decoded = "[{\"abcdefgh\":1},{\"abcdefgh\":2},{\"abcdefgh\":3},{\"abcdefgh\":4}]";
    const Case cases[] = {
        {"exactly the limit", atLimit, "[]", true},
        {"one byte over", atLimit + " ", "Structured input exceeds byte limit", false},
        {"GCF whose JSON is longer than the limit", gcf, "Decoded input exceeds byte limit", false,
         JsonTarget::AnyValue, 60},
        {"GCF whose JSON is exactly the limit", gcf, decoded, true, JsonTarget::AnyValue, 61},
    };
    for (const auto& row : cases) check(row);
}

// The index is where the bad sequence starts, and the length counts the bytes that were still
// valid as a beginning: E2 82 28 breaks at its third byte and reports 2. ED A0, C0 and F4 90
// report 1 because no valid sequence begins that way. Bytes that merely stop too early get the
// "incomplete" text instead. The row with a finished [1] before the cut shows that the UTF-8 check
// comes ahead of the complaint about trailing characters.
TEST(RequestDecoding, NamesTheFirstBadUtf8Sequence) {
    const Case cases[] = {
        {"lone continuation byte", "[\"\x81\"]", "invalid utf-8 sequence of 1 bytes from index 2", false},
        {"bad second byte", "\xe2\x28\xa1", "invalid utf-8 sequence of 1 bytes from index 0", false},
        {"bad third byte", "ab\xe2\x82\x28", "invalid utf-8 sequence of 2 bytes from index 2", false},
        {"bad fourth byte", "\xf0\x90\x80\x28", "invalid utf-8 sequence of 3 bytes from index 0", false},
        {"surrogate encoded in UTF-8", "\xed\xa0\x80", "invalid utf-8 sequence of 1 bytes from index 0", false},
        {"overlong", "\xc0\xaf", "invalid utf-8 sequence of 1 bytes from index 0", false},
        {"cut at the end", "[1]\xe2\x82", "incomplete utf-8 byte sequence from index 3", false},
        {"above U+10FFFF", "\xf4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0", false},
        {"valid four-byte text", "\"\xf0\x9d\x84\x9e\"", "\"\xf0\x9d\x84\x9e\"", true},
    };
    for (const auto& row : cases) check(row);
}

TEST(RequestDecoding, JsonReaderTextsCarryTheirPosition) {
    // Nesting may go 128 deep. The 129th opening bracket fails at once, at column 129, before any
    // closing bracket is read. The accepted text has no white space, so it is its own compact form
    // and doubles as the expected result.
    const std::string deep128 = std::string(128, '[') + std::string(128, ']');
    const std::string deep129 = std::string(129, '[') + std::string(129, ']');
    const Case cases[] = {
        {"empty", "", "EOF while parsing a value at line 1 column 0", false},
        {"only white space", " \n ", "EOF while parsing a value at line 2 column 1", false},
        {"trailing comma", "[1,]", "trailing comma at line 1 column 4", false},
        {"trailing comma in an object", "{\"a\":1,}", "trailing comma at line 1 column 8", false},
        {"missing colon", "{\"a\" 1}", "expected `:` at line 1 column 6", false},
        {"missing comma", "[1 2]", "expected `,` or `]` at line 1 column 4", false},
        {"missing comma in an object", "{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8", false},
        {"key not a string", "{1:2}", "key must be a string at line 1 column 2", false},
        {"bad escape", "\"\\x\"", "invalid escape at line 1 column 3", false},
        {"raw control character", "\"a\nb\"",
         "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0", false},
        {"leading zero", "[01]", "invalid number at line 1 column 3", false},
        {"number out of range", "1e400", "number out of range at line 1 column 5", false},
        {"unclosed list", "[1", "EOF while parsing a list at line 1 column 2", false},
        {"unclosed object", "{\"a\":1", "EOF while parsing an object at line 1 column 6", false},
        {"unclosed string", "\"abc", "EOF while parsing a string at line 1 column 4", false},
        {"bad word", "nul", "EOF while parsing a value at line 1 column 3", false},
        {"misspelt word", "trye", "expected ident at line 1 column 3", false},
        {"lone low surrogate", "\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7", false},
        {"128 levels", deep128, deep128.c_str(), true},
        {"129 levels", deep129, "recursion limit exceeded at line 1 column 129", false, JsonTarget::AnyValue, 4096},
        {"unsigned above the signed range", "18446744073709551615", "18446744073709551615", true},
        {"integer above every integer kind reads as a double", "18446744073709551616", "1.8446744073709552e+19", true},
        {"minus zero is a double", "-0", "-0.0", true},
        {"integral double stays a double", "1.0", "1.0", true},
    };
    // The number rows fix which kind a number gets. 18446744073709551615 is the highest unsigned
    // 64-bit value and stays exact; one more turns into a double and loses digits. Minus zero must
    // become a double, as an integer has no sign for zero. 1e400 is beyond the range of a double
    // and is refused.
    for (const auto& row : cases) check(row);
}

}  // namespace
