// The generic GCF writer's exact text, the reader taking it back, and the
// reader's refusals.
#include <gtest/gtest.h>

#include <string>

#include "gcf/gcf_reader.h"
#include "gcf/gcf_writer.h"
#include "structured/json_reader.h"
#include "structured/json_writer.h"
#include "structured/value_equality.h"

namespace {

using tagsmith::gcf::GcfReader;
using tagsmith::gcf::GcfWriter;
using tagsmith::structured::compactJson;
using tagsmith::structured::JsonReader;
using tagsmith::structured::sameValue;
using tagsmith::structured::Value;

// A case's expected text is this line plus its body, so the line break belongs here. An empty body
// stands for a document of the header alone, which is how {} is written.
const std::string kHeader = "GCF profile=generic\n";

// A text that does not parse is recorded as a failure and yields a default Value, so the calling
// test goes on and its later checks may fail as well.
Value json(const std::string& text) {
    auto value = JsonReader::read(text);
    EXPECT_TRUE(value.ok()) << text << ": " << (value.ok() ? "" : value.error());
    return value.ok() ? *value : Value();
}

struct WriteCase {
    const char* name;
    // The compiler resolves one layer of backslashes and the JSON reader the next, so a doubled
    // backslash followed by n arrives as a JSON escape and becomes a real line break in the value.
    const char* json;
    const char* body;       // the text after the header line
    // Null when the input itself is expected back. 100.0 needs an entry, since it is written as
    // =100 and that text reads as an integer; 1e16 does not, since its text 1e+16 keeps an
    // exponent and reads as a double again.
    const char* readsBack;  // when the value read back differs from the input
};

const WriteCase kWriteCases[] = {
    {"root integer", "5", "=5\n", nullptr},
    {"root null", "null", "=-\n", nullptr},
    {"root string", "\"hello world\"", "=hello world\n", nullptr},
    {"empty object", "{}", "", nullptr},
    {"empty nested object", "{\"a\":{}}", "## a\n", nullptr},
    {"nested object", "{\"a\":{\"b\":1,\"c\":{\"d\":true}}}", "## a\n  b=1\n  ## c\n    d=true\n", nullptr},
    {"strings that read as other things are quoted",
     "{\"a\":\"true\",\"b\":\"12\",\"c\":\"007\",\"d\":\" x\",\"e\":\"\",\"f\":\"-\",\"g\":\"^{x}\",\"h\":\"+1\"}",
     "a=\"true\"\nb=\"12\"\nc=\"007\"\nd=\" x\"\ne=\"\"\nf=\"-\"\ng=\"^{x}\"\nh=\"+1\"\n", nullptr},
    {"plain strings stay bare", "{\"a\":\"hello world\",\"b\":\"ID3v2.4\",\"c\":\"x=y\"}",
     "a=hello world\nb=ID3v2.4\nc=x=y\n", nullptr},
    {"line breaks, marks and odd spaces are quoted",
     "{\"a\":\"x\\ny\",\"b\":\"#c\",\"c\":\"@d\",\"d\":\".e\",\"e\":\"a\\u00a0b\",\"f\":\"a\\u2028b\",\"g\":\"tab\\t\\u001f\"}",
     "a=\"x\\ny\"\nb=\"#c\"\nc=\"@d\"\nd=\".e\"\ne=\"a\u00a0b\"\nf=\"a\u2028b\"\ng=\"tab\\t\\u001f\"\n", nullptr},
    {"a bracketed count and colon is quoted", "{\"a\":\"x[2]: y\",\"b\":\"x[2] y\"}", "a=\"x[2]: y\"\nb=x[2] y\n",
     nullptr},
    {"comma and bar are quoted everywhere", "{\"v\":\"a,b\",\"t\":[\"a,b\",\"c|d\",\"e\"]}",
     "v=\"a,b\"\nt[3]: \"a,b\",\"c|d\",e\n", nullptr},
    {"keys that are not identifiers are quoted", "{\"a b\":1,\"_x9\":2,\"9\":3}", "\"a b\"=1\n_x9=2\n\"9\"=3\n", nullptr},
    {"largest integer", "9223372036854775807", "=9223372036854775807\n", nullptr},
    {"smallest integer", "-9223372036854775808", "=-9223372036854775808\n", nullptr},
    {"integral double", "100.0", "=100\n", "100"},
    {"small double", "0.000001", "=0.000001\n", nullptr},
    {"tiny double", "1e-7", "=1e-7\n", nullptr},
    {"tiny double with digits", "1.5e-7", "=1.5e-7\n", nullptr},
    {"large double", "1e16", "=1e+16\n", nullptr},
    {"large double with digits", "1.2345678901234568e+20", "=1.2345678901234568e+20\n", nullptr},
    {"double with a fraction", "1234567890123.25", "=1234567890123.25\n", nullptr},
    {"negative zero", "-0.0", "=0\n", "0"},
    {"root empty array", "[]", "## [0]\n", nullptr},
    {"root scalar array", "[1,\"a\",null,2.5]", "## [4]: 1,a,-,2.5\n", nullptr},
    {"empty member array", "{\"a\":[]}", "## a [0]\n", nullptr},
    {"table with a constant column", "{\"r\":[{\"a\":1,\"b\":\"x\"},{\"a\":2,\"b\":\"x\"}]}", "## r [2]{a,b=x}\n1\n2\n",
     nullptr},
    {"the only column stays per row", "{\"r\":[{\"a\":1},{\"a\":1}]}", "## r [2]{a}\n1\n1\n", nullptr},
    {"all columns constant keeps the last per row", "{\"r\":[{\"a\":1,\"b\":2},{\"a\":1,\"b\":2}]}",
     "## r [2]{a=1,b}\n2\n2\n", nullptr},
    {"constant text quotes a brace", "{\"r\":[{\"a\":\"}\",\"b\":1},{\"a\":\"}\",\"b\":2}]}",
     "## r [2]{a=\"}\",b}\n1\n2\n", nullptr},
    {"one row has no constant columns", "{\"r\":[{\"a\":1,\"b\":\"x\"}]}", "## r [1]{a,b}\n1|x\n", nullptr},
    {"absent member and null", "{\"r\":[{\"a\":1,\"b\":null},{\"a\":2}]}", "## r [2]{a,b}\n1|-\n2|~\n", nullptr},
    {"rows list members in column order", "[{\"a\":1,\"b\":2},{\"b\":3,\"a\":4}]", "## [2]{a,b}\n1|2\n4|3\n",
     nullptr},
    {"row with an attached array", "{\"r\":[{\"a\":1,\"b\":[1,2]}]}", "## r [1]{a,b}\n@0 1|^\n.b [2]: 1,2\n",
     nullptr},
    {"attached object and list", "{\"r\":[{\"o\":{\"k\":1},\"l\":[[1],2]}]}",
     "## r [1]{o,l}\n@0 ^|^\n.o {}\n    k=1\n.l [2]\n    @0 [1]: 1\n    @1 =2\n", nullptr},
    {"inline object schema", "{\"r\":[{\"p\":{\"x\":1,\"y\":2,\"z\":3}},{\"p\":null},{\"p\":{\"x\":4,\"y\":5,\"z\":\"a|b\"}}]}",
     "## r [3]{p}\n@0 ^{x,y,z}\n1|2|3\n-\n@2 ^\n4|5|\"a|b\"\n", nullptr},
    {"two names are no inline schema", "{\"r\":[{\"p\":{\"x\":1,\"y\":2}},{\"p\":{\"x\":3,\"y\":4}}]}",
     "## r [2]{p}\n@0 ^\n.p {}\n    x=1\n    y=2\n@1 ^\n.p {}\n    x=3\n    y=4\n", nullptr},
    {"inline array schema", "{\"r\":[{\"n\":[{\"a\":1}]},{\"n\":[{\"a\":2},{\"a\":3}]}]}",
     "## r [2]{n}\n@0 ^\n.n [1]{a}\n    1\n@1 ^\n.n [2]\n    2\n    3\n", nullptr},
    {"keyed map", "{\"m\":{\"x\":{\"v\":1},\"y\":{\"v\":2}}}", "## m [2:]{key,v}\nx|1\ny|2\n", nullptr},
    {"keyed map renames its key column", "{\"m\":{\"x\":{\"key\":1},\"y\":{\"_key\":2}}}",
     "## m [2:]{__key,key,_key}\nx|1|~\ny|~|2\n", nullptr},
    {"keyed map quotes numeric member names", "{\"1\":{\"v\":1},\"2\":{\"v\":2}}", "## [2:]{key,v}\n\"1\"|1\n\"2\"|2\n",
     nullptr},
    {"names with > only are no keyed map", "{\"m\":{\"x\":{\"a>b\":1},\"y\":{\"a>b\":2}}}",
     "## m\n  ## x\n    \"a>b\"=1\n  ## y\n    \"a>b\"=2\n", nullptr},
    {"list of mixed elements", "{\"l\":[{\"a\":1},2,[],[3,4],[[5]],{}]}",
     "## l [6]\n@0 {}\n  a=1\n@1 =2\n@2 [0]\n@3 [2]: 3,4\n@4 [1]\n  @0 [1]: 5\n@5 {}\n", nullptr},
    {"list item table has no constants", "[[{\"a\":1},{\"a\":1}],1]", "## [2]\n@0 [2]{a}\n  1\n  1\n@1 =1\n", nullptr},
    {"table of empty objects is a list", "[{},{}]", "## [2]\n@0 {}\n@1 {}\n", nullptr},
};

// Each case is checked in both directions: the writer must give exactly this text, and the reader
// must turn that text back into an equal value. A change to the writer's spelling needs a matching
// change in the table, even if the reader accepts the new form.
TEST(GcfWriter, WritesExactText) {
    for (const auto& row : kWriteCases) {
        SCOPED_TRACE(row.name);
        Value value = json(row.json);
        auto text = GcfWriter::write(value);
        ASSERT_TRUE(text.ok()) << text.error();
        // Not fatal, so a differing text is still passed to the reader and the log shows whether
        // it at least keeps the value.
        EXPECT_EQ(*text, kHeader + row.body);
        auto back = GcfReader::read(*text);
        ASSERT_TRUE(back.ok()) << back.error();
        Value expected = row.readsBack ? json(row.readsBack) : value;
        // Member order does not count here: the rows {a:1,b:2} and {b:3,a:4} are written as 1|2
        // and 4|3, so the second reads back with a before b and must still equal the input.
        EXPECT_TRUE(sameValue(*back, expected)) << compactJson(*back);
    }
}

// One integer out of range refuses the whole document, even though a=1 could be written. Both list
// elements are above the int64 maximum, the second by just one, and the error names the first one
// met.
TEST(GcfWriter, RefusesIntegersOutsideTheSignedRange) {
    auto text = GcfWriter::write(json("{\"a\":1,\"b\":[18446744073709551615,9223372036854775808]}"));
    ASSERT_FALSE(text.ok());
    // The digits must be exact: 18446744073709551615 is 2^64 - 1, which a double cannot hold, so
    // the number has to stay an integer from the JSON reader to this message.
    EXPECT_EQ(text.error(),
              "out_of_range: integer 18446744073709551615 is outside the canonical int64 domain "
              "[-9223372036854775808, 9223372036854775807]; model larger values as strings (SPEC 2.3.2)");
}

// The reader takes more than the writer gives, such as CR LF line ends, comments and a= for the
// empty string. The escape case joins a surrogate pair: d834 and dd1e give 0x10000 + 0x34 * 0x400
// + 0x11e, which is U+1D11E.
TEST(GcfReader, ReadsFormsTheWriterNeverWrites) {
    struct Case {
        const char* name;
        // The whole document, because several cases vary the header line itself: without a line
        // break, with CR LF, or with doubled spaces and an extra field.
        const char* text;
        const char* json;
    } cases[] = {
        {"only the header", "GCF profile=generic", "{}"},
        {"CR LF line ends and trailing breaks", "GCF profile=generic\r\na=1\r\nb=x\r\n\r\n", "{\"a\":1,\"b\":\"x\"}"},
        {"comments and empty lines", "GCF profile=generic\n# note\n\na=1\n  # indented note\n", "{\"a\":1}"},
        {"extra header fields", "GCF  profile=generic  origin=x\na=1", "{\"a\":1}"},
        {"empty scalar is the empty string", "GCF profile=generic\na=\n", "{\"a\":\"\"}"},
        {"bare text keeps its spaces", "GCF profile=generic\na=x  y\n", "{\"a\":\"x  y\"}"},
        {"escapes", "GCF profile=generic\na=\"\\/\\u00e9\\ud834\\udd1e\"\n", "{\"a\":\"/\u00e9\U0001D11E\"}"},
        {"quoted key with list", "GCF profile=generic\n\"a b\"[2]: 1,2\n", "{\"a b\":[1,2]}"},
        {"root list", "GCF profile=generic\n## [2]\n@0 =1\n@1 {}\n  a=2\n", "[1,{\"a\":2}]"},
        {"double forms", "GCF profile=generic\na=1E2\nb=-0.5\n", "{\"a\":100.0,\"b\":-0.5}"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto value = GcfReader::read(row.text);
        ASSERT_TRUE(value.ok()) << value.error();
        EXPECT_TRUE(sameValue(*value, json(row.json))) << compactJson(*value);
    }
}

// Messages are compared whole, so rewording one in the reader means changing it here. Some cases
// also fix which check comes first: {a=1,b=2} with no rows reports no_bare_column and not a count
// mismatch, because the header is judged before the rows are counted. Attachments must follow
// column order: after ^|^ for a and b, a .b line is answered with missing_attachment: a.
TEST(GcfReader, RefusesMalformedText) {
    struct Case {
        const char* name;
        // The mark lets a case replace the header: an entry of the mark and two line breaks is
        // reported as empty input, so blank lines do not count as a first line.
        std::string body;  // after "GCF profile=generic\n" unless it starts with "!"
        // For example, t[3]: 1,2 declares three values and holds two, which gives "declared 3, got
        // 2". The duplicate key is tried after two members and again after seventeen, so a lookup
        // that depends on the object's size is covered at both ends.
        const char* error;
    } cases[] = {
        {"empty input", "!\n\n", "missing_header: empty input"},
        {"no GCF header", "!GCX profile=generic\n", "missing_header: first line does not begin with GCF"},
        {"header field without =", "!GCF profile\n", "malformed_header_field: profile"},
        {"repeated header field", "!GCF a=1 a=2 profile=generic\n", "duplicate_header_field: a"},
        {"no profile", "!GCF a=1\n", "missing_profile"},
        {"unknown profile", "!GCF profile=graphic\n", "unknown_profile: graphic"},
        {"tab indentation", "## a\n\tb=1\n", "tab_indentation: tabs in leading whitespace"},
        {"two root scalars", "=1\n=2\n", "trailing_characters: extra lines after root scalar"},
        {"root rows beyond the count", "## [1]{a}\n1\n2\n", "count_mismatch: declared count is fewer than the rows present"},
        {"indent too deep", "a=1\n    b=2\n", "invalid_indent: indentation increases by more than one level"},
        {"unknown line", "a=1\njunk\n", "invalid_line: unexpected content in object body: junk"},
        {"duplicate key", "a=1\nb=2\na=3\n", "duplicate_key: a"},
        {"duplicate key in a wide object",
         "k0=0\nk1=0\nk2=0\nk3=0\nk4=0\nk5=0\nk6=0\nk7=0\nk8=0\nk9=0\nk10=0\nk11=0\nk12=0\nk13=0\nk14=0\nk15=0\nk16=0\nk3=1\n",
         "duplicate_key: k3"},
        {"absent marker as a value", "a=~\n", "invalid_missing: ~ in non-tabular context"},
        {"attachment marker as a value", "a=^\n", "invalid_attachment_marker: ^ in non-tabular context"},
        {"unterminated quote", "a=\"x\n", "unterminated_quote"},
        {"text after a quote", "a=\"x\"y\n", "trailing_characters: after closing quote"},
        {"unknown escape", "a=\"\\q\"\n", "invalid_escape: unknown \\q"},
        {"short unicode escape", "a=\"\\u12\"\n", "invalid_escape: incomplete unicode"},
        {"raw control in quotes", "a=\"x\x01\"\n", "invalid_escape: unescaped control U+0001"},
        {"isolated high surrogate", "a=\"\\ud800\"\n", "invalid_surrogate: isolated high surrogate"},
        {"isolated low surrogate", "a=\"\\udc00\"\n", "invalid_surrogate: isolated low surrogate"},
        {"high then no low", "a=\"\\ud800\\u0041\"\n", "invalid_surrogate: expected low surrogate"},
        {"integer out of range", "a=9223372036854775808\n",
         "out_of_range: integer 9223372036854775808 is outside the canonical int64 domain [-9223372036854775808, "
         "9223372036854775807]; model larger values as strings (SPEC 2.3.2)"},
        {"fewer rows than declared", "## r [2]{a}\n1\n", "count_mismatch: declared 2, got 1"},
        {"fewer items than declared", "## o\n  ## l [2]\n  @0 =1\nb=2\n", "count_mismatch: declared 2, got 1"},
        {"more items than declared", "## l [1]\n@0 =1\n@1 =2\n", "count_mismatch: declared 1, got 2"},
        {"scalar list count", "t[3]: 1,2\n", "count_mismatch: declared 3, got 2"},
        {"row width", "## r [1]{a,b}\n1\n", "row_width_mismatch: expected 2 fields, got 1"},
        {"item out of sequence", "## l [2]\n@0 =1\n@2 =2\n", "invalid_item_id: expected @1, got @2"},
        {"every column constant", "## r [1]{a=1,b=2}\n", "no_bare_column: every field is constant; a row must carry at "
                                                          "least one per-record column"},
        {"empty constant", "## r [1]{a=,b}\n1\n",
         "invalid_const_value: empty constant value (the empty string is always quoted)"},
        {"absent constant", "## r [1]{a=~,b}\n1\n", "invalid_const_value: absent marker ~ is not valid in a field declaration"},
        {"empty field entry", "## r [1]{a,,b}\n1|2\n", "malformed_header_field: empty field entry"},
        {"duplicate field", "## r [1]{a,a}\n1|2\n", "duplicate_field_name: a"},
        {"content after declarations", "## r [1]{a}x\n1\n", "malformed_header_field: unexpected content after field declaration: x"},
        {"keyed map with one field", "## m [1:]{key}\nx\n", "keyed_map: header must declare at least two fields"},
        {"keyed map of zero", "## m [0:]{key,v}\n",
         "keyed_map: zero count [0:] is invalid (an empty object uses Section 7.7)"},
        {"keyed map without key", "## m [1:]{key,v}\n~|1\n", "keyed_map: row missing key column key"},
        {"keyed map duplicate key", "## m [2:]{key,v}\nx|1\nx|2\n", "keyed_map: duplicate member key x"},
        {"count not a number", "## r [x]{a}\n", "count_mismatch: invalid count value 'x'"},
        {"count without ]", "## r [2{a}\n", "invalid_count: missing ]"},
        {"missing attachment", "## r [1]{a}\n@0 ^\n", "missing_attachment: a"},
        {"wrong attachment", "## r [1]{a,b}\n@0 ^|^\n.b [0]\n.a [0]\n", "missing_attachment: a"},
        {"orphan attachment", "## r [2]{a}\n@0 ^\n.a [0]\n.a [0]\n1\n", "orphan_attachment: a"},
        {"short form without schema", "## r [1]{a}\n@0 ^\n.a [1]\n    1\n", "missing inline schema for field: a"},
        {"inline width", "## r [1]{p}\n@0 ^{x,y,z}\n1|2\n", "inline_width_mismatch: p expected 3, got 2"},
        {"repeated inline schema name", "## r [1]{p}\n@0 ^{z,y,z}\n1|2|3\n", "duplicate_field_name: z"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        std::string text = row.body[0] == '!' ? row.body.substr(1) : kHeader + row.body;
        auto value = GcfReader::read(text);
        // The message after << is evaluated only when the check fails, which is exactly when there
        // is a value to dereference.
        ASSERT_FALSE(value.ok()) << compactJson(*value);
        EXPECT_EQ(value.error(), row.error);
    }
}

// Rows repeat column names and constants: a short text must not stand for
// more than the longest JSON any caller takes, and a value within that must
// still read.
TEST(GcfReader, BoundsWhatRowsRepeat) {
    // 1000 rows repeat these 65536 bytes to 65,536,000 and 1025 rows to 67,174,400, so the two
    // column name cases bracket the limit while the text of either stays below 70,000 bytes.
    const std::string longName(65536, 'k');
    auto rows = [](size_t count, const std::string& row) {
        std::string text;
        for (size_t i = 0; i < count; ++i) text += row;
        return text;
    };
    // The count includes row 0, which the case writes itself together with the schema, so the loop
    // starts at 1: a count of 1025 gives @1 to @1024. The bare ^ uses the names from row 0 again,
    // so the long name is repeated in the value but not in the text.
    auto inlineRows = [](size_t count) {
        std::string text;
        for (size_t i = 1; i < count; ++i) text += "@" + std::to_string(i) + " ^\n1|2|3\n";
        return text;
    };
    struct Case {
        const char* name;
        std::string text;
        bool fits;
    } cases[] = {
        {"long column name within the limit", kHeader + "## r [1000]{" + longName + "}\n" + rows(1000, "1\n"), true},
        {"long column name past the limit", kHeader + "## r [1025]{" + longName + "}\n" + rows(1025, "1\n"), false},
        {"long constant past the limit",
         kHeader + "## r [1025]{a=" + longName + ",b}\n" + rows(1025, "1\n"), false},
        {"long inline schema name past the limit",
         kHeader + "## r [1025]{p}\n@0 ^{" + longName + ",y,z}\n1|2|3\n" + inlineRows(1025), false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto value = GcfReader::read(row.text);
        if (row.fits) {
            ASSERT_TRUE(value.ok()) << value.error();
            // Fixed to the one case that fits; another such case needs 1000 rows under r as well,
            // or a count of its own.
            EXPECT_EQ(value->at("r").size(), 1000u);
        } else {
            ASSERT_FALSE(value.ok());
            EXPECT_EQ(value.error(), "Decoded input exceeds byte limit");
        }
    }
}

// Nesting is capped like the JSON reader's, so deep text cannot exhaust the stack.
TEST(GcfReader, CapsNestingDepth) {
    // Each level sits two spaces deeper than its parent: nested(2) gives ## a and then an indented
    // ## a, which is {"a":{"a":{}}}. The root object adds one level to the argument.
    auto nested = [](int levels) {
        std::string text = kHeader;
        for (int i = 0; i < levels; ++i) text += std::string(static_cast<size_t>(i) * 2, ' ') + "## a\n";
        return text;
    };
    EXPECT_TRUE(GcfReader::read(nested(127)).ok());  // 127 objects inside the root: 128 levels
    // One level more than the line above, 129 with the root, so the pair pins the cap exactly.
    auto deep = GcfReader::read(nested(128));
    ASSERT_FALSE(deep.ok());
    EXPECT_EQ(deep.error(), "nesting_limit: arrays and objects nest more than 128 levels");

    // Lists of lists deeper than any stack would allow.
    std::string lists = kHeader + "## [1]\n";
    // The first item stands at the indent of its list's header, hence i * 2 from zero. Each line
    // opens a list of one whose only item is the next line, and the last list has none.
    for (size_t i = 0; i < 1000; ++i) lists += std::string(i * 2, ' ') + "@0 [1]\n";
    auto listsRead = GcfReader::read(lists);
    ASSERT_FALSE(listsRead.ok());
    // The cap has to act on the way down: a count error about the innermost list, which lacks its
    // item, would mean that the thousand levels had been entered first.
    EXPECT_EQ(listsRead.error(), "nesting_limit: arrays and objects nest more than 128 levels");
}

}  // namespace
