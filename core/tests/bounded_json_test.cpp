/*
 * Tests three ways of reading JSON without building a tree. The scan validates a whole document
 * and returns the byte range of one top-level member; the decoder turns a string token, quotes
 * included, into UTF-8; the object reader collects several wanted members in one call. The C
 * functions answer with a reason, an offset and an expected and actual number, while the C++
 * wrappers return an optional and record refusals in the current boundary scope. The tables
 * therefore check where the reading stopped as well as whether it did.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boundary/boundary_rejection.h"
#include "bounded_json/json_object_reader.h"
#include "bounded_json/json_reader.h"
#include "bounded_json/json_tokens.h"
#include "zarn/json.h"

namespace zarn::core {
namespace {

// Turns the reported range into text. The token is written just on acceptance, so a caller's
// string stays as it was after a refusal or a missing member.
AdmissionResult scan(const std::string& document, const std::string& name, std::string* token = nullptr) {
    uint64_t offset = 0, length = 0;
    AdmissionResult result = zarn_lib_json_scan(document.data(), document.size(), name.data(), name.size(), &offset,
                                                &length);
    if (token != nullptr && result.reason == ZARN_REASON_ACCEPTED) *token = document.substr(offset, length);
    return result;
}

// Documents shaped after the y_ cases of the usual JSON parsing suite that
// this grammar covers: each value is wrapped as the member "v" of a
// top-level object, so the scan must hand back exactly the value's bytes.
TEST(BoundedJsonScan, AcceptsValidValuesAndReturnsTheirExactToken) {
    struct Case {
        const char* name;
        std::string value;
    };
    // Numbers are checked by grammar and returned as text, so a huge exponent passes although no
    // double could hold it. Repeated keys inside a nested object are accepted too. Escapes stay
    // undecoded in the token.
    const Case cases[] = {
        {"y_array_arraysWithSpaces", "[[]   ]"},
        {"y_array_empty-string", "[\"\"]"},
        {"y_array_empty", "[]"},
        {"y_array_false", "[false]"},
        {"y_array_heterogeneous", "[null, 1, \"1\", {}]"},
        {"y_array_null", "[null]"},
        {"y_array_with_leading_space", " [1]"},
        {"y_array_with_several_null", "[1,null,null,null,2]"},
        {"y_array_with_trailing_space", "[2] "},
        {"y_number_0e+1", "0e+1"},
        {"y_number_0e1", "0e1"},
        {"y_number_after_space", " 4"},
        {"y_number_double_close_to_zero", "-0.000000000000000000000000000000000000000000000000000000000000000000000000000001"},
        {"y_number_int_with_exp", "20e1"},
        {"y_number_minus_zero", "-0"},
        {"y_number_negative_int", "-123"},
        {"y_number_negative_one", "-1"},
        {"y_number_real_capital_e", "1E22"},
        {"y_number_real_capital_e_neg_exp", "1E-2"},
        {"y_number_real_capital_e_pos_exp", "1E+2"},
        {"y_number_real_exponent", "123e45"},
        {"y_number_real_fraction_exponent", "123.456e78"},
        {"y_number_real_neg_exp", "1e-2"},
        {"y_number_real_pos_exponent", "1e+2"},
        {"y_number_huge_exp", "0.4e00669999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999969999999006"},
        {"y_object_basic", "{\"asd\":\"sdf\"}"},
        {"y_object_duplicated_key", "{\"a\":\"b\",\"a\":\"c\"}"},
        {"y_object_empty", "{}"},
        {"y_object_empty_key", "{\"\":0}"},
        {"y_object_escaped_null_in_key", "{\"foo\\u0000bar\": 42}"},
        {"y_object_extreme_numbers", "{ \"min\": -1.0e+28, \"max\": 1.0e+28 }"},
        {"y_object_long_strings", "{\"x\":[{\"id\": \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"}], \"id\": \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"}"},
        {"y_object_with_newlines", "{\n\"a\": \"b\"\n}"},
        {"y_string_1_2_3_bytes_UTF-8_sequences", "\"\\u0060\\u012a\\u12AB\""},
        {"y_string_accepted_surrogate_pair", "\"\\uD801\\udc37\""},
        {"y_string_allowed_escapes", "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\""},
        {"y_string_backslash_and_u_escaped_zero", "\"\\\\u0000\""},
        {"y_string_comments", "\"a/*b*/c/*d//e\""},
        {"y_string_escaped_control_character", "\"\\u0012\""},
        {"y_string_escaped_noncharacter", "\"\\uFFFF\""},
        {"y_string_last_surrogates_1_and_2", "\"\\uDBFF\\uDFFF\""},
        {"y_string_nonCharacterInUTF-8_U+FFFF", "\"\xEF\xBF\xBF\""},
        {"y_string_pi", "\"\xCF\x80\""},
        {"y_string_unescaped_char_delete", "\"\x7F\""},
        {"y_string_utf8", "\"\xE2\x82\xAC\xF0\x9D\x84\x9E\""},
        {"y_structure_lonely_false", "false"},
        {"y_structure_lonely_null", "null"},
        {"y_structure_lonely_true", "true"},
        {"y_structure_true_in_array", "[true]"},
    };
    for (const Case& c : cases) {
        std::string token;
        // The wrapper adds no white space of its own, so spaces around the token can come from the
        // case alone.
        std::string document = "{\"v\":" + c.value + "}";
        AdmissionResult result = scan(document, "v", &token);
        EXPECT_EQ(result.reason, 0u) << c.name << " at " << result.offset;
        // White space around a value is not part of its token, but white space inside it is: for
        // [[]   ] the three spaces must come back. Stripping spaces is enough, as no value here
        // starts or ends with another kind of white space.
        std::string trimmed = c.value;
        while (!trimmed.empty() && trimmed.front() == ' ') trimmed.erase(0, 1);
        while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
        EXPECT_EQ(token, trimmed) << c.name;
    }
}

// Documents shaped after n_ cases of the same suite, plus the whole-document
// forms. None may pass.
TEST(BoundedJsonScan, RefusesEveryMalformedDocument) {
    struct Case {
        const char* name;
        std::string document;
    };
    // Some rows need a second look. In the incomplete escape the backslash takes the closing
    // quote, so the string runs to the end of the text. C0 AF is an overlong form of the slash,
    // and ED A0 80 encodes the surrogate U+D800; both are ill-formed UTF-8. The byte order mark
    // and the form feed are not JSON white space. The row with a NUL outside gives its length as
    // 3, since the literal would otherwise end before that byte.
    const Case cases[] = {
        {"n_array_1_true_without_comma", "{\"v\":[1 true]}"},
        {"n_array_comma_after_close", "{\"v\":[\"\"],}"},
        {"n_array_double_comma", "{\"v\":[1,,2]}"},
        {"n_array_extra_comma", "{\"v\":[\"\",]}"},
        {"n_array_incomplete", "{\"v\":[\"x\"}"},
        {"n_array_just_comma", "{\"v\":[,]}"},
        {"n_array_missing_value", "{\"v\":[   , \"\"]}"},
        {"n_array_unclosed", "{\"v\":[\"\""},
        {"n_incomplete_false", "{\"v\":fals}"},
        {"n_incomplete_null", "{\"v\":nul}"},
        {"n_incomplete_true", "{\"v\":tru}"},
        {"n_literal_capital", "{\"v\":True}"},
        {"n_number_++", "{\"v\":++1234}"},
        {"n_number_+1", "{\"v\":+1}"},
        {"n_number_-01", "{\"v\":-01}"},
        {"n_number_-1.0.", "{\"v\":-1.0.}"},
        {"n_number_.-1", "{\"v\":.-1}"},
        {"n_number_.2e-3", "{\"v\":.2e-3}"},
        {"n_number_0.e1", "{\"v\":0.e1}"},
        {"n_number_01", "{\"v\":01}"},
        {"n_number_1.", "{\"v\":1.}"},
        {"n_number_1e", "{\"v\":1e}"},
        {"n_number_1e+", "{\"v\":1e+}"},
        {"n_number_2.e3", "{\"v\":2.e3}"},
        {"n_number_Inf", "{\"v\":Inf}"},
        {"n_number_NaN", "{\"v\":NaN}"},
        {"n_number_hex", "{\"v\":0x1}"},
        {"n_number_minus_space_1", "{\"v\":- 1}"},
        {"n_number_neg_with_garbage_at_end", "{\"v\":-1x}"},
        {"n_object_bad_value", "{\"v\":truth}"},
        {"n_object_comma_instead_of_colon", "{\"x\", null}"},
        {"n_object_double_colon", "{\"x\"::\"b\"}"},
        {"n_object_missing_colon", "{\"a\" b}"},
        {"n_object_missing_key", "{:\"b\"}"},
        {"n_object_missing_value", "{\"a\":"},
        {"n_object_no-colon", "{\"a\""},
        {"n_object_non_string_key", "{1:1}"},
        {"n_object_single_quote", "{'a':0}"},
        {"n_object_trailing_comma", "{\"id\":0,}"},
        {"n_object_two_commas_in_a_row", "{\"a\":\"b\",,\"c\":\"d\"}"},
        {"n_object_unquoted_key", "{a: \"b\"}"},
        {"n_object_with_trailing_garbage", "{\"a\": true} \"x\""},
        {"n_string_1_surrogate_then_escape", "{\"v\":\"\\uD800\\\"\"}"},
        {"n_string_escape_x", "{\"v\":\"\\x00\"}"},
        {"n_string_escaped_emoji", "{\"v\":\"\\\xF0\x9F\x8C\x80\"}"},
        {"n_string_incomplete_escape", "{\"v\":\"\\\"}"},
        {"n_string_incomplete_surrogate", "{\"v\":\"\\uD834\\uDd\"}"},
        {"n_string_invalid_unicode_escape", "{\"v\":\"\\uqqqq\"}"},
        {"n_string_invalid_utf8", "{\"v\":\"\xFF\"}"},
        {"n_string_lone_low_surrogate", "{\"v\":\"\\uDC00\"}"},
        {"n_string_lone_high_surrogate", "{\"v\":\"\\uD800\"}"},
        {"n_string_overlong_utf8", "{\"v\":\"\xC0\xAF\"}"},
        {"n_string_single_quote", "{\"v\":'single quote'}"},
        {"n_string_unescaped_newline", "{\"v\":\"new\nline\"}"},
        {"n_string_unescaped_tab", "{\"v\":\"\t\"}"},
        {"n_string_UTF-16_surrogate_in_utf8", "{\"v\":\"\xED\xA0\x80\"}"},
        {"n_structure_array_at_top", "[\"v\"]"},
        {"n_structure_string_at_top", "\"v\""},
        {"n_structure_number_at_top", "1"},
        {"n_structure_empty", ""},
        {"n_structure_white_space_only", " \n\t"},
        {"n_structure_byte_order_mark", "\xEF\xBB\xBF{}"},
        {"n_structure_comment", "{\"v\":1/*c*/}"},
        {"n_structure_form_feed_white_space", "{\f}"},
        {"n_structure_nul_outside", std::string("{}\0", 3)},
        {"n_structure_two_objects", "{}{}"},
        {"n_structure_unclosed_object", "{\"v\":1"},
        {"n_structure_close_unopened_array", "{\"v\":1]}"},
    };
    for (const Case& c : cases) {
        // Several documents have no member v at all. They must still be refused for their syntax,
        // which shows that the scan checks the whole text and not just the part around the wanted
        // name.
        AdmissionResult result = scan(c.document, "v");
        EXPECT_NE(result.reason, 0u) << c.name;
        // EMPTY is the answer for a well-formed document without the member, so accepting it here
        // would hide a grammar error that went unnoticed.
        EXPECT_NE(result.reason, static_cast<uint32_t>(ZARN_REASON_EMPTY)) << c.name;
    }
}

