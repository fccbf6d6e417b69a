// Parsing cases of the public JSONTestSuite, by their file names: the
// request decoder accepts every y_ case, refuses every n_ case, and takes
// a fixed side on each i_ case.
#include <gtest/gtest.h>

#include <string>

#include "request/structured_input.h"
#include "structured/json_writer.h"

namespace {

using tagsmith::request::decodeStructuredInput;

// One row of a table: a text for the decoder and the verdict expected for it. The three tables
// share this shape so that run can walk them with the same loop. A row says nothing about the
// decoded value: for the text with the key "a" given twice, the test asks only that it is
// accepted, not which of the two values is kept.
struct Case {
    // Read only when a check fails, to tell which row it was, so it plays no part in the verdict.
    const char* name;
    // A std::string rather than a plain literal, because some texts hold NUL bytes and a
    // conversion from a literal stops at the first one. Those rows pass the length themselves: the
    // UTF-16LE text counts 12 bytes, two for the byte order mark and two for each of its five
    // characters, and the UTF-16BE text counts 10. A row with a raw NUL and no length would be cut
    // short and test something else.
    std::string text;
    // The same in each row of the first two tables; only the implementation-defined table mixes
    // both verdicts, which is why the verdict sits in the row and not in the call to run.
    bool accepted;
};

// Takes a half-open range of pointers, so arrays of different lengths need no template and no
// count. Rows are independent and the checks are EXPECT, not ASSERT: one wrong verdict is recorded
// and the loop goes on, so a single run lists each row that differs.
void run(const Case* begin, const Case* end) {
    for (const Case* row = begin; row != end; ++row) {
        // Each row is decoded afresh with the same second argument, 1048576. The longest text in
        // the tables, 100000 opening brackets, is less than a tenth of that.
        auto value = decodeStructuredInput(row->text, 1 << 20);
        // GoogleTest evaluates the streamed message only when the comparison fails. The
        // conditional inside it matters as well: a text that was accepted against expectation is
        // shown as the value it decoded to, while a refused one is shown with its error, so
        // neither side is read when it does not exist.
        EXPECT_EQ(value.ok(), row->accepted)
            << row->name << ": " << (value.ok() ? tagsmith::structured::compactJson(*value) : value.error());
    }
}

const Case kMustAccept[] = {
    {"y_array_arraysWithSpaces", "[[]   ]", true},
    {"y_array_empty", "[]", true},
    {"y_array_empty-string", "[\"\"]", true},
    {"y_array_false", "[false]", true},
    {"y_array_heterogeneous", "[null, 1, \"1\", {}]", true},
    {"y_array_null", "[null]", true},
    {"y_array_with_1_and_newline", "[1\n]", true},
    {"y_array_with_leading_space", " [1]", true},
    {"y_array_with_several_null", "[1,null,null,null,2]", true},
    {"y_array_with_trailing_space", "[2] ", true},
    {"y_number", "[123e65]", true},
    {"y_number_0e+1", "[0e+1]", true},
    {"y_number_0e1", "[0e1]", true},
    {"y_number_after_space", "[ 4]", true},
    {"y_number_double_close_to_zero", "[-0.000000000000000000000000000000000000000000000000000000000000000000000000000001]", true},
    {"y_number_int_with_exp", "[20e1]", true},
    {"y_number_minus_zero", "[-0]", true},
    {"y_number_negative_int", "[-123]", true},
    {"y_number_negative_one", "[-1]", true},
    {"y_number_real_capital_e", "[1E22]", true},
    {"y_number_real_capital_e_neg_exp", "[1E-2]", true},
    {"y_number_real_capital_e_pos_exp", "[1E+2]", true},
    {"y_number_real_exponent", "[123e45]", true},
    {"y_number_real_fraction_exponent", "[123.456e78]", true},
    {"y_number_real_neg_exp", "[1e-2]", true},
    {"y_number_real_pos_exponent", "[1e+2]", true},
    {"y_number_simple_int", "[123]", true},
    {"y_number_simple_real", "[123.456789]", true},
    {"y_object", "{\"asd\":\"sdf\", \"dfg\":\"fgh\"}", true},
    {"y_object_basic", "{\"asd\":\"sdf\"}", true},
    {"y_object_duplicated_key", "{\"a\":\"b\",\"a\":\"c\"}", true},
    {"y_object_duplicated_key_and_value", "{\"a\":\"b\",\"a\":\"b\"}", true},
    {"y_object_empty", "{}", true},
    {"y_object_empty_key", "{\"\":0}", true},
    {"y_object_escaped_null_in_key", "{\"foo\\u0000bar\": 42}", true},
    {"y_object_extreme_numbers", "{ \"min\": -1.0e+28, \"max\": 1.0e+28 }", true},
    {"y_object_simple", "{\"a\":[]}", true},
    {"y_object_string_unicode", "{\"title\":\"\\u041f\\u043e\\u043b\\u0442\\u043e\\u0440\\u0430 \" }", true},
    {"y_object_with_newlines", "{\n\"a\": \"b\"\n}", true},
    {"y_string_1_2_3_bytes_UTF-8_sequences", "[\"\\u0060\\u012a\\u12AB\"]", true},
    {"y_string_accepted_surrogate_pair", "[\"\\uD801\\udc37\"]", true},
    {"y_string_accepted_surrogate_pairs", "[\"\\ud83d\\ude39\\ud83d\\udc8d\"]", true},
    {"y_string_allowed_escapes", "[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"]", true},
    {"y_string_backslash_and_u_escaped_zero", "[\"\\\\u0000\"]", true},
    {"y_string_backslash_doublequotes", "[\"\\\"\"]", true},
    {"y_string_comments", "[\"a/*b*/c/*d//e\"]", true},
    {"y_string_double_escape_a", "[\"\\\\a\"]", true},
    {"y_string_escaped_control_character", "[\"\\u0012\"]", true},
    {"y_string_escaped_noncharacter", "[\"\\uFFFF\"]", true},
    {"y_string_last_surrogates_1_and_2", "[\"\\uDBFF\\uDFFF\"]", true},
    {"y_string_nbsp_uescaped", "[\"new\\u00A0line\"]", true},
    {"y_string_nonCharacterInUTF-8_U+10FFFF", "[\"\xf4\x8f\xbf\xbf\"]", true},
    {"y_string_null_escape", "[\"\\u0000\"]", true},
    {"y_string_pi", "[\"\xcf\x80\"]", true},
    {"y_string_space", "\" \"", true},
    {"y_string_u+2028_line_sep", "[\"\xe2\x80\xa8\"]", true},
    {"y_string_uEscape", "[\"\\u0061\\u30af\\u30EA\\u30b9\"]", true},
    {"y_string_unicode_escaped_double_quote", "[\"\\u0022\"]", true},
    {"y_string_utf8", "[\"\xe2\x82\xac\xf0\x9d\x84\x9e\"]", true},
    {"y_string_with_del_character", "[\"a\x7f" "a\"]", true},
    {"y_structure_lonely_false", "false", true},
    {"y_structure_lonely_int", "42", true},
    {"y_structure_lonely_negative_real", "-0.1", true},
    {"y_structure_lonely_null", "null", true},
    {"y_structure_lonely_string", "\"asd\"", true},
    {"y_structure_lonely_true", "true", true},
    {"y_structure_string_empty", "\"\"", true},
    {"y_structure_trailing_newline", "[\"a\"]\n", true},
    {"y_structure_true_in_array", "[true]", true},
    {"y_structure_whitespace_array", " [] ", true},
};

// Many rows sit one character away from an accepted one: [-0] passes but [-01] does not, and [0e1]
// passes but [0.e1] does not. In ["\"] the backslash takes the closing quote, so the string never
// ends. A complete value is not enough either: [][] and [""], fail on what follows, so the decoder
// has to check the rest of the input, where only white space may stand. A form feed is not JSON
// white space, and a text that is empty or only a space holds no value.
const Case kMustRefuse[] = {
    {"n_array_1_true_without_comma", "[1 true]", false},
    {"n_array_colon_instead_of_comma", "[\"\": 1]", false},
    {"n_array_comma_after_close", "[\"\"],", false},
    {"n_array_comma_and_number", "[,1]", false},
    {"n_array_double_comma", "[1,,2]", false},
    {"n_array_extra_close", "[\"x\"]]", false},
    {"n_array_extra_comma", "[\"\",]", false},
    {"n_array_incomplete", "[\"x\"", false},
    {"n_array_incomplete_invalid_value", "[x", false},
    {"n_array_inner_array_no_comma", "[3[4]]", false},
    {"n_array_items_separated_by_semicolon", "[1:2]", false},
    {"n_array_just_comma", "[,]", false},
    {"n_array_just_minus", "[-]", false},
    {"n_array_missing_value", "[   , \"\"]", false},
    {"n_array_number_and_comma", "[1,]", false},
    {"n_array_star_inside", "[*]", false},
    {"n_array_unclosed", "[\"\"", false},
    {"n_array_unclosed_trailing_comma", "[1,", false},
    {"n_incomplete_false", "[fals]", false},
    {"n_incomplete_null", "[nul]", false},
    {"n_incomplete_true", "[tru]", false},
    {"n_number_++", "[++1234]", false},
    {"n_number_+1", "[+1]", false},
    {"n_number_-01", "[-01]", false},
    {"n_number_-1.0.", "[-1.0.]", false},
    {"n_number_-2.", "[-2.]", false},
    {"n_number_.-1", "[.-1]", false},
    {"n_number_.2e-3", "[.2e-3]", false},
    {"n_number_0.3e+", "[0.3e+]", false},
    {"n_number_0.e1", "[0.e1]", false},
    {"n_number_0_capital_E+", "[0E+]", false},
    {"n_number_1.0e-", "[1.0e-]", false},
    {"n_number_1_000", "[1 000.0]", false},
    {"n_number_2.e+3", "[2.e+3]", false},
    {"n_number_Inf", "[Inf]", false},
    {"n_number_NaN", "[NaN]", false},
    {"n_number_hex_1_digit", "[0x1]", false},
    {"n_number_infinity", "[Infinity]", false},
    {"n_number_minus_infinity", "[-Infinity]", false},
    {"n_number_minus_sign_with_trailing_garbage", "[-foo]", false},
    {"n_number_neg_int_starting_with_zero", "[-012]", false},
    {"n_number_neg_real_without_int_part", "[-.123]", false},
    {"n_number_real_without_fractional_part", "[1.]", false},
    {"n_number_starting_with_dot", "[.123]", false},
    {"n_number_with_leading_zero", "[012]", false},
    {"n_object_bad_value", "[\"x\", truth]", false},
    {"n_object_comma_instead_of_colon", "{\"x\", null}", false},
    {"n_object_double_colon", "{\"x\"::\"b\"}", false},
    {"n_object_missing_colon", "{\"a\" b}", false},
    {"n_object_missing_key", "{:\"b\"}", false},
    {"n_object_missing_semicolon", "{\"a\" \"b\"}", false},
    {"n_object_missing_value", "{\"a\":", false},
    {"n_object_no-colon", "{\"a\"", false},
    {"n_object_non_string_key", "{1:1}", false},
    {"n_object_single_quote", "{'a':0}", false},
    {"n_object_trailing_comma", "{\"id\":0,}", false},
    {"n_object_two_commas_in_a_row", "{\"a\":\"b\",,\"c\":\"d\"}", false},
    {"n_object_unquoted_key", "{a: \"b\"}", false},
    {"n_object_with_trailing_garbage", "{\"a\": true} \"x\"", false},
    {"n_single_space", " ", false},
    {"n_string_1_surrogate_then_escape", "[\"\\uD800\\\"]", false},
    {"n_string_escape_x", "[\"\\x00\"]", false},
    {"n_string_escaped_emoji", "[\"\\\xf0\x9f\x8c\x80\"]", false},
    {"n_string_incomplete_escape", "[\"\\\"]", false},
    {"n_string_incomplete_surrogate_escape_invalid", "[\"\\uD800\\uD800\\x\"]", false},
    {"n_string_invalid_unicode_escape", "[\"\\uqqqq\"]", false},
    {"n_string_invalid_utf8", "[\"\xff\"]", false},
    {"n_string_invalid-utf-8-in-escape", "[\"\\u\xe5\"]", false},
    {"n_string_single_quote", "['single quote']", false},
    {"n_string_unescaped_newline", "[\"new\nline\"]", false},
    {"n_string_unescaped_tab", "[\"\t\"]", false},
    {"n_string_unescaped_ctrl_char", std::string("[\"a\0a\"]", 6), false},
    {"n_structure_no_data", "", false},
    {"n_structure_double_array", "[][]", false},
    {"n_structure_lone-open-bracket", "[", false},
    {"n_structure_object_with_comment", "{\"a\":/*comment*/\"b\"}", false},
    {"n_structure_open_array_object", "[{", false},
    {"n_structure_trailing_#", "{\"a\":\"b\"}#{}", false},
    {"n_structure_unclosed_object", "{\"asd\":\"asd\"", false},
    {"n_structure_UTF8_BOM_no_data", "\xef\xbb\xbf", false},
    {"n_structure_incomplete_UTF8_BOM", "\xef\xbb{}", false},
    {"n_structure_whitespace_formfeed", "[\f]", false},
    {"n_structure_100000_opening_arrays", std::string(100000, '['), false},
};

// Where JSON leaves the choice to the reader: numbers beyond every integer
// kind become doubles, numbers beyond the double range and every kind of
// broken UTF-16 or UTF-8 are refused, and so is nesting past 128 levels.
const Case kImplementationDefined[] = {
    {"i_number_double_huge_neg_exp", "[123.456e-789]", true},
    {"i_number_real_underflow", "[123e-10000000]", true},
    {"i_number_too_big_neg_int", "[-123123123123123123123123123123]", true},
    {"i_number_too_big_pos_int", "[100000000000000000000]", true},
    {"i_number_very_big_negative_int", "[-237462374673276894279832749832423479823246327846]", true},
    {"i_number_huge_exp", "[0.4e00669999999999999999999999999999999999999999999999999999999999999999999999999999999999]", false},
    {"i_number_neg_int_huge_exp", "[-1e+9999]", false},
    {"i_number_pos_double_huge_exp", "[1.5e+9999]", false},
    {"i_number_real_neg_overflow", "[-123123e100000]", false},
    {"i_number_real_pos_overflow", "[123123e100000]", false},
    {"i_object_key_lone_2nd_surrogate", "{\"\\uDFAA\":0}", false},
    {"i_string_1st_surrogate_but_2nd_missing", "[\"\\uDADA\"]", false},
    {"i_string_1st_valid_surrogate_2nd_invalid", "[\"\\uD888\\u1234\"]", false},
    {"i_string_incomplete_surrogate_and_escape_valid", "[\"\\uD800\\n\"]", false},
    {"i_string_incomplete_surrogate_pair", "[\"\\uDd1ea\"]", false},
    {"i_string_incomplete_surrogates_escape_valid", "[\"\\uD800\\uD800\\n\"]", false},
    {"i_string_invalid_lonely_surrogate", "[\"\\ud800\"]", false},
    {"i_string_invalid_surrogate", "[\"\\ud800abc\"]", false},
    {"i_string_inverted_surrogates_U+1D11E", "[\"\\uDd1e\\uD834\"]", false},
    {"i_string_lone_second_surrogate", "[\"\\uDFAA\"]", false},
    {"i_string_UTF-16LE_with_BOM", std::string("\xff\xfe[\0\"\0\xe9\0\"\0]\0", 12), false},
    {"i_string_UTF-8_invalid_sequence", "[\"\xe6\x97\xa5\xd1\x88\xfa\"]", false},
    {"i_string_UTF8_surrogate_U+D800", "[\"\xed\xa0\x80\"]", false},
    {"i_string_invalid_utf-8", "[\"\xff\"]", false},
    {"i_string_iso_latin_1", "[\"\xe9\"]", false},
    {"i_string_lone_utf8_continuation_byte", "[\"\x81\"]", false},
    {"i_string_not_in_unicode_range", "[\"\xf4\xbf\xbf\xbf\"]", false},
    {"i_string_overlong_sequence_2_bytes", "[\"\xc0\xaf\"]", false},
    {"i_string_overlong_sequence_6_bytes", "[\"\xfc\x83\xbf\xbf\xbf\xbf\"]", false},
    {"i_string_truncated-utf-8", "[\"\xe0\xff\"]", false},
    {"i_string_utf16BE_no_BOM", std::string("\0[\0\"\0\xe9\0\"\0]", 10), false},
    {"i_structure_500_nested_arrays", std::string(500, '[') + std::string(500, ']'), false},
    {"i_structure_UTF-8_BOM_empty_object", "\xef\xbb\xbf{}", false},
};

// The bounds come from the array itself, so a new row is tested as soon as it is added to the
// table.
TEST(JsonTestSuite, AcceptsEveryValidDocument) { run(std::begin(kMustAccept), std::end(kMustAccept)); }
// A failure here prints the value the decoder made of the bad text, which shows where it was too
// lenient.
TEST(JsonTestSuite, RefusesEveryInvalidDocument) { run(std::begin(kMustRefuse), std::end(kMustRefuse)); }
// The first five rows are accepted and the others refused. 100000000000000000000 is above
// 18446744073709551615, the largest unsigned 64-bit integer, yet fits a double, so it passes;
// 1.5e+9999 is far above the double range of about 1.8e308 and is refused. Exponents that are too
// small pass, as 123e-10000000 does.
TEST(JsonTestSuite, TakesAFixedSideOnImplementationDefinedCases) {
    run(std::begin(kImplementationDefined), std::end(kImplementationDefined));
}

}  // namespace
