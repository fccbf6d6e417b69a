// The reader's forms that the writer never produces: grouped sections,
// deferred counts with their summary line, and the graph profile.
#include <gtest/gtest.h>

#include <string>

#include "gcf/gcf_reader.h"
#include "structured/json_reader.h"
#include "structured/json_writer.h"
#include "zarn/tagsmith_structured.h"

namespace {

using tagsmith::gcf::GcfReader;
using tagsmith::structured::compactJson;
using tagsmith::structured::JsonReader;

const std::string kHeader = "GCF profile=generic\n";

// Compact JSON keeps member order, so comparing texts also checks that rows
// list their members in column order.
std::string jsonText(const std::string& text) {
    // The expected JSON is read and written again, so both sides of a comparison use one spelling
    // of spaces, escapes and numbers.
    auto value = JsonReader::read(text);
    EXPECT_TRUE(value.ok()) << text;
    // An empty string equals no compact JSON, so a case whose JSON does not parse also fails its
    // comparison.
    return value.ok() ? compactJson(*value) : std::string();
}

// A group subheader such as =ABBA [2] gives one value and the number of rows it covers. The value
// fills the @ column at that column's place in the header, so the rows carry only the other cells:
// Waterloo|1974 becomes artist, title, year. The group counts add up to the section's, here 2 + 1
// = 3. Row numbers run on across groups: with one row in x and two in y, @2 is the second row of
// y.
TEST(GcfGroupedDeferred, ReadsTheForms) {
    // A count written [?] is supplied by the closing ##! line, in the order the section headers
    // appear and not the order the sections end: ##! 2,3 gives 2 to the outer list and 3 to the
    // list inside its first item.
    struct Case {
        const char* name;
        std::string text;  // after the generic header unless it starts with "!"
        // Without a count, a table takes each line of its own level as a row up to a section
        // header, so b=2 becomes the cell text "b=2". With groups, the group's count is used up
        // first, and n=5 is then a member again.
        const char* json;
    } cases[] = {
        {"groups fill their column in each row",
         "## songs [3]{@artist,title,year}\n=ABBA [2]\nWaterloo|1974\nSOS|1975\n=Queen [1]\nBohemian Rhapsody|1975\nn=1\n",
         "{\"songs\":[{\"artist\":\"ABBA\",\"title\":\"Waterloo\",\"year\":1974},"
         "{\"artist\":\"ABBA\",\"title\":\"SOS\",\"year\":1975},"
         "{\"artist\":\"Queen\",\"title\":\"Bohemian Rhapsody\",\"year\":1975}],\"n\":1}"},
        {"group values are scalars, a count-like one quoted", "## r [3]{a,@g}\n=1 [1]\nx\n=\"a [b]\" [1]\ny\n=- [1]\nz\n",
         "{\"r\":[{\"a\":\"x\",\"g\":1},{\"a\":\"y\",\"g\":\"a [b]\"},{\"a\":\"z\",\"g\":null}]}"},
        {"constants, absent cells and row numbers across groups",
         "## r [3]{@g,k=c,v,w}\n=x [1]\n1|~\n=y [2]\n2|3\n@2 ^|-\n.v [2]: 1,2\n",
         "{\"r\":[{\"g\":\"x\",\"k\":\"c\",\"v\":1},{\"g\":\"y\",\"k\":\"c\",\"v\":2,\"w\":3},"
         "{\"g\":\"y\",\"k\":\"c\",\"v\":[1,2],\"w\":null}]}"},
        {"grouped keyed map", "## m [2:]{key,@g,v}\n=1 [2]\na|x\nb|y\n",
         "{\"m\":{\"a\":{\"g\":1,\"v\":\"x\"},\"b\":{\"g\":1,\"v\":\"y\"}}}"},
        {"grouped table in a list item", "## [1]\n@0 [2]{@g,v}\n  =a [2]\n  1\n  2\n",
         "[[{\"g\":\"a\",\"v\":1},{\"g\":\"a\",\"v\":2}]]"},
        {"grouped section of no rows", "## r [0]{@g,v}\nn=1\n", "{\"r\":[],\"n\":1}"},
        {"deferred root list", "## [?]\n@0 =1\n@1 {}\n  a=2\n##! 2\n", "[1,{\"a\":2}]"},
        {"deferred root table", "## [?]{a,b=k}\n1\n2\n3\n##! 3\n",
         "[{\"a\":1,\"b\":\"k\"},{\"a\":2,\"b\":\"k\"},{\"a\":3,\"b\":\"k\"}]"},
        {"a deferred table ends at a section header", "## r [?]{a,b}\n1|2\n3|4\n## s [?:]{key,v}\nx|1\n##! 2,1\n",
         "{\"r\":[{\"a\":1,\"b\":2},{\"a\":3,\"b\":4}],\"s\":{\"x\":{\"v\":1}}}"},
        {"a deferred table ends with its block", "## o\n  ## r [?]{a}\n  1\nn=2\n##! 1\n",
         "{\"o\":{\"r\":[{\"a\":1}]},\"n\":2}"},
        {"a deferred table takes any line of its level but a section", "## r [?]{a}\n1\nb=2\n##! 2\n",
         "{\"r\":[{\"a\":1},{\"a\":\"b=2\"}]}"},
        {"a deferred list ends at a member", "## l [?]\n@0 =1\nn=2\n##! 1\n", "{\"l\":[1],\"n\":2}"},
        {"a deferred grouped table ends at a member", "## r [?]{@g,v}\n=a [1]\n1\n=b [2]\n2\n3\nn=5\n##! 3\n",
         "{\"r\":[{\"g\":\"a\",\"v\":1},{\"g\":\"b\",\"v\":2},{\"g\":\"b\",\"v\":3}],\"n\":5}"},
        {"summary entries follow header order", "## l [?]\n@0 [?]\n  @0 =1\n  @1 =2\n  @2 =3\n@1 =4\n##! 2,3\n",
         "{\"l\":[[1,2,3],4]}"},
        {"deferred sections in attachments", "## r [1]{a}\n@0 ^\n.a [?]{x}\n    1\n    2\n##! 2\n",
         "{\"r\":[{\"a\":[{\"x\":1},{\"x\":2}]}]}"},
        {"deferred empty list", "## l [?]\n##! 0\n", "{\"l\":[]}"},
        {"an empty summary and no deferred section", "a=1\n##! \n", "{\"a\":1}"},
        {"graph profile", "!GCF profile=graph\n## nodes [2]{id,@kind}\n=song [2]\n1\n2\n",
         "{\"nodes\":[{\"id\":1,\"kind\":\"song\"},{\"id\":2,\"kind\":\"song\"}]}"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        std::string text = row.text[0] == '!' ? row.text.substr(1) : kHeader + row.text;
        auto value = GcfReader::read(text);
        ASSERT_TRUE(value.ok()) << value.error();
        // Compares texts and not values, because member order matters here: {a,@g} has to give a
        // before g although g is known first.
        EXPECT_EQ(compactJson(*value), jsonText(row.json));
    }
}

TEST(GcfGroupedDeferred, RefusesMalformedForms) {
    struct Case {
        const char* name;
        // Placed under the generic header in each case; the ! mark of the test above has no
        // meaning here.
        const char* body;
        // Deferred sections are numbered from 0 in header order. In the case with ##! 2,2 the
        // outer list has its two items but the inner one has only one, so section 1 is named.
        // Group values are compared after unquoting but shown as written: x and "x" are the same
        // group, reported as "x".
        const char* error;
    } cases[] = {
        {"a row where a subheader must stand", "## r [2]{@g,v}\n1\n", "invalid_group_header: 1"},
        {"a group with more rows than it declares", "## r [3]{@g,v}\n=a [1]\n1\n2\n=b [1]\n3\n",
         "invalid_group_header: 2"},
        {"subheader without a count", "## r [1]{@g,v}\n=a\n1\n", "invalid_group_header: =a"},
        {"subheader with a keyed count", "## r [1]{@g,v}\n=a [1:]\n1\n", "invalid_group_header: =a [1:]"},
        {"subheader count not a number", "## r [1]{@g,v}\n=a [x]\n1\n", "count_mismatch: invalid count value 'x'"},
        {"two group columns", "## r [1]{@a,@b,c}\n=x [1]\n1\n", "invalid_group_header: a section has one group column"},
        {"a constant group column", "## r [1]{@a=1,b}\n=x [1]\n1\n",
         "invalid_group_header: a group column takes no constant"},
        {"a deferred group count", "## r [?]{@g,v}\n=a [?]\n1\n##! 1\n",
         "invalid_group_header: a group count cannot be deferred"},
        {"an empty group name", "## r [1]{@,v}\n=a [1]\n1\n", "malformed_header_field: empty field name"},
        {"a group column and nothing per row", "## r [1]{@g}\n=a [1]\n\n",
         "no_bare_column: every field is constant; a row must carry at least one per-record column"},
        {"a group of no rows", "## r [1]{@g,v}\n=a [0]\n=b [1]\n1\n", "invalid_count: a group names at least one record"},
        {"a group value twice", "## r [2]{@g,v}\n=x [1]\n1\n=x [1]\n2\n", "duplicate_group: x"},
        {"a group value twice, once quoted", "## r [2]{@g,v}\n=x [1]\n1\n=\"x\" [1]\n2\n", "duplicate_group: \"x\""},
        {"an absent marker as a group", "## r [1]{@g,v}\n=~ [1]\n1\n", "invalid_missing: ~ in non-tabular context"},
        {"a group cut short by the next", "## r [3]{@g,v}\n=a [2]\n1\n=b [1]\n2\n",
         "count_mismatch: group a declared 2 rows, found fewer"},
        {"a group cut short by the end", "## r [?]{@g,v}\n=a [2]\n1\n##! 1\n",
         "count_mismatch: group a declared 2 rows, found fewer"},
        {"groups claim more rows than the section", "## r [2]{@g,v}\n=a [3]\n1\n2\n3\n", "count_mismatch: declared 2, got 3"},
        {"groups give fewer rows than the section", "## r [3]{@g,v}\n=a [1]\n1\n", "count_mismatch: declared 3, got 1"},
        {"a group row indented too deep", "## r [1]{@g,v}\n=a [1]\n  1\n",
         "invalid_indent: indentation increases by more than one level"},
        {"summary count differs", "## l [?]\n@0 [?]\n  @0 =1\n@1 =2\n##! 2,2\n",
         "count_mismatch: section 1 declared 2 in summary, actual 1"},
        {"deferred section without summary", "## l [?]\n@0 =1\n",
         "count_mismatch: summary has 0 count entries but 1 deferred sections"},
        {"summary entry without section", "## l [?]\n@0 =1\n##! 1,4\n",
         "count_mismatch: summary has 2 count entries but 1 deferred sections"},
        {"summary entry not a number", "## l [?]\n@0 =1\n##! 1,x\n", "count_mismatch: invalid count value 'x'"},
        {"summary with a trailing comma", "## l [?]\n@0 =1\n##! 1,\n", "count_mismatch: invalid count value ''"},
        {"summary that is not the last line", "##! 1\n## l [?]\n@0 =1\n",
         "invalid_line: unexpected content in object body: ##! 1"},
        {"deferred scalar list", "t[?]: 1,2\n##! 2\n", "invalid_count: [?]"},
        {"deferred root scalar list", "## [?]: 1,2\n##! 2\n", "invalid_count: [?]"},
        {"deferred keyed map of nothing", "## m [?:]{key,v}\n##! 0\n",
         "keyed_map: zero count [0:] is invalid (an empty object uses Section 7.7)"},
        {"deferred list item out of sequence", "## l [?]\n@0 =1\n@2 =2\n##! 2\n", "invalid_item_id: expected @1, got @2"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto value = GcfReader::read(kHeader + row.body);
        ASSERT_FALSE(value.ok()) << compactJson(*value);
        EXPECT_EQ(value.error(), row.error);
    }
}

// The new forms add no nesting of their own, and deferred lists nest under
// the same cap as counted ones.
TEST(GcfGroupedDeferred, StaysWithinTheLimits) {
    std::string lists = kHeader + "## [?]\n";
    // Each line opens a list inside the one before. No ##! line follows, so the nesting error also
    // shows that the cap acts before a missing summary is reported.
    for (size_t i = 0; i < 1000; ++i) lists += std::string(i * 2, ' ') + "@0 [?]\n";
    auto deep = GcfReader::read(lists);
    ASSERT_FALSE(deep.ok());
    EXPECT_EQ(deep.error(), "nesting_limit: arrays and objects nest more than 128 levels");

    // A group declaring more rows than memory could hold fails on the rows
    // present, not by reserving room.
    auto huge = GcfReader::read(kHeader + "## r [?]{@g,v}\n=a [18446744073709551615]\n1\n##! 1\n");
    ASSERT_FALSE(huge.ok());
    // The declared count is 2^64 - 1, so a 64-bit sum on it would wrap to a small number. The
    // group finds one row and must still report the count digit for digit.
    EXPECT_EQ(huge.error(), "count_mismatch: group a declared 18446744073709551615 rows, found fewer");

    // A group value is repeated in each of its rows like a constant, and
    // bounded the same way.
    std::string repeated = kHeader + "## r [1025]{@g,v}\n=" + std::string(65536, 'x') + " [1025]\n";
    // 1025 rows times 65536 bytes is 67,174,400 bytes of group values, although the text holds the
    // value once and stays below 70,000 bytes. The loop has to match both [1025] counts, or a
    // count error could be the answer instead.
    for (int i = 0; i < 1025; ++i) repeated += "1\n";
    auto wide = GcfReader::read(repeated);
    ASSERT_FALSE(wide.ok());
    EXPECT_EQ(wide.error(), "Decoded input exceeds byte limit");
}

// Requests in the new forms pass the conversion entry like any GCF.
TEST(GcfGroupedDeferred, ConvertsThroughTheEntry) {
    // The call below names only the format to produce, so that the input is GCF has to be seen
    // from this text.
    const std::string text = kHeader + "## r [?]{@g,v}\n=a [2]\n1\n2\n##! 2\n";
    std::string out;
    // Captures nothing, so it can convert to a plain function pointer, and reaches the string
    // through the context argument instead. The assign copies the bytes and replaces earlier
    // content, so the string holds what the last call delivered.
    auto keep = [](const uint8_t* bytes, size_t length, void* context) {
        static_cast<std::string*>(context)->assign(reinterpret_cast<const char*>(bytes), length);
    };
    ASSERT_TRUE(tagsmith_structured_convert(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                            TAGSMITH_FORMAT_JSON, keep, &out));
    EXPECT_EQ(out, "{\"r\":[{\"g\":\"a\",\"v\":1},{\"g\":\"a\",\"v\":2}]}");
}

}  // namespace