TEST(BoundedJsonScan, FindsTopLevelMembersOnly) {
    struct Case {
        const char* name;
        std::string document, member;
        uint32_t reason;
        std::string token;
    };
    // Names are compared after decoding, so an escaped u0061 matches a. The last of several equal
    // names wins. The two rows with ab and a make sure that neither name may be a mere prefix of
    // the other, and an empty name is a real name that can be found.
    const Case cases[] = {
        {"plain", " {\"a\": 1, \"b\": \"x\"} \n", "b", 0, "\"x\""},
        {"escaped name", "{\"\\u0061\": true}", "a", 0, "true"},
        {"last of repeated names", "{\"a\":1,\"a\":[2]}", "a", 0, "[2]"},
        {"nested only", "{\"o\":{\"a\":1}}", "a", ZARN_REASON_EMPTY, ""},
        {"name is a prefix", "{\"ab\":1}", "a", ZARN_REASON_EMPTY, ""},
        {"wanted longer than name", "{\"a\":1}", "ab", ZARN_REASON_EMPTY, ""},
        {"empty object", "{}", "a", ZARN_REASON_EMPTY, ""},
        {"empty name", "{\"\":5}", "", 0, "5"},
        {"object value", "{\"a\":{\"b\":[1,2]}}", "a", 0, "{\"b\":[1,2]}"},
    };
    for (const Case& c : cases) {
        std::string token;
        AdmissionResult result = scan(c.document, c.member, &token);
        EXPECT_EQ(result.reason, c.reason) << c.name;
        // For a missing member this compares with an empty string, which holds because the helper
        // leaves the token alone unless the scan succeeds.
        EXPECT_EQ(token, c.token) << c.name;
    }
}

