/*
 * Pins down what parseLrcLyrics accepts and refuses in its two modes: with false it reads line
 * times only, with true also word times in angle brackets. Accepted texts are checked through the
 * returned document. Refused ones go through lyricRefusal, which turns the exception into its
 * message, and that message is compared whole, so a change of wording in the parser needs the same
 * change here. The limit tests build their input in loops to land exactly on a limit and then one
 * step beyond it.
 */
#include <gtest/gtest.h>

#include <string>

#include "lyrics/lyric_document.h"
#include "lyrics_fixture.h"

namespace zarn::core {
namespace {

// Lines come out by time, not in file order. The line with two timestamps gives an entry at each,
// so four timed lines make five entries.
TEST(LrcLyrics, LineTimedFileBecomesSortedTimeline) {
    // Fractions are decimal places: .5 is 500 ms and .25 is 250 ms. A timestamp without text stays
    // as an empty line, and a bracket after the text has begun is ordinary text.
    const std::string text =
        "[ti:Song Title]\n"
        "[AR:Someone]\n"
        "\n"
        "[00:12.00]Line two\n"
        "[00:01.5][00:30.25]Chorus\n"
        "[00:05.000] leading blank [kept]\n"
        "[00:20]\n";
    LyricDocument document = parseLrcLyrics(text, false);
    EXPECT_EQ(document.profile, "lrc-line");
    EXPECT_TRUE(document.timed);
    EXPECT_EQ(document.audio, "");
    EXPECT_EQ(document.startMs, 0);
    EXPECT_FALSE(document.endMs);
    EXPECT_EQ(document.offsetMs, 0);
    EXPECT_TRUE(document.notices.empty());
    // Tag names are stored in lower case while values keep their case, so [AR:Someone] is found
    // under "ar".
    const std::map<std::string, std::string> headers = {{"ar", "Someone"}, {"ti", "Song Title"}};
    EXPECT_EQ(document.headers, headers);
    struct Expected {
        int64_t start;
        std::string text;
    };
    const Expected expected[] = {
        {1500, "Chorus"}, {5000, " leading blank [kept]"}, {12000, "Line two"}, {20000, ""}, {30250, "Chorus"}};
    // Also keeps the loop below from reading past the end of the expected list.
    ASSERT_EQ(document.lines.size(), std::size(expected));
    for (size_t i = 0; i < document.lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(document.lines[i].startMs, expected[i].start);
        EXPECT_EQ(document.lines[i].text, expected[i].text);
        // The start of the following line isn't taken as an end: the first "Chorus" at 1500 has
        // none although a line follows at 5000.
        EXPECT_FALSE(document.lines[i].endMs);
        EXPECT_TRUE(document.lines[i].words.empty());
        EXPECT_EQ(document.lines[i].voice, "");
    }
}

// Needs a stable sort. The three lines at 1000 keep the order in which they were written, and only
// "b" at 2000 moves, from first to last.
TEST(LrcLyrics, EqualStartsKeepFileOrder) {
    LyricDocument document = parseLrcLyrics("[00:02]b\n[00:01]first\n[00:01]second\n[00:01]third\n", false);
    ASSERT_EQ(document.lines.size(), 4u);
    EXPECT_EQ(document.lines[0].text, "first");
    EXPECT_EQ(document.lines[1].text, "second");
    EXPECT_EQ(document.lines[2].text, "third");
    EXPECT_EQ(document.lines[3].text, "b");
}

// The offset is subtracted from line and word times alike. With 500, the line at 200 starts at
// -300 and ends at 1500, so a time below zero is kept and not raised to zero.
TEST(LrcLyrics, OffsetMovesEveryTimeEarlier) {
    struct Case {
        const char* name;
        std::string tag;
        int64_t offset;
    };
    const Case cases[] = {
        {"plain", "[offset:500]", 500},
        {"capitals", "[OFFSET:500]", 500},
        {"plus sign", "[offset:+500]", 500},
        {"plus then minus", "[offset:+-5]", -5},
        {"negative", "[offset:-1000]", -1000},
        {"largest", "[offset:2147483647]", 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No text follows the closing <00:02.00>, so it makes no word. It ends both the last word
        // and the line.
        LyricDocument document = parseLrcLyrics(c.tag + "\n[00:00.20]<00:00.20>a <00:01.00>b<00:02.00>\n", true);
        EXPECT_EQ(document.offsetMs, c.offset);
        ASSERT_EQ(document.lines.size(), 1u);
        const LyricLine& line = document.lines[0];
        EXPECT_EQ(line.startMs, 200 - c.offset);
        EXPECT_EQ(line.endMs, 2000 - c.offset);
        ASSERT_EQ(line.words.size(), 2u);
        EXPECT_EQ(line.words[0].startMs, 200 - c.offset);
        EXPECT_EQ(line.words[0].endMs, 1000 - c.offset);
        EXPECT_EQ(line.words[1].startMs, 1000 - c.offset);
        EXPECT_EQ(line.words[1].endMs, 2000 - c.offset);
        // The header keeps the offset as written, plus signs included. "[offset:" takes 8
        // characters and "]" one more, so the 13 characters of "[offset:+500]" leave substr(8, 4),
        // which is "+500".
        EXPECT_EQ(document.headers.at("offset"), c.tag.substr(8, c.tag.size() - 9));
    }
}

// Metadata may lead a timed line, while the opposite order is refused below. Names that differ
// only in case share one entry, and [:] gives an entry with an empty name and value.
TEST(LrcLyrics, MetadataBeforeTimestampOnOneLineIsStored) {
    LyricDocument document = parseLrcLyrics("[by:me][00:01]x\n[By:you]\n[:]\n", false);
    EXPECT_EQ(document.headers.at("by"), "you");  // a later tag replaces the value
    EXPECT_EQ(document.headers.at(""), "");
    ASSERT_EQ(document.lines.size(), 1u);
    EXPECT_EQ(document.lines[0].startMs, 1000);
}

// A word ends where the next timestamp stands, so "Hel" runs from 1000 to 1500. The last timestamp
// of the first line has no text and gives the end of both "world" and the line.
TEST(LrcLyrics, WordTimedLines) {
    LyricDocument document = parseLrcLyrics(
        "[00:01.00]<00:01.00>Hel<00:01.50>lo <00:02.00>world<00:03.00>\n"
        "[00:04.00]<00:04.50>open\n"
        "[00:05.00]plain line\n",
        true);
    EXPECT_EQ(document.profile, "lrc-angle-word");
    ASSERT_EQ(document.lines.size(), 3u);
    const LyricLine& first = document.lines[0];
    EXPECT_EQ(first.text, "Hello world");
    EXPECT_EQ(first.endMs, 3000);
    ASSERT_EQ(first.words.size(), 3u);
    EXPECT_EQ(first.words[0].text, "Hel");
    EXPECT_EQ(first.words[0].startMs, 1000);
    EXPECT_EQ(first.words[0].endMs, 1500);
    EXPECT_EQ(first.words[1].text, "lo ");
    EXPECT_EQ(first.words[2].startMs, 2000);
    EXPECT_EQ(first.words[2].endMs, 3000);
    EXPECT_EQ(first.words[2].type, 0);
    EXPECT_FALSE(first.words[2].pitch);
    // Nothing closes this line, so neither the word nor the line has an end, although another line
    // follows.
    const LyricLine& second = document.lines[1];
    EXPECT_FALSE(second.endMs);
    ASSERT_EQ(second.words.size(), 1u);
    EXPECT_FALSE(second.words[0].endMs);
    // Word mode also takes a line without word timestamps and leaves its word list empty.
    EXPECT_EQ(document.lines[2].text, "plain line");
    EXPECT_TRUE(document.lines[2].words.empty());
}

TEST(LrcLyrics, TimestampLimits) {
    std::string full;
    // Here one line makes one cue, so 4096 lines land exactly on the limit and the line added
    // below is the 4097th.
    for (int i = 0; i < 4096; ++i) full += "[00:01]x\n";
    EXPECT_EQ(parseLrcLyrics(full, false).lines.size(), 4096u);
    EXPECT_EQ(lyricRefusal([&] { parseLrcLyrics(full + "[00:02]y\n", false); }), "Too many lyric cues");

    // Repeated timestamps count towards the cues, in the order written.
    std::string repeated;
    // A thousand timestamps of five bytes, with text and break, make a line of 5002 bytes, which
    // stays below the 8192 bytes that split_lines allows for a line.
    for (int i = 0; i < 1000; ++i) repeated += "[0:1]";
    std::string many;
    for (int i = 0; i < 4; ++i) many += repeated + "x\n";
    // Five lines give 4 * 1000 + 5 = 4005 cues, which is within 4096. A fifth full line makes 5000
    // and is refused.
    EXPECT_EQ(parseLrcLyrics(many + "[0:2][0:3][0:4][0:5][0:6]x\n", false).lines.size(), 4005u);
    EXPECT_EQ(lyricRefusal([&] { parseLrcLyrics(many + repeated + "x\n", false); }), "Too many lyric cues");
}

TEST(LrcLyrics, WordLimitCountsNonEmptyWords) {
    std::string text;
    for (int line = 0; line < 16; ++line) {
        text += "[0:1]";
        for (int word = 0; word < 1024; ++word) text += "<0:1>w";
        // Closes the last word without adding one. The 16 lines hold 16 * 1024 = 16384 words,
        // which is just allowed; were the closing timestamps counted as well, the sum would be
        // 16400 and the text refused.
        text += "<0:2>\n";
    }
    EXPECT_EQ(parseLrcLyrics(text, true).lines.size(), 16u);
    EXPECT_EQ(lyricRefusal([&] { parseLrcLyrics(text + "[00:03]<00:03>x\n", true); }), "Too many lyric words");
}

TEST(LrcLyrics, Refusals) {
    struct Case {
        const char* name;
        std::string text;
        // Selects word mode; the cases that concern angle brackets depend on it.
        bool words;
        const char* message;
    };
    // Offsets have the range of a signed 32-bit number, so 2147483648 is one too large. In line
    // mode a "<" is refused even where no time follows, as in "I <3 you". The text with a NUL is
    // given its length of 9, since the string would otherwise end before that byte.
    const Case cases[] = {
        {"untimed line", "[00:01]a\nplain\n", false, "Untimed LRC line"},
        {"leading blank", " [00:01]a\n", false, "Untimed LRC line"},
        {"unclosed tag", "[00:01", false, "Unclosed LRC tag"},
        {"metadata without colon", "[title]\n[00:01]a\n", false, "Invalid LRC metadata"},
        {"two offsets", "[offset:1]\n[00:01]a\n[Offset:2]\n", false, "Multiple LRC offsets"},
        {"offset with blank", "[offset: 5]\n[00:01]a\n", false, "Invalid lyric number"},
        {"offset with two plus signs", "[offset:++5]\n[00:01]a\n", false, "Invalid lyric number"},
        {"offset empty", "[offset:]\n[00:01]a\n", false, "Invalid lyric number"},
        {"offset too large", "[offset:2147483648]\n[00:01]a\n", false, "LRC offset outside limits"},
        {"offset too small", "[offset:-2147483649]\n[00:01]a\n", false, "LRC offset outside limits"},
        {"metadata after timestamp", "[00:01][ti:x]a\n", false, "Metadata inside timed LRC line"},
        {"text after metadata", "[ti:x] words\n", false, "Text after LRC metadata"},
        {"bad timestamp", "[00:60]a\n", false, "Lyric time outside limits"},
        {"bad fraction", "[00:01.]a\n", false, "Invalid lyric time fraction"},
        {"angle bracket in line profile", "[00:01]I <3 you\n", false, "Enhanced LRC requires word profile"},
        {"repeated word-timed line", "[00:01][00:02]<00:01>a\n", true,
         "Repeated word-timed LRC requires explicit resolution"},
        {"text before first word", "[00:01]a<00:02>b\n", true, "Text without enhanced LRC timestamp"},
        {"unclosed word timestamp", "[00:01]<00:02 b\n", true, "Unclosed word timestamp"},
        {"word before line", "[00:02]<00:01>a\n", true, "Unordered word timing"},
        {"words out of order", "[00:01]<00:03>a<00:02>b\n", true, "Unordered word timing"},
        {"bad word time", "[00:01]<x>a\n", true, "Invalid lyric timestamp"},
        {"empty intermediate word", "[00:01]<00:01><00:02>b\n", true, "Empty intermediate LRC word"},
        {"metadata only", "[ti:x]\n[ar:y]\n", false, "LRC contains no timed lyrics"},
        {"empty text", "", false, "LRC contains no timed lyrics"},
        {"NUL", std::string("[00:01]a\0", 9), false, "Lyrics require decoded UTF-8 without NUL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An accepted text gives "" here and so fails against the expected message.
        EXPECT_EQ(lyricRefusal([&] { parseLrcLyrics(c.text, c.words); }), c.message);
    }
}

// Word times may repeat but not go back. The first word then starts and ends at 1000 and has no
// length, whereas 00:03 followed by 00:02 is refused above.
TEST(LrcLyrics, EqualWordTimesPass) {
    LyricDocument document = parseLrcLyrics("[00:01]<00:01>a<00:01>b\n", true);
    ASSERT_EQ(document.lines[0].words.size(), 2u);
    EXPECT_EQ(document.lines[0].words[0].endMs, 1000);
}

}  // namespace
}  // namespace zarn::core
