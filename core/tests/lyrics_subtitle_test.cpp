/*
 * Checks parseSubtitleLyrics for SRT and WebVTT, chosen by its second argument, and
 * decode_entities on its own. Most accepted texts are listed as CueCase tables: a loop parses the
 * text, expectCues compares times and plain text, and the notices show whether styling was
 * dropped. WebVTT also has tests for inline timestamps, which become words, and for voice tags.
 * Refused texts are compared by message through lyricRefusal, and the last test holds three
 * fixture files against one list of cue times.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lyrics/lyric_document.h"
#include "lyrics/subtitle_entities.h"
#include "lyrics_fixture.h"

namespace zarn::core {
namespace {

// Comes at most once for a document, however many tags were dropped, so the tests compare the
// whole list of notices and not just its presence.
constexpr const char* kNotice = "Subtitle styling/layout is presented as plain text";

// Times are in milliseconds. They need 64 bits: the 1000 hours of one case are 3600000000, more
// than a signed 32-bit number holds.
struct Cue {
    int64_t start;
    int64_t end;
    std::string text;
};

// A failed ASSERT_EQ leaves only this function and the caller goes on. A caller that indexes the
// lines afterwards needs an assertion of its own.
void expectCues(const LyricDocument& document, const std::vector<Cue>& cues) {
    ASSERT_EQ(document.lines.size(), cues.size());
    for (size_t i = 0; i < cues.size(); ++i) {
        SCOPED_TRACE("cue " + std::to_string(i));
        EXPECT_EQ(document.lines[i].startMs, cues[i].start);
        // endMs is optional, and an absent end doesn't equal any number, so a cue that lost its
        // end fails here.
        EXPECT_EQ(document.lines[i].endMs, cues[i].end);
        EXPECT_EQ(document.lines[i].text, cues[i].text);
    }
}

// A subtitle text and the cues it must give; `notice` when styling was dropped.
struct CueCase {
    const char* name;
    std::string text;
    std::vector<Cue> cues;
    // True for dropped tags and also, in WebVTT, for cue settings and for STYLE and REGION blocks.
    // Comments and decoded entities don't count as styling.
    bool notice;
};

TEST(SrtLyrics, CuesComeOutSortedWithPlainText) {
    // Cues are sorted by start time. The identifier must be an integer when there is one, but its
    // value has no effect, so 3, 1, 2 come out by their times. Only entities in the known
    // lower-case spelling are decoded, which leaves "&#38;" and "&AMP;" as written. A cue of
    // nothing but tags is kept with empty text, while one without any payload line is refused
    // further down.
    const CueCase cases[] = {
        {"numbered out of order",
         "3\n00:00:05,000 --> 00:00:06,000\nthird\n\n1\n00:00:01,000 --> 00:00:02,000\nfirst\n\n"
         "2\n00:00:03,000 --> 00:00:04,000\nsecond\n",
         {{1000, 2000, "first"}, {3000, 4000, "second"}, {5000, 6000, "third"}}, false},
        {"no identifier line", "00:00:01,000 --> 00:00:02,000\nbare\n", {{1000, 2000, "bare"}}, false},
        {"negative identifier", "-4\n00:00:01,000 --> 00:00:02,000\nx\n", {{1000, 2000, "x"}}, false},
        {"identifier with blanks", " 7\t\n00:00:01,000 --> 00:00:02,000\nx\n", {{1000, 2000, "x"}}, false},
        {"italics dropped", "1\n00:00:01,000 --> 00:00:02,000\n<i>lean</i> on\n", {{1000, 2000, "lean on"}}, true},
        {"font tag dropped", "1\n00:00:01,000-->00:00:02,000\n<font color=\"red\">red</font>\n",
         {{1000, 2000, "red"}}, true},
        {"two payload lines", "1\r\n00:00:01,000 --> 00:00:02,000\r\none\r\ntwo\r\n\r\n", {{1000, 2000, "one\ntwo"}},
         false},
        {"entities", "1\n00:00:01,000 --> 00:00:02,000\nTom &amp; Jerry &#38; &AMP;\n",
         {{1000, 2000, "Tom & Jerry &#38; &AMP;"}}, false},
        {"unclosed tag kept", "1\n00:00:01,000 --> 00:00:02,000\na <b c\n", {{1000, 2000, "a <b c"}}, false},
        {"only tags", "1\n00:00:01,000 --> 00:00:02,000\n<i></i>\n", {{1000, 2000, ""}}, true},
        {"large hours", "1\n100:00:00,000 --> 1000:00:00,000\nx\n", {{360000000, 3600000000, "x"}}, false},
    };
    for (const CueCase& c : cases) {
        SCOPED_TRACE(c.name);
        LyricDocument document = parseSubtitleLyrics(c.text, false);
        EXPECT_EQ(document.profile, "srt-plain");
        expectCues(document, c.cues);
        EXPECT_EQ(document.notices, c.notice ? std::vector<std::string>{kNotice} : std::vector<std::string>{});
        // SRT has no inline timestamps, so its lines must not carry words.
        for (const LyricLine& line : document.lines) EXPECT_TRUE(line.words.empty());
        EXPECT_TRUE(document.headers.empty());
        // The end of the last cue isn't taken over as the end of the document.
        EXPECT_FALSE(document.endMs);
    }
}

// Cue timing and text cases in the manner of the web platform's WebVTT
// parsing tests, where their rules and ours agree.
TEST(WebVttLyrics, HeaderTimingAndText) {
    // Lines after the header up to the first empty one are skipped, as is a NOTE block. Dropping a
    // tag keeps its content, so the ruby case gives "xy" with the annotation in the text. Entities
    // are decoded once: "&amp;lt;" becomes "&lt;" and not "<".
    const CueCase cases[] = {
        {"minimal", "WEBVTT\n\n00:00.000 --> 00:01.000\ntext\n", {{0, 1000, "text"}}, false},
        {"header with text after space", "WEBVTT FILE\n\n00:00.000 --> 00:01.000\na\n", {{0, 1000, "a"}}, false},
        {"header with text after tab", "WEBVTT\tx\n\n00:00.000 --> 00:01.000\na\n", {{0, 1000, "a"}}, false},
        {"byte order mark", "\xEF\xBB\xBFWEBVTT\n\n00:00.000 --> 00:01.000\na\n", {{0, 1000, "a"}}, false},
        {"header block skipped", "WEBVTT\nKind: captions\nLanguage: en\n\n00:00.000 --> 00:01.000\na\n",
         {{0, 1000, "a"}}, false},
        {"CR line breaks", "WEBVTT\r\r00:00.000 --> 00:01.000\ra\r", {{0, 1000, "a"}}, false},
        {"arrow without spaces", "WEBVTT\n\n00:00.000-->00:01.000\na\n", {{0, 1000, "a"}}, false},
        {"tabs around arrow", "WEBVTT\n\n00:00.000\t-->\t00:01.000\na\n", {{0, 1000, "a"}}, false},
        {"hours", "WEBVTT\n\n01:00:00.000 --> 01:00:00.001\na\n", {{3600000, 3600001, "a"}}, false},
        {"many hour digits", "WEBVTT\n\n0000:00:00.500 --> 00:01.000\na\n", {{500, 1000, "a"}}, false},
        {"identifier", "WEBVTT\n\ncue-1 with words\n00:00.000 --> 00:01.000\na\n", {{0, 1000, "a"}}, false},
        {"settings ignored", "WEBVTT\n\n00:00.000 --> 00:01.000 align:start line:0\na\n", {{0, 1000, "a"}}, true},
        {"note block", "WEBVTT\n\nNOTE a comment\nmore\n\nNOTE\n\n00:00.000 --> 00:01.000\na\n", {{0, 1000, "a"}},
         false},
        {"style block", "WEBVTT\n\nSTYLE\n::cue { color: red }\n\n00:00.000 --> 00:01.000\na\n", {{0, 1000, "a"}},
         true},
        {"region block", "WEBVTT\n\nREGION\nid:r1\n\n00:00.000 --> 00:01.000\na\n", {{0, 1000, "a"}}, true},
        {"class tag", "WEBVTT\n\n00:00.000 --> 00:01.000\n<c.yellow>a</c> b\n", {{0, 1000, "a b"}}, true},
        {"bold italic underline", "WEBVTT\n\n00:00.000 --> 00:01.000\n<b>a</b><i>b</i><u>c</u>\n",
         {{0, 1000, "abc"}}, true},
        {"ruby", "WEBVTT\n\n00:00.000 --> 00:01.000\n<ruby>x<rt>y</rt></ruby>\n", {{0, 1000, "xy"}}, true},
        {"entities", "WEBVTT\n\n00:00.000 --> 00:01.000\n&lt;&gt;&amp;&nbsp;&lrm;&rlm;&amp;lt;\n",
         {{0, 1000, "<>& \xE2\x80\x8E\xE2\x80\x8F&lt;"}}, false},
        {"unknown entity kept", "WEBVTT\n\n00:00.000 --> 00:01.000\n&copy; &#x26;\n", {{0, 1000, "&copy; &#x26;"}},
         false},
        {"equal starts", "WEBVTT\n\n00:01.000 --> 00:02.000\na\n\n00:01.000 --> 00:03.000\nb\n",
         {{1000, 2000, "a"}, {1000, 3000, "b"}}, false},
    };
    for (const CueCase& c : cases) {
        SCOPED_TRACE(c.name);
        LyricDocument document = parseSubtitleLyrics(c.text, true);
        EXPECT_EQ(document.profile, "webvtt-cue-inline");
        expectCues(document, c.cues);
        EXPECT_EQ(document.notices, c.notice ? std::vector<std::string>{kNotice} : std::vector<std::string>{});
    }
}

// A timestamp ends the word before it and starts the next one. The text before the first timestamp
// takes its start from the cue, here 1000.
TEST(WebVttLyrics, InlineTimestampsBecomeWords) {
    LyricDocument document = parseSubtitleLyrics(
        "WEBVTT\n\n00:01.000 --> 00:03.000\nNever <00:01.500>gonna <00:00:02.000>give\n", true);
    ASSERT_EQ(document.lines.size(), 1u);
    const LyricLine& line = document.lines[0];
    EXPECT_EQ(line.text, "Never gonna give");
    ASSERT_EQ(line.words.size(), 3u);
    const int64_t starts[] = {1000, 1500, 2000};
    // The last word has no end, although the cue itself ends at 3000.
    const std::optional<int64_t> ends[] = {1500, 2000, std::nullopt};
    const char* texts[] = {"Never ", "gonna ", "give"};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(line.words[i].startMs, starts[i]);
        EXPECT_EQ(line.words[i].endMs, ends[i]);
        EXPECT_EQ(line.words[i].text, texts[i]);
    }
    // Inline timestamps are timing and not styling, so on their own they give no notice.
    EXPECT_TRUE(document.notices.empty());

    // Tags and entities inside a word; text before the first timestamp may be empty.
    LyricDocument tagged = parseSubtitleLyrics(
        "WEBVTT\n\n00:01.000 --> 00:03.000\n<00:01.200><b>Tom</b> &amp; <00:02.000>Jerry\n", true);
    // Nothing stands before the first timestamp, so no word is made for the cue's own start at
    // 1000 and the first word begins at 1200.
    ASSERT_EQ(tagged.lines[0].words.size(), 2u);
    EXPECT_EQ(tagged.lines[0].words[0].startMs, 1200);
    // Tags are dropped and entities decoded inside the words as well, so that "Tom & " and "Jerry"
    // put together give exactly the text of the line.
    EXPECT_EQ(tagged.lines[0].words[0].text, "Tom & ");
    EXPECT_EQ(tagged.lines[0].text, "Tom & Jerry");
    EXPECT_EQ(tagged.notices.size(), 1u);
}

TEST(WebVttLyrics, VoiceTagNamesTheCue) {
    LyricDocument document = parseSubtitleLyrics(
        "WEBVTT\n\n00:01.000 --> 00:02.000\n<v  Rock &amp; Roll >Hi</v> <v Bob>there\n\n"
        "00:03.000 --> 00:04.000\n<v.loud Esme>x\n",
        true);
    ASSERT_EQ(document.lines.size(), 2u);
    // The last voice tag of a cue wins, so "Bob" replaces the name given before "Hi".
    EXPECT_EQ(document.lines[0].voice, "Bob");
    EXPECT_EQ(document.lines[0].text, "Hi there");
    EXPECT_EQ(document.lines[1].voice, "");  // only "v" and a space opens a voice
    // Both cues contain tags, yet the document has a single notice.
    EXPECT_EQ(document.notices.size(), 1u);
    // With no second tag to replace it, the first name can be seen: blanks around it are trimmed
    // and its entity is decoded.
    LyricDocument single = parseSubtitleLyrics("WEBVTT\n\n00:01.000 --> 00:02.000\n<v  Rock &amp; Roll >Hi\n", true);
    EXPECT_EQ(single.lines[0].voice, "Rock & Roll");
}

TEST(SubtitleLyrics, Refusals) {
    struct Case {
        const char* name;
        std::string text;
        bool webVtt;
        const char* message;
    };
    // SRT and WebVTT differ in several rules here. An SRT identifier must be a number, but a
    // WebVTT one may be any text; SRT refuses text after the end time, but WebVTT only ignores it;
    // and WebVTT refuses cues whose starts go back, where SRT sorts them. Inline timestamps must
    // lie strictly inside the cue and keep rising: in a cue from 1000 to 3000, the times 1000,
    // 3000 and a second 2000 are all refused. That is stricter than in LRC, where equal word times
    // pass.
    const Case cases[] = {
        {"no header", "00:00.000 --> 00:01.000\na\n", true, "Missing WEBVTT header"},
        {"header glued to text", "WEBVTTX\n\n00:00.000 --> 00:01.000\na\n", true, "Missing WEBVTT header"},
        {"lower-case header", "webvtt\n\n00:00.000 --> 00:01.000\na\n", true, "Missing WEBVTT header"},
        {"empty WebVTT", "", true, "Missing WEBVTT header"},
        {"only a header", "WEBVTT\n\n", true, "Subtitle contains no cues"},
        {"only notes", "WEBVTT\n\nNOTE x\n", true, "Subtitle contains no cues"},
        {"empty SRT", "\n\n", false, "Subtitle contains no cues"},
        {"SRT identifier not a number", "one\n00:00:01,000 --> 00:00:02,000\na\n", false, "Invalid lyric number"},
        {"SRT identifier with plus", "+1\n00:00:01,000 --> 00:00:02,000\na\n", false, "Invalid lyric number"},
        {"identifier at the end", "WEBVTT\n\nlonely", true, "Subtitle identifier without timing"},
        {"identifier then text", "1\nnot a timing\n", false, "Missing subtitle interval"},
        {"SRT settings", "1\n00:00:01,000 --> 00:00:02,000 X1:0\na\n", false, "Unsupported SRT timing settings"},
        {"end equals start", "1\n00:00:01,000 --> 00:00:01,000\na\n", false, "Subtitle end precedes start"},
        {"end before start", "WEBVTT\n\n00:02.000 --> 00:01.000\na\n", true, "Subtitle end precedes start"},
        {"unordered WebVTT", "WEBVTT\n\n00:02.000 --> 00:03.000\na\n\n00:01.000 --> 00:03.000\nb\n", true,
         "Unordered VTT cue starts"},
        {"empty cue", "1\n00:00:01,000 --> 00:00:02,000\n\n2\n", false, "Empty subtitle cue"},
        {"cue at the end", "WEBVTT\n\n00:00.000 --> 00:01.000", true, "Empty subtitle cue"},
        {"SRT without hours", "1\n01:02,500 --> 01:03,000\na\n", false, "SRT requires hours"},
        {"SRT with full stop", "1\n00:00:01.000 --> 00:00:02.000\na\n", false, "Invalid subtitle time geometry"},
        {"WebVTT with comma", "WEBVTT\n\n00:00,000 --> 00:01,000\na\n", true, "Invalid subtitle time geometry"},
        {"one-digit hour", "WEBVTT\n\n0:00:00.000 --> 00:01.000\na\n", true, "Invalid subtitle hours"},
        {"minute 60", "WEBVTT\n\n00:60.000 --> 01:01.000\na\n", true, "Invalid subtitle minute/second"},
        {"two-digit fraction", "WEBVTT\n\n00:00.00 --> 00:01.000\na\n", true, "Invalid subtitle time geometry"},
        {"no colon", "WEBVTT\n\n0.000 --> 00:01.000\na\n", true, "Invalid subtitle time"},
        {"hours over limit", "1\n1001:00:00,000 --> 1001:00:01,000\na\n", false, "Subtitle hours outside limit"},
        {"inline at cue start", "WEBVTT\n\n00:01.000 --> 00:03.000\na<00:01.000>b\n", true,
         "VTT inline timestamp outside cue/order"},
        {"inline at cue end", "WEBVTT\n\n00:01.000 --> 00:03.000\na<00:03.000>b\n", true,
         "VTT inline timestamp outside cue/order"},
        {"inline repeated", "WEBVTT\n\n00:01.000 --> 00:03.000\na<00:02.000>b<00:02.000>c\n", true,
         "VTT inline timestamp outside cue/order"},
        {"inline malformed", "WEBVTT\n\n00:01.000 --> 00:03.000\na<00:02>b\n", true, "Invalid subtitle time geometry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An accepted text gives "", which matches none of the messages, so it fails under the
        // name of its case.
        EXPECT_EQ(lyricRefusal([&] { parseSubtitleLyrics(c.text, c.webVtt); }), c.message);
    }
}

TEST(SubtitleLyrics, CueAndWordLimits) {
    std::string cues;
    // All cues have the same times, which is allowed, so nothing but their number can cause a
    // refusal. They take 4096 * 33 = 135168 bytes, well below the 262144 that split_lines allows.
    for (int i = 0; i < 4096; ++i) cues += "00:00:01,000 --> 00:00:02,000\nx\n\n";
    EXPECT_EQ(parseSubtitleLyrics(cues, false).lines.size(), 4096u);
    // Adds cue 4097, valid in itself, so that only the count is at fault.
    EXPECT_EQ(lyricRefusal([&] { parseSubtitleLyrics(cues + "00:00:01,000 --> 00:00:02,000\nx\n", false); }),
              "Too many subtitle cues");

    // Four cues of 4,096 timed words reach the file's word limit; a cue
    // without inline timestamps keeps no words and so counts none.
    std::string words = "WEBVTT\n\n00:00.000 --> 00:01.000\nplain <b>text</b>\n\n";
    for (int cue = 0; cue < 4; ++cue) {
        // The "a" before the first timestamp is already the first word. The end at 59 minutes lies
        // well after the last timestamp at 4095 ms, as inline times must stay inside the cue.
        words += "00:00.000 --> 59:00.000\na";
        // Starts at 1 because one word is already there: 1 + 4095 = 4096 words in the cue. It also
        // keeps the first timestamp above the cue's start at 0, where it would be refused.
        for (int w = 1; w < 4096; ++w) {
            char stamp[24];
            // Splits w milliseconds into minutes, seconds and thousandths, so 4095 becomes
            // 00:04.095. The leading break keeps lines short: 4095 pieces of 12 bytes on one line
            // would be 49140 bytes, far over the line limit of 8192.
            std::snprintf(stamp, sizeof(stamp), "\n<%02d:%02d.%03d>a", w / 60000, (w / 1000) % 60, w % 1000);
            words += stamp;
        }
        words += "\n\n";
    }
    LyricDocument full = parseSubtitleLyrics(words, true);
    // One plain cue and the four full ones.
    ASSERT_EQ(full.lines.size(), 5u);
    EXPECT_TRUE(full.lines[0].words.empty());
    EXPECT_EQ(full.lines[1].words.size(), 4096u);
    // The four cues hold 4 * 4096 = 16384 words, so the "a" and "b" of this cue go past the limit.
    EXPECT_EQ(lyricRefusal([&] { parseSubtitleLyrics(words + "00:00.000 --> 00:01.000\na<00:00.500>b\n", true); }),
              "Too many subtitle words");
    // Without inline timestamps the added cue keeps no words, so it must pass although the word
    // limit is already reached.
    EXPECT_EQ(parseSubtitleLyrics(words + "00:00.000 --> 00:01.000\nplain\n", true).lines.size(), 6u);
}

// A decoded "&" must not join with the text after it to form another entity: "&amp;amp;" gives
// "&amp;", not "&".
TEST(SubtitleLyrics, EntitiesAreNotRescanned) {
    EXPECT_EQ(lyrics::decode_entities("&amp;amp;"), "&amp;");
    // The first "&" starts no entity and is kept alone, and the search goes on with the very next
    // character, so "&lt;" is still found.
    EXPECT_EQ(lyrics::decode_entities("&&lt;&"), "&<&");
    // A spelling with capitals or without the closing semicolon is left as it stands.
    EXPECT_EQ(lyrics::decode_entities("&Amp;&nbsp"), "&Amp;&nbsp");
    EXPECT_EQ(lyrics::decode_entities(""), "");
}

// The source SRT and the two converted files must all give the same three cues, so times and texts
// are held against one list.
TEST(SubtitleLyrics, FfmpegConversionsKeepTheCueTimes) {
    // Cue times as ffprobe reports them for the SRT source (start, duration).
    std::vector<Cue> reported;
    std::istringstream csv(readLyricFixture("ffprobe_srt_cues.csv"));
    for (std::string row; std::getline(csv, row);) {
        size_t comma = row.find(',');
        int64_t start = std::stoll(row.substr(0, comma));
        // The second column is a duration, not an end: a row of 1000,1500 would give a cue from
        // 1000 to 2500. std::stoll stops at the first character that isn't part of the number, so
        // a carriage return at the end of the row does no harm.
        reported.push_back({start, start + std::stoll(row.substr(comma + 1)), ""});
    }
    // An absent fixture reads as "" and gives no rows. Stopping here keeps the loop below from
    // indexing an empty list.
    ASSERT_EQ(reported.size(), 3u);
    // The rows hold only times, so the texts are filled in here and must stand in the order of the
    // rows.
    const char* texts[] = {"Hello there", "Tom & Jerry\nsecond line", "Last cue"};
    for (size_t i = 0; i < 3; ++i) reported[i].text = texts[i];

    struct Case {
        const char* file;
        bool webVtt;
    };
    for (const Case& c : {Case{"srt_source.srt", false}, Case{"ffmpeg_from_srt.vtt", true},
                          Case{"ffmpeg_round_trip.srt", false}}) {
        SCOPED_TRACE(c.file);
        LyricDocument document = parseSubtitleLyrics(readLyricFixture(c.file), c.webVtt);
        expectCues(document, reported);
        EXPECT_EQ(document.notices.size(), 1u);  // the italics
    }
}

}  // namespace
}  // namespace zarn::core