TEST(BoundedJsonScan, ReportsWhereAndWhyItStopped) {
    struct Case {
        const char* name;
        std::string document;
        AdmissionResult expected;
    };
    // The value starts at offset 5, after the brace, the quoted name and the colon. Thirty-two
    // brackets fill offsets 5 to 36, so the 33rd stands at 37. The outer object is not counted in
    // the depth.
    std::string deep32 = "{\"v\":" + std::string(32, '[') + std::string(32, ']') + "}";
    std::string deep33 = "{\"v\":" + std::string(33, '[') + std::string(33, ']') + "}";
    // A plain number inside 32 arrays sits at depth 33 and is refused as well: the limit applies
    // to values, not just to brackets. An empty 32nd array passes because it holds no value.
    std::string number33 = "{\"v\":" + std::string(32, '[') + "1" + std::string(32, ']') + "}";
    // For trailing data, expected is the full length and actual the place where the extra text
    // begins: the x is at 8 of 9 bytes. A stray C3 after the closing brace is reported as invalid
    // content and not as trailing data, so bad encoding takes precedence. In 01 the offset is that
    // of the second digit, in 1. that of the byte after the point, and an unclosed string is
    // reported at the end of the text.
    const Case cases[] = {
        {"32 arrays deep", deep32, {0, 0, 0, 0}},
        {"33 arrays deep", deep33, {ZARN_REASON_SIZE_LIMIT, 37, 32, 33}},
        {"number at depth 33", number33, {ZARN_REASON_SIZE_LIMIT, 37, 32, 33}},
        {"trailing bytes", "{\"v\":1} x", {ZARN_REASON_TRAILING_DATA, 8, 9, 8}},
        {"invalid UTF-8 anywhere", "{\"v\":1}\xC3", {ZARN_REASON_INVALID_CONTENT, 7, 0, 0}},
        {"tab in a string", "{\"v\":\"a\tb\"}", {ZARN_REASON_INVALID_CONTENT, 7, 0, 0}},
        {"top level array", "[1]", {ZARN_REASON_INVALID_CONTENT, 0, 0, 0}},
        {"leading plus", "{\"v\":+1}", {ZARN_REASON_INVALID_CONTENT, 5, 0, 0}},
        {"leading zero", "{\"v\":01}", {ZARN_REASON_INVALID_CONTENT, 6, 0, 0}},
        {"bare point", "{\"v\":1.}", {ZARN_REASON_INVALID_CONTENT, 7, 0, 0}},
        {"unclosed string", "{\"v\":\"ab", {ZARN_REASON_INVALID_CONTENT, 8, 0, 0}},
    };
    for (const Case& c : cases) {
        AdmissionResult result = scan(c.document, "v");
        EXPECT_EQ(result.reason, c.expected.reason) << c.name;
        EXPECT_EQ(result.offset, c.expected.offset) << c.name;
        EXPECT_EQ(result.expected, c.expected.expected) << c.name;
        EXPECT_EQ(result.actual, c.expected.actual) << c.name;
    }
}

