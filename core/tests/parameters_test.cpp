/*
 * Pins down which texts, sizes and spans the boundary checks accept, and what they report when
 * they refuse. The C entries answer with a result whose reason is 0 on acceptance, or with a plain
 * flag, and write a value only when they accept. The C++ parsers return an optional instead and
 * leave the details of a refusal in a report. That report is filled only through a scope opened
 * before the call, so the tests parse inside an inner block and read the report after it.
 */
#include "stability/parameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "boundary/boundary_rejection.h"
#include "zarn/parameters.h"

namespace zarn::core {
namespace {

// Words are compared byte for byte: no trimming, no change of case, and no stop at a zero byte.
TEST(BoolParameter, AcceptsOnlyTheSixWords) {
    struct Case {
        std::string text;
        int expected;  // -1 refused
    };
    // The last text is built with its length, because a plain literal would end at the zero byte
    // and be accepted as 1.
    const Case cases[] = {{"1", 1},     {"yes", 1},  {"true", 1},  {"0", 0},   {"no", 0},
                          {"false", 0}, {"True", -1}, {" true", -1}, {"true ", -1}, {"on", -1},
                          {"", -1},     {"2", -1},   {"yes\n", -1}, {std::string("1\0", 2), -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("text '" + c.text + "'");
        // Starts zeroed, so a rejected count of 0 after the call means that nothing was recorded.
        BoundaryRejectionReport report{};
        std::optional<bool> value;
        {
            BoundaryRejectionScope scope(report);
            value = parseBoolParameter(c.text);
        }
        if (c.expected < 0) {
            EXPECT_FALSE(value.has_value());
            EXPECT_EQ(report.first.target, 9u);
            EXPECT_EQ(report.first.reason, 10u);
            EXPECT_EQ(report.first.actual, c.text.size());
            EXPECT_EQ(report.first.length, c.text.size());
        } else {
            ASSERT_TRUE(value.has_value());
            EXPECT_EQ(*value, c.expected == 1);
            EXPECT_EQ(report.rejected, 0u);
        }
    }
}

// A missing output slot is refused even when the text is good. The value starts as true, so a
// refusal that wrote false would show at the end.
TEST(BoolParameter, RefusesMissingSlotAndLeavesValueAlone) {
    EXPECT_EQ(zarn_lib_parse_bool_parameter("1", 1, nullptr).reason, 1u);
    bool value = true;
    AdmissionResult r = zarn_lib_parse_bool_parameter(nullptr, 3, &value);
    EXPECT_EQ(r.reason, 1u);
    EXPECT_EQ(r.actual, 3u);
    EXPECT_EQ(zarn_lib_parse_bool_parameter("maybe", 5, &value).reason, 10u);
    EXPECT_TRUE(value);
}

TEST(UnsignedParameter, ParsesAndRefusesWithPositions) {
    struct Case {
        const char* name;
        std::string text;
        uint32_t reason;
        uint64_t offset, expected, value;
    };
    // The offset is the index of the first byte that cannot be taken. 2^64 has 20 digits, and its
    // first 19 still fit, so the overflow is found at index 19; with 24 nines it is the twentieth
    // digit too. Leading zeros do not count towards the length. A bad first byte gives reason 3, a
    // later one reason 4.
    const Case cases[] = {
        {"largest value", "18446744073709551615", 0, 0, 0, std::numeric_limits<uint64_t>::max()},
        {"2^64 overflows at the last digit", "18446744073709551616", 5, 19, 0, 0},
        {"far too long", "999999999999999999999999", 5, 19, 0, 0},
        {"leading zeros", "007", 0, 0, 0, 7},
        {"zero", "0", 0, 0, 0, 0},
        {"many leading zeros then max", "00018446744073709551615", 0, 0, 0, std::numeric_limits<uint64_t>::max()},
        {"trailing letter", "12a", 4, 2, 0, 0},
        {"leading letter", "a1", 3, 0, 0, 0},
        {"leading plus", "+1", 3, 0, 0, 0},
        {"minus", "-1", 3, 0, 0, 0},
        {"inner space", "1 2", 4, 1, 0, 0},
        {"empty", "", 2, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A value no case expects, so a write on refusal would be noticed.
        uint64_t value = 4242;
        AdmissionResult r = zarn_lib_parse_unsigned_parameter(c.text.data(), c.text.size(), &value);
        EXPECT_EQ(r.reason, c.reason);
        EXPECT_EQ(r.offset, c.offset);
        EXPECT_EQ(r.expected, c.expected);
        EXPECT_EQ(value, c.reason == 0 ? c.value : 4242u) << "a refusal writes no value";

        // The same text goes through the C++ parser, which must agree with the C entry and record
        // exactly one refusal.
        BoundaryRejectionReport report{};
        {
            BoundaryRejectionScope scope(report);
            EXPECT_EQ(parseUnsignedParameter(c.text).has_value(), c.reason == 0);
        }
        EXPECT_EQ(report.rejected, c.reason == 0 ? 0u : 1u);
        if (c.reason != 0) {
            EXPECT_EQ(report.first.target, 1u);
            EXPECT_EQ(report.first.length, c.text.size());
        }
    }
    EXPECT_EQ(zarn_lib_parse_unsigned_parameter("1", 1, nullptr).reason, 1u);
}

// The range is 1 to 4294967295. Text that is no number keeps the reason of the unsigned parser; a
// number outside the range gets reason 6.
TEST(WorkerCountSetting, BoundsToThirtyTwoBits) {
    struct Case {
        const char* text;
        bool accepted;
        uint32_t reason;
    };
    for (const Case& c : {Case{"1", true, 0}, Case{"4294967295", true, 0}, Case{"0", false, 6},
                          Case{"4294967296", false, 6}, Case{"x", false, 3}}) {
        SCOPED_TRACE(c.text);
        BoundaryRejectionReport report{};
        {
            BoundaryRejectionScope scope(report);
            EXPECT_EQ(parseWorkerCountSetting(c.text).has_value(), c.accepted);
        }
        if (!c.accepted) {
            EXPECT_EQ(report.first.target, 1u);
            EXPECT_EQ(report.first.reason, c.reason);
            // The upper bound is reported on either side of the range, for 0 as well as for
            // 4294967296.
            if (c.reason == 6) {
                EXPECT_EQ(report.first.expected, 4294967295u);
            }
        }
    }
}

// No text is parsed here: the check gets the length, how many bytes a conversion consumed and its
// value. With 3 of 4 bytes consumed it reports offset 3, the first byte left over, and expects 4.
// Infinity and NaN are refused even though the whole text was consumed.
TEST(RealNumberText, JudgesTheConversion) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        uint64_t length, consumed;
        double value;
        uint32_t reason;
        uint64_t offset, expected, actual;
    };
    const Case cases[] = {
        {"whole and finite", 4, 4, 1.25, 0, 0, 0, 0},
        {"one byte left over", 4, 3, 1.0, 4, 3, 4, 3},
        {"nothing consumed", 3, 0, 0.0, 2, 0, 1, 0},
        {"consumed past the end", 2, 3, 1.0, 1, 2, 2, 3},
        {"infinity", 3, 3, inf, 10, 0, 0, 3},
        {"NaN", 3, 3, std::nan(""), 10, 0, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdmissionResult r = zarn_lib_number_text_check(c.length, c.consumed, c.value);
        EXPECT_EQ(r.reason, c.reason);
        EXPECT_EQ(r.offset, c.offset);
        EXPECT_EQ(r.expected, c.expected);
        EXPECT_EQ(r.actual, c.actual);
    }
}

TEST(RealNumberText, ParsesRegardlessOfLocaleAndRecordsTarget32) {
    struct Case {
        const char* text;
        bool accepted;
        double value;
    };
    // The accepted values are exact in binary, so they can be compared for equality. 1e999 is
    // beyond the largest double, and the words inf and nan are refused like any other unusable
    // text.
    for (const Case& c : {Case{"0.5", true, 0.5}, Case{"-2.75", true, -2.75}, Case{"1e3", true, 1000.0},
                          Case{"0,5", false, 0}, Case{"", false, 0}, Case{"inf", false, 0},
                          Case{"nan", false, 0}, Case{"1e999", false, 0}, Case{"1.5x", false, 0}}) {
        SCOPED_TRACE(c.text);
        BoundaryRejectionReport report{};
        std::optional<double> value;
        {
            BoundaryRejectionScope scope(report);
            value = parseRealParameter(c.text);
        }
        EXPECT_EQ(value.has_value(), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(*value, c.value);
        } else {
            EXPECT_EQ(report.first.target, 32u);
        }
    }
}

TEST(Utf8Check, RefusesMalformedSequences) {
    struct Case {
        const char* name;
        std::string bytes;
        bool valid;
    };
    // The overlong forms spell a character in more bytes than it needs: C0 AF would decode to the
    // plain slash 2F. ED A0 80 would be the surrogate D800, and F4 90 80 80 is 110000, one above
    // the last code point. The literal before the letter a is split, because the hex escape would
    // otherwise swallow that letter.
    const Case cases[] = {
        {"empty", "", true},
        {"ascii", "Bohemian Rhapsody", true},
        {"two-byte", "Beyonc\xC3\xA9", true},
        {"three-byte", "\xE3\x81\x82", true},
        {"four-byte", "\xF0\x9F\x8E\xA4", true},
        {"largest code point", "\xF4\x8F\xBF\xBF", true},
        {"long ascii run then accent", std::string(40, 'a') + "\xC3\xA9", true},
        {"lone continuation", "\x80", false},
        {"overlong slash", "\xC0\xAF", false},
        {"overlong C1", "\xC1\xBF", false},
        {"overlong three-byte", "\xE0\x80\xAF", false},
        {"overlong four-byte", "\xF0\x80\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"F5 lead", "\xF5\x80\x80\x80", false},
        {"FF byte", "\xFF", false},
        {"truncated at end", "abc\xE3\x81", false},
        {"truncated before ascii", "\xE3\x81" "a", false},
        {"invalid after long ascii", std::string(17, 'x') + "\xC3", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zarn_lib_utf8_check(c.bytes.data(), c.bytes.size()), c.valid);
    }
    // A null pointer is accepted only as an empty text. The length of 2^63 must be refused without
    // reading, since the buffer holds a single letter.
    EXPECT_TRUE(zarn_lib_utf8_check(nullptr, 0));
    EXPECT_FALSE(zarn_lib_utf8_check(nullptr, 1));
    EXPECT_FALSE(zarn_lib_utf8_check("a", uint64_t(1) << 63));
}

// The answer is 0 for accepted and 1 for refused. From 1 to 65536 bytes are allowed, so an empty
// text, valid for the UTF-8 check, is refused here; so are a zero byte inside the text and
// malformed UTF-8.
TEST(UntimedLyricsCheck, BoundsAndContent) {
    std::string exact(65536, 'l');
    std::string over(65537, 'l');
    EXPECT_EQ(zarn_lib_untimed_lyrics_check(exact.data(), exact.size()), 0);
    EXPECT_EQ(zarn_lib_untimed_lyrics_check(over.data(), over.size()), 1);
    EXPECT_EQ(zarn_lib_untimed_lyrics_check("la la", 5), 0);
    EXPECT_EQ(zarn_lib_untimed_lyrics_check("", 0), 1);
    EXPECT_EQ(zarn_lib_untimed_lyrics_check(nullptr, 0), 1);
    EXPECT_EQ(zarn_lib_untimed_lyrics_check("a\0b", 3), 1);
    EXPECT_EQ(zarn_lib_untimed_lyrics_check("\xC3(", 2), 1);
}

// Both ends of the size range are allowed, 22 and 536870912. A span from 10 to 21 is 11 long and
// so below 12. An end before its start counts as below any minimum, even 0, where an unsigned
// subtraction would wrap to a huge length. The sum of UINT64_MAX - 1 and 1 reaches the maximum
// exactly; one more stays there and does not wrap to 0.
TEST(SmallChecks, Boundaries) {
    EXPECT_TRUE(zarn_lib_zip_size_out_of_range(21));
    EXPECT_FALSE(zarn_lib_zip_size_out_of_range(22));
    EXPECT_FALSE(zarn_lib_zip_size_out_of_range(536870912));
    EXPECT_TRUE(zarn_lib_zip_size_out_of_range(536870913));
    EXPECT_TRUE(zarn_lib_span_below_12(10, 21));
    EXPECT_FALSE(zarn_lib_span_below_12(10, 22));
    EXPECT_TRUE(zarn_lib_span_below_12(5, 4));
    EXPECT_TRUE(zarn_lib_span_below(0, 3, 4));
    EXPECT_FALSE(zarn_lib_span_below(0, 4, 4));
    EXPECT_TRUE(zarn_lib_span_below(9, 8, 0));
    EXPECT_FALSE(zarn_lib_above_8mib(8388608));
    EXPECT_TRUE(zarn_lib_above_8mib(8388609));
    EXPECT_EQ(zarn_lib_add_saturating(2, 3), 5u);
    EXPECT_EQ(zarn_lib_add_saturating(UINT64_MAX, 1), UINT64_MAX);
    EXPECT_EQ(zarn_lib_add_saturating(UINT64_MAX - 1, 1), UINT64_MAX);
}

}  // namespace
}  // namespace zarn::core
