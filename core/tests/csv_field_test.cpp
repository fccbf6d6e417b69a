/*
 * Pins down, byte for byte, two ways of writing a CSV field and the ASCII lowercasing helper. The
 * general encoding cleans the text, guards against formulas and adds quotes only where needed; the
 * ad encoding always quotes, keeps the raw bytes and looks only at the first one for its guard.
 * The cases sit in tables, and the string functions are checked next to the raw entries, which
 * take a pointer, a length and an output buffer.
 */
#include "text/csv_field.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "text/ascii_case.h"
#include "zarn/text.h"

namespace zarn::core {
namespace {

// All bits set, a value no real field size reaches. Passed as a length or capacity it is -1 when
// read as signed, which is why it also serves as a bad input below.
constexpr uint64_t kRefused = ~uint64_t{0};

TEST(CsvField, GeneralEncoding) {
    struct Case {
        const char* name;
        std::string input, expected;
    };
    // The steps run in a fixed order: clean, guard, quote. A tab before "=1+1" first becomes a
    // space, then the apostrophe goes in front, and no quotes follow as there is no comma or quote
    // in it. In "=A1,B1" the apostrophe ends up inside the quotes.
    const Case cases[] = {
        {"plain", "abc", "abc"},
        {"comma", "a,b", "\"a,b\""},
        {"double quote", "a\"b", "\"a\"\"b\""},
        {"only quotes", "\"\"", "\"\"\"\"\"\""},
        {"formula", "=SUM(A1)", "'=SUM(A1)"},
        {"formula after spaces", "  -5", "'  -5"},
        {"formula with comma", "=A1,B1", "\"'=A1,B1\""},
        {"empty", "", ""},
        {"semicolon and spaces stay unquoted", " a;b ", " a;b "},
        {"line feed becomes a space", "a\nb", "a b"},
        {"carriage return becomes a space", "a\rb", "a b"},
        {"tab before a formula becomes a space and is guarded", "\t=1+1", "' =1+1"},
        {"line separator", "a\xE2\x80\xA8=b", "a =b"},
        {"broken UTF-8 repaired", "a\xFF", "a "},
        {"accented text untouched", "Caf\xC3\xA9", "Caf\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encodeCsvField(c.input), c.expected);
    }
    // Three bytes, plus one for the doubled quote and two for the enclosing quotes, make 6.
    EXPECT_EQ(zarn_lib_csv_quoted_size("a\"b", 3), 6u);
    EXPECT_EQ(cleanCsvText("a\tb\n"), "a b ");
}

// Every leading byte a spreadsheet runs as a formula is defused, in both
// encodings; near misses are left alone.
TEST(CsvField, FormulaGuardCoversEveryStart) {
    struct Case {
        std::string input;
        // Whether each encoding must add the apostrophe. They differ for " +1", where only the
        // general one looks past spaces, and for a tab before "x", where only the ad one reacts to
        // the tab itself.
        bool general, ad;
    };
    const Case cases[] = {
        {"+1", true, true},       {"-1", true, true},   {"=1", true, true},      {"@SUM(A1)", true, true},
        {"   =1", true, false},   {" +1", true, false}, {"\t=1", true, true},     {"\r=1", true, true},
        {"\tx", false, true},      {"\rx", false, true}, {"a=1", false, false},   {"'=1", false, false},
        {"", false, false},       {"   ", false, false}, {"1-2", false, false},  {"\xEF\xBC\x9D" "1", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.input + "'");
        // The general encoding cleans first, so a leading tab or CR is a space by then.
        EXPECT_EQ(encodeCsvField(c.input), (c.general ? "'" : "") + cleanCsvText(c.input));
        EXPECT_EQ(encodeAdCsvField(c.input), std::string("\"") + (c.ad ? "'" : "") + c.input + "\"");
    }
    // The raw guard on its own skips spaces only.
    EXPECT_EQ(zarn_lib_csv_formula_guard("\t=1", 3), 0);
    EXPECT_EQ(zarn_lib_csv_formula_guard("  @", 3), 1);
    // The answer has three values: 1 for guard, 0 for none and 2 for a null text with a length.
    // Null with length 0 counts as empty text.
    EXPECT_EQ(zarn_lib_csv_formula_guard(nullptr, 1), 2);
    EXPECT_EQ(zarn_lib_csv_formula_guard(nullptr, 0), 0);
    EXPECT_EQ(guardCsvFormula(" =x"), "' =x");
}

TEST(CsvField, AdDeliveryEncoding) {
    struct Case {
        const char* name;
        std::string input, expected;
    };
    const Case cases[] = {
        {"empty", "", "\"\""},
        {"minus", "-5", "\"'-5\""},
        {"space then minus", " -5", "\" -5\""},
        {"tab", "\tx", "\"'\tx\""},
        {"quote doubled", "say \"hi\"", "\"say \"\"hi\"\"\""},
        {"formula and quote", "=\"", "\"'=\"\"\""},
        {"newline kept inside quotes", "a\nb", "\"a\nb\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encodeAdCsvField(c.input), c.expected);
        // A null buffer with capacity 0 only asks for the size, so a caller can measure first and
        // allocate afterwards.
        EXPECT_EQ(zarn_lib_csv_encode_ad_field(c.input.data(), c.input.size(), nullptr, 0), c.expected.size());
    }
}

TEST(CsvField, EntriesRefuseBadBuffers) {
    char out[16];
    // Serves as both input and output in the overlap rows. It is smaller than the capacities
    // claimed there, so the refusal has to come before the first write.
    char text[] = "a,b";
    struct Case {
        const char* name;
        uint64_t answer, expected;
    };
    // The calls run while the table is being built. The text "a,b" needs exactly 5 bytes with its
    // quotes, so capacity 5 succeeds and 4 is refused; no room for a terminator is asked for.
    const Case cases[] = {
        {"quote: null text", zarn_lib_csv_quote(nullptr, 3, out, 16), kRefused},
        {"quote: capacity too small", zarn_lib_csv_quote("a,b", 3, out, 4), kRefused},
        {"quote: exact capacity", zarn_lib_csv_quote("a,b", 3, out, 5), 5},
        {"quote: null buffer with capacity", zarn_lib_csv_quote("a,b", 3, nullptr, 5), kRefused},
        {"quote: capacity 0 for empty", zarn_lib_csv_quote("", 0, nullptr, 0), 0},
        {"quote: capacity beyond signed range", zarn_lib_csv_quote("a,b", 3, out, kRefused - 1), kRefused},
        {"quote: overlapping the text", zarn_lib_csv_quote(text, 3, text, 5), kRefused},
        {"size: negative length", zarn_lib_csv_quoted_size("a", kRefused), kRefused},
        {"ad: null buffer, capacity", zarn_lib_csv_encode_ad_field("x", 1, nullptr, 3), kRefused},
        {"ad: too small", zarn_lib_csv_encode_ad_field("x", 1, out, 2), kRefused},
        {"ad: overlapping", zarn_lib_csv_encode_ad_field(text, 3, text, 8), kRefused},
        {"ad: null text", zarn_lib_csv_encode_ad_field(nullptr, 2, out, 16), kRefused},
        {"ad: exact", zarn_lib_csv_encode_ad_field("x", 1, out, 3), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.answer, c.expected);
    }
    // The refused overlapping calls must have left their input as it was.
    EXPECT_EQ(std::string(text), "a,b");
}

TEST(AsciiCase, LowercasesOnlyAsciiLetters) {
    struct Case {
        std::string input, expected;
    };
    // The characters around the letter ranges, such as "@" and "[", must stay, as must the bytes
    // of an accented capital. An embedded NUL does not end the text, so the "B" after it is
    // lowered too.
    const Case cases[] = {{"MP3", "mp3"},
                          {"\xC3\x89", "\xC3\x89"},
                          {"AZaz@[`{", "azaz@[`{"},
                          {"", ""},
                          {std::string("A\0B", 3), std::string("a\0b", 3)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(lowercaseAscii(c.input), c.expected);
    }
    // Null is refused only together with a length; null with length 0 is a valid empty text.
    EXPECT_FALSE(zarn_lib_ascii_lowercase(nullptr, 2));
    EXPECT_TRUE(zarn_lib_ascii_lowercase(nullptr, 0));
}

}  // namespace
}  // namespace zarn::core