TEST(BoundedJsonScan, RefusesBrokenArgumentsBeforeReading) {
    // The 7s are markers: at the end both must still be there, since a refused call may not write
    // its output slots.
    uint64_t offset = 7, length = 7;
    std::string doc = "{}";
    EXPECT_EQ(zarn_lib_json_scan(doc.data(), doc.size(), "a", 1, nullptr, &length).reason, 1u);
    EXPECT_EQ(zarn_lib_json_scan(doc.data(), doc.size(), "a", 1, &offset, nullptr).reason, 1u);
    // A null document with a length is refused, and the claimed length comes back in actual.
    AdmissionResult r = zarn_lib_json_scan(nullptr, 3, "a", 1, &offset, &length);
    EXPECT_EQ(r.reason, 1u);
    EXPECT_EQ(r.actual, 3u);
    r = zarn_lib_json_scan(doc.data(), doc.size(), nullptr, 2, &offset, &length);
    EXPECT_EQ(r.reason, 1u);
    // The name claims 1048577 bytes, one over the limit, but its storage holds just a few. The
    // length has to be refused before the name is read.
    r = zarn_lib_json_scan(doc.data(), doc.size(), doc.data(), 1048577, &offset, &length);
    EXPECT_EQ(r.reason, 6u);
    EXPECT_EQ(offset, 7u);
    EXPECT_EQ(length, 7u);
}

