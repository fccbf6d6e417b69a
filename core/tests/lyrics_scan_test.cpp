/*
 * Tests the low-level readers beneath the lyric adapters: cutting text into lines, reading
 * integers, trimming blanks and reading time values. They report failure through the return value
 * and not by exceptions: split_lines gives a message or null, parse_integer an empty optional, and
 * read_time_value a code that is 0 on success. The time tests share expectTimes, with one table
 * for each mode, and the last test calls the pointer form of read_time_value directly with
 * arguments it must refuse.
 */
#include "lyrics/lyric_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "media_batch/time_value.h"

namespace zarn::core {
namespace {

using lyrics::split_lines;

TEST(LyricLines, CutAtEveryKindOfBreak) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
    };
    // A break ends a line and doesn't open another, so "a\r" is one line, "\n" is one empty line
    // and empty text is none. CR with LF directly after it counts once, but LF then CR counts
    // twice.
    const Case cases[] = {
        {"mixed breaks", "a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"empty line kept", "a\n\nb\n", {"a", "", "b"}},
        {"single LF", "\n", {""}},
        {"CR then LF is one break", "a\r\n\r\nb", {"a", "", "b"}},
        {"LF then CR is two breaks", "a\n\rb", {"a", "", "b"}},
        {"empty text", "", {}},
        {"only a byte order mark", "\xEF\xBB\xBF", {}},
        {"byte order mark dropped", "\xEF\xBB\xBFWEBVTT\n", {"WEBVTT"}},
        {"blanks kept", " a\t\n", {" a\t"}},
        {"trailing CR", "a\r", {"a"}},
        {"CR only", "a\rb\r\rc\r", {"a", "b", "", "c"}},
        {"CR before a later LF", "a\rb\nc", {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Views don't own their bytes, so they are compared while c.text is still alive.
        std::vector<std::string_view> lines;
        ASSERT_EQ(split_lines(c.text, lines), nullptr);
        ASSERT_EQ(lines.size(), c.lines.size());
        for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], c.lines[i]);
    }
}

TEST(LyricLines, RefuseNulOversizeAndLongLines) {
    struct Case {
        const char* name;
        std::string text;
        const char* message;  // null: accepted
    };
    // Both limits are tested on either side. The break doesn't count towards a line, as 8192 bytes
    // followed by "\n" still pass.
    const Case cases[] = {
        {"line of 8192 bytes", std::string(8192, 'x') + "\n", nullptr},
        {"line of 8193 bytes", std::string(8193, 'x'), "Lyric line exceeds limit"},
        {"long line after a break", "a\n" + std::string(8193, 'x'), "Lyric line exceeds limit"},
        {"NUL byte", std::string("a\0b", 3), "Lyrics require decoded UTF-8 without NUL"},
        {"text of 262145 bytes", std::string(262145, '\n'), "Lyric input exceeds byte limit"},
        {"text of 262144 bytes", std::string(262144, '\n'), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string_view> lines;
        const char* message = split_lines(c.text, lines);
        if (c.message == nullptr) {
            EXPECT_EQ(message, nullptr);
        } else {
            // Compares the characters; EXPECT_EQ would compare the two pointers.
            EXPECT_STREQ(message, c.message);
        }
    }
}

// Blanks and a plus sign are refused, so callers that allow them must remove them first. Leading
// zeros don't count towards overflow, and the smallest int64_t must be read although its positive
// counterpart doesn't fit.
TEST(LyricIntegers, ReadDigitsWithOptionalMinusOnly) {
    struct Case {
        std::string text;
        std::optional<int64_t> value;
    };
    const Case cases[] = {
        {"007", 7},
        {"-0", 0},
        {"-12", -12},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"+5", std::nullopt},
        {"5 ", std::nullopt},
        {" 5", std::nullopt},
        {"-", std::nullopt},
        {"", std::nullopt},
        {"1-2", std::nullopt},
        {"--1", std::nullopt},
        {"000000000000000000000000000012", 12},
        {"-1000000000000000000", -1000000000000000000},
        {"1234567890123456789x", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text '" + c.text + "'");
        EXPECT_EQ(lyrics::parse_integer(c.text), c.value);
    }
}

TEST(LyricTrim, RemovesOnlySpaceAndTab) {
    EXPECT_EQ(lyrics::trimBlanks(" \t a b\t "), "a b");
    // The no-break space and the CR must stay. The literal is split because a hex escape takes in
    // all hex digits that follow it, and "a" is one.
    EXPECT_EQ(lyrics::trimBlanks("\xC2\xA0" "a\r"), "\xC2\xA0" "a\r");
    EXPECT_EQ(lyrics::trimLeadingBlanks("\t a "), "a ");
    EXPECT_EQ(lyrics::trimBlanks(" \t "), "");
}

// With a code other than 0 the ms value isn't compared, so such cases just put 0 there.
struct TimeCase {
    const char* text;
    uint32_t code;
    int64_t ms;
};

void expectTimes(media_batch::TimeMode mode, std::initializer_list<TimeCase> cases) {
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(std::string("time '") + c.text + "'");
        // No case expects -1, so a reader that reports success without storing a time is noticed.
        int64_t ms = -1;
        uint32_t code = media_batch::read_time_value(c.text, mode, ms);
        EXPECT_EQ(code, c.code);
        if (c.code == 0) {
            EXPECT_EQ(ms, c.ms);
        }
    }
}

TEST(LyricTimeValues, LrcTimes) {
    // "0000007:05.1" is 7 * 60000 + 5000 + 100 = 425100. Minutes go up to 100000, with leading
    // zeros allowed. The codes also fix which fault is named: a fraction of twenty digits gives 5
    // for its length, not 1 as a number that can't be read.
    expectTimes(media_batch::TimeMode::Lrc, {
        {"1:02", 0, 62000},
        {"1:2", 0, 62000},
        {"01:02.5", 0, 62500},
        {"01:02.50", 0, 62500},
        {"01:02.005", 0, 62005},
        {"00:00.20", 0, 200},
        {"100000:59.999", 0, 100000LL * 60000 + 59999},
        {"00:60", 4, 0},
        {"100001:00", 4, 0},
        {"1:02.", 5, 0},
        {"1:02.1234", 5, 0},
        {"1:02.77777777777777777777", 5, 0},
        {"1:02.-5", 6, 0},
        {"1:02.x", 1, 0},
        {"1:a", 3, 0},
        {"1:", 3, 0},
        {":01", 2, 0},
        {"", 2, 0},
        {"102", 2, 0},
        {"1a:02", 1, 0},
        {"1:02:03", 1, 0},
        {"99999999999999999999:00", 1, 0},
        {"1:123", 4, 0},
        {"0000007:05.1", 0, 425100},
        {"0:0", 0, 0},
        {"1:02.5x", 1, 0},
        {"1:02 ", 1, 0},
    });
}

TEST(LyricTimeValues, SrtTimes) {
    // Hours are required, with at least two digits and at most 1000. An hour count too long for an
    // integer gives 1, while 1001 is read and then gives 9.
    expectTimes(media_batch::TimeMode::Srt, {
        {"00:01:02,500", 0, 62500},
        {"1000:00:00,000", 0, 1000LL * 3600000},
        {"123:59:59,999", 0, 123LL * 3600000 + 3599999},
        {"0:01:02,500", 8, 0},
        {"a0:01:02,500", 8, 0},
        {"1001:00:00,000", 9, 0},
        {"99999999999999999999:00:00,000", 1, 0},
        {"01:02,500", 10, 0},
        {"00:01:02.500", 11, 0},
        {"00:01:02,50", 11, 0},
        {"00:1:02,500", 11, 0},
        {"00:61:02,500", 12, 0},
        {"00:01:60,000", 12, 0},
        {"00-01", 7, 0},
    });
}

TEST(LyricTimeValues, WebVttTimes) {
    // Hours may be left out but need two digits when present. Without them "60:00.000" is minute
    // 60 and fails; it isn't turned into an hour.
    expectTimes(media_batch::TimeMode::WebVtt, {
        {"01:02.500", 0, 62500},
        {"00:01:02.500", 0, 62500},
        {"00:00.000", 0, 0},
        {"1:02.500", 11, 0},
        {"01:02,500", 11, 0},
        {"01:02.5000", 11, 0},
        {"60:00.000", 12, 0},
        {"0:00:00.000", 8, 0},
        {"00:00:00:000", 11, 0},
    });
}

// The first four calls spoil one argument each: the mode, the result pointer, the text pointer and
// the length.
TEST(LyricTimeValues, RefusedCallsGiveCode13) {
    int64_t slot = 7;
    const char text[] = "1:02";
    EXPECT_EQ(media_batch::read_time_value(text, 4, 3, &slot), 13u);
    EXPECT_EQ(media_batch::read_time_value(text, 4, 0, nullptr), 13u);
    EXPECT_EQ(media_batch::read_time_value(nullptr, 4, 0, &slot), 13u);
    // The array has only five bytes, so the length must be refused before the text is read.
    EXPECT_EQ(media_batch::read_time_value(text, 262145, 0, &slot), 13u);
    // Aligned so that the next call is wrong only in that the result would overlap its own text.
    // The call after it reads from a separate text and is wrong only in the odd address of the
    // result.
    alignas(8) char buffer[16] = "1:02";
    EXPECT_EQ(media_batch::read_time_value(buffer, 4, 0, reinterpret_cast<int64_t*>(buffer)), 13u);
    EXPECT_EQ(media_batch::read_time_value(text, 4, 0, reinterpret_cast<int64_t*>(buffer + 1)), 13u);
    // A refused call must leave the result as it was.
    EXPECT_EQ(slot, 7);
    // An unknown code falls back to the message of code 13.
    EXPECT_STREQ(lyrics::timeErrorMessage(99), lyrics::timeErrorMessage(13));
    EXPECT_STREQ(lyrics::timeErrorMessage(10), "SRT requires hours");
}

}  // namespace
}  // namespace zarn::core