TEST(BoundedJsonScan, SizeLimitIsOneMebibyteAndRecordedUnderTheScanTarget) {
    // The opening part takes 6 bytes and the closing quote and brace take 2, so 1048576 - 8
    // letters fill the limit exactly.
    std::string atLimit = "{\"v\":\"" + std::string(1048576 - 8, 'x') + "\"}";
    ASSERT_EQ(atLimit.size(), 1048576u);
    BoundaryRejectionReport report;
    {
        BoundaryRejectionScope scope(report);
        auto token = scanJsonTokens(atLimit, "v");
        ASSERT_TRUE(token.has_value());
        // The token includes both quotes: the document less the 5 bytes before it and the brace
        // after it.
        EXPECT_EQ(token->size(), 1048576u - 6);
        EXPECT_EQ(token->data(), atLimit.data() + 5);  // a view of the caller's bytes
        // A trailing space is valid JSON, so just the size can be the cause of this refusal.
        EXPECT_FALSE(scanJsonTokens(atLimit + " ", "v").has_value());
        // A missing member gives an empty optional too, but it is an ordinary answer and not a
        // rejection, so the report below still counts one.
        EXPECT_FALSE(scanJsonTokens("{}", "v").has_value());  // missing: not recorded
    }
    EXPECT_EQ(report.rejected, 1u);
    // Slot 32 belongs to target 33, as targets count from 1. The decoder's refusals further down
    // land in the next slot.
    EXPECT_EQ(report.byTarget[32], 1u);
    EXPECT_EQ(report.first.reason, 6u);
    EXPECT_EQ(report.first.expected, 1048576u);
    EXPECT_EQ(report.first.actual, 1048577u);
    EXPECT_EQ(report.first.length, 1048577u);
}

TEST(BoundedJsonDecode, DecodesEscapesAndUtf8) {
    struct Case {
        const char* name;
        std::string token, decoded;
    };
    // U+00E9 becomes the two bytes C3 A9 and U+20AC three bytes. The pair D834 DD1E combines to
    // 0x10000 + (0x34 << 10) + 0x11E = U+1D11E, which takes four. The escaped NUL must survive as
    // a byte, so its expected string is built with an explicit length of 3.
    const Case cases[] = {
        {"empty", "\"\"", ""},
        {"e acute escape", "\"\\u00e9\"", "\xC3\xA9"},
        {"simple escapes", "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", "\"\\/\b\f\n\r\t"},
        {"three byte escape", "\"\\u20AC\"", "\xE2\x82\xAC"},
        {"surrogate pair", "\"\\ud834\\uDD1E\"", "\xF0\x9D\x84\x9E"},
        {"escaped NUL", "\"a\\u0000b\"", std::string("a\0b", 3)},
        {"raw UTF-8 kept", "\"\xCF\x80 x\"", "\xCF\x80 x"},
    };
    for (const Case& c : cases) {
        // A new report for each case, so a rejection cannot carry over and blame the wrong row.
        BoundaryRejectionReport report;
        BoundaryRejectionScope scope(report);
        auto decoded = decodeJsonString(c.token);
        ASSERT_TRUE(decoded.has_value()) << c.name;
        EXPECT_EQ(*decoded, c.decoded) << c.name;
        EXPECT_EQ(report.rejected, 0u) << c.name;
    }
}

TEST(BoundedJsonDecode, RefusesWithTheReasonAndRecordsUnderTheDecodeTarget) {
    struct Case {
        const char* name;
        std::string token;
        uint32_t reason;
        uint64_t offset;
    };
    // Offsets count from the opening quote. A bad escape is reported at the letter after the
    // backslash, a short unicode escape at its first hex digit, and a lone low surrogate at its
    // backslash. A high surrogate fills offsets 1 to 6, so whatever wrongly follows it is reported
    // at 7. An unclosed string is reported at its end, and a cut-off UTF-8 sequence at its first
    // byte.
    const Case cases[] = {
        {"number", "12", 10, 0},
        {"empty token", "", 10, 0},
        {"byte after the quote", "\"a\"x", 4, 3},
        {"control byte", "\"a\x01\"", 10, 2},
        {"bad escape", "\"\\q\"", 10, 2},
        {"short unicode escape", "\"\\u12\"", 10, 3},
        {"lone low surrogate", "\"\\uDC00\"", 10, 1},
        {"high surrogate then letter", "\"\\uD800a\"", 10, 7},
        {"high surrogate then high", "\"\\uD800\\uD800\"", 10, 7},
        {"unclosed", "\"abc", 10, 4},
        {"invalid UTF-8", "\"\xE2\x82\"", 10, 1},
    };
    for (const Case& c : cases) {
        BoundaryRejectionReport report;
        {
            BoundaryRejectionScope scope(report);
            // The refusal is checked inside the scope and the report after it has closed.
            EXPECT_FALSE(decodeJsonString(c.token).has_value()) << c.name;
        }
        EXPECT_EQ(report.byTarget[33], 1u) << c.name;
        EXPECT_EQ(report.first.reason, c.reason) << c.name;
        EXPECT_EQ(report.first.offset, c.offset) << c.name;
        EXPECT_EQ(report.first.length, c.token.size()) << c.name;
    }
}

TEST(BoundedJsonDecode, ChecksTheBufferAndTheSlot) {
    // Decodes to C3 A9 78, three bytes, although the token itself is longer. The buffer sizes
    // tried below are measured against that 3.
    std::string token = "\"\\u00e9x\"";
    char out[8] = {};
    uint64_t length = 99;
    // Two bytes are too few: expected gives the size needed and actual the size offered. The
    // length slot keeps its 99, so a caller must take the needed size from the result.
    AdmissionResult r = zarn_lib_json_decode_string(token.data(), token.size(), out, 2, &length);
    EXPECT_EQ(r.reason, 8u);
    EXPECT_EQ(r.expected, 3u);
    EXPECT_EQ(r.actual, 2u);
    EXPECT_EQ(length, 99u);
    EXPECT_EQ(zarn_lib_json_decode_string(token.data(), token.size(), nullptr, 4, &length).reason, 1u);
    EXPECT_EQ(zarn_lib_json_decode_string(token.data(), token.size(), out, 8, nullptr).reason, 1u);
    // The output would lie inside the token, and decoding would overwrite bytes still to be read,
    // so overlapping buffers are refused.
    EXPECT_EQ(zarn_lib_json_decode_string(token.data(), token.size(), token.data() + 1, 3, &length).reason, 1u);
    // An exact fit is enough, which means that no terminating NUL is written. The comparison below
    // has to pass the length itself for the same reason.
    r = zarn_lib_json_decode_string(token.data(), token.size(), out, 3, &length);
    EXPECT_EQ(r.reason, 0u);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(std::string(out, 3), "\xC3\xA9x");
}

TEST(BoundedJsonObjectReader, CollectsWantedMembersInFirstOccurrenceOrder) {
    const std::string_view wanted[] = {"a", "b", "c"};
    std::vector<JsonObjectMember> members;
    // The nested a inside x is not a top-level member and must be ignored, while the escaped name
    // further on counts as a. The second b replaces the value of the first but keeps its place, so
    // b comes before a even though the wanted list begins with a. The absent c gets no entry.
    std::string doc = "{\"b\":1,\"x\":{\"a\":9},\"\\u0061\":\"s\",\"b\":[true]}";
    ASSERT_EQ(readJsonObjectMembers(doc, wanted, members).reason, 0u);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].name, "b");
    // Offsets refer to the document passed in, so the caller has to keep that text for as long as
    // it uses the members.
    EXPECT_EQ(doc.substr(members[0].valueOffset, members[0].valueLength), "[true]");
    EXPECT_EQ(members[1].name, "a");
    EXPECT_EQ(doc.substr(members[1].valueOffset, members[1].valueLength), "\"s\"");

    const std::pair<const char*, std::string> refused[] = {
        {"empty", ""}, {"white space only", "  "}, {"array", "[]"}, {"trailing", "{} {}"},
        {"not UTF-8", "{\"a\":\"\xFF\"}"},
    };
    for (const auto& [name, text] : refused) {
        EXPECT_EQ(readJsonObjectMembers(text, wanted, members).reason, 10u) << name;
        // The first refusal follows a successful call that left two members, so this also proves
        // that old results are cleared.
        EXPECT_TRUE(members.empty()) << name;
    }
    // The same depth limit as in the scan: the 33rd nested array is refused with reason 6, the one
    // that size refusals carry.
    std::string deep = "{\"a\":" + std::string(33, '[') + std::string(33, ']') + "}";
    EXPECT_EQ(readJsonObjectMembers(deep, wanted, members).reason, 6u);
}

TEST(BoundedJsonObjectReader, StringTokenDecoderTakesOnlyOneWholeString) {
    std::string out;
    EXPECT_TRUE(decodeJsonStringToken("\"a\\tb\"", out));
    EXPECT_EQ(out, "a\tb");
    // A lone quote opens a string without closing it, and a space after the closing quote is
    // refused as well, so a caller has to pass the exact token. The last entry is a complete
    // string whose content cannot be decoded.
    for (std::string_view bad : {"\"", "", "1", "\"a\" ", "true", "\"\\uDC00\""}) {
        EXPECT_FALSE(decodeJsonStringToken(bad, out)) << bad;
        // The output still held the text of the successful call before the first refusal, so a
        // failed decode has to clear it.
        EXPECT_TRUE(out.empty());
    }
}

}  // namespace
}  // namespace zarn::core
