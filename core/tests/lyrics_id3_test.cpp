/*
 * Checks parseSyltLyrics with segments from two sources: the ID3v2.4 tag of a mutagen fixture and
 * lists written by hand. For the fixture, readId3Frames cuts the tag into frames, and decodeSylt
 * turns the SYLT body into time and text pairs that go to the parser together with the two format
 * codes. The USLT frames of the same tag go to makeUntimedLyrics instead. Both decoders expect a
 * well-formed tag.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lyrics/lyric_document.h"
#include "lyrics_fixture.h"

namespace zarn::core {
namespace {

// One frame of an ID3v2.4 tag: identifier and body.
struct Id3Frame {
    std::string id;
    std::string body;
};

// Joins four bytes of seven useful bits each, highest first, which is how ID3v2.4 stores sizes.
// The bytes 00 00 02 01 give 2 * 128 + 1 = 257. The string must reach at least to at + 3.
uint32_t syncsafe(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = (value << 7) | (static_cast<unsigned char>(bytes[at + i]) & 0x7F);
    return value;
}

// Gives an empty list when the text doesn't start with a version 4 header. An absent fixture reads
// as "" and ends here too, so the tests then fail at their own assertions.
std::vector<Id3Frame> readId3Frames(const std::string& name) {
    const std::string tag = readLyricFixture(name);
    std::vector<Id3Frame> frames;
    // Byte 3 is the major version. Version 3 stores frame sizes as plain 32-bit numbers, which
    // syncsafe would misread from 128 upwards.
    if (tag.size() < 10 || tag.compare(0, 3, "ID3") != 0 || tag[3] != 4) return frames;
    // The stored size leaves out the ten header bytes, so a size of 100 puts the end of the tag at
    // 110.
    const size_t end = 10 + syncsafe(tag, 6);
    // Padding after the last frame is made of zero bytes, and no frame identifier starts with one,
    // so a zero ends the list.
    for (size_t at = 10; at + 10 <= end && tag[at] != 0;) {
        uint32_t size = syncsafe(tag, at + 4);
        // A frame header is four bytes of identifier, four of size and two of flags. The flags are
        // passed over and the body is taken as stored.
        frames.push_back({tag.substr(at, 4), tag.substr(at + 10, size)});
        at += 10 + size;
    }
    return frames;
}

// A UTF-8 SYLT body: encoding, language, time stamp format, content type,
// description, then text and big-endian time pairs.
struct SyltFrame {
    uint32_t timestampFormat = 0;
    uint32_t contentType = 0;
    std::vector<SyltTextSegment> segments;
};

// Passes over the encoding byte and the three language bytes without looking at them, so the body
// must use one-byte terminators, as UTF-8 does.
SyltFrame decodeSylt(const std::string& body) {
    SyltFrame frame;
    frame.timestampFormat = static_cast<unsigned char>(body[4]);
    frame.contentType = static_cast<unsigned char>(body[5]);
    // The description starts at byte 6. An empty one has its terminator right there, and the
    // segments then begin at 7.
    size_t at = body.find('\0', 6) + 1;
    while (at < body.size()) {
        size_t stop = body.find('\0', at);
        std::string text = body.substr(at, stop - at);
        uint32_t time = 0;
        // Unlike the sizes, a time uses all eight bits of its bytes: 00 00 01 F4 is 256 + 244 =
        // 500.
        for (size_t i = 1; i <= 4; ++i) time = (time << 8) | static_cast<unsigned char>(body[stop + i]);
        frame.segments.emplace_back(time, text);
        at = stop + 5;
    }
    return frame;
}

// Five segments come back as three lines. A line starts with its first segment, and the pieces
// stay as words, so "lo" keeps 500 inside a "Hello" that starts at 0.
TEST(SyltLyrics, MutagenFrameParsesBack) {
    std::vector<Id3Frame> frames = readId3Frames("mutagen_lyrics.id3");
    auto sylt = std::find_if(frames.begin(), frames.end(), [](const Id3Frame& f) { return f.id == "SYLT"; });
    // Must stop the test here, because the iterator is dereferenced next.
    ASSERT_NE(sylt, frames.end());
    SyltFrame frame = decodeSylt(sylt->body);
    ASSERT_EQ(frame.segments.size(), 5u);
    LyricDocument document = parseSyltLyrics(frame.segments, frame.timestampFormat, frame.contentType);
    EXPECT_EQ(document.profile, "id3-sylt-milliseconds");
    EXPECT_TRUE(document.timed);
    ASSERT_EQ(document.lines.size(), 3u);
    EXPECT_EQ(document.lines[0].text, "Hello");
    EXPECT_EQ(document.lines[0].startMs, 0);
    ASSERT_EQ(document.lines[0].words.size(), 2u);
    EXPECT_EQ(document.lines[0].words[1].text, "lo");
    EXPECT_EQ(document.lines[0].words[1].startMs, 500);
    EXPECT_EQ(document.lines[1].text, "W\xC3\xB6rld");
    EXPECT_EQ(document.lines[1].startMs, 1000);
    EXPECT_EQ(document.lines[2].text, "again");
    EXPECT_EQ(document.lines[2].startMs, 2000);
    // A SYLT segment has one time and no duration, so lines must come back without an end.
    for (const LyricLine& line : document.lines) EXPECT_FALSE(line.endMs);
}

// Untimed text stays one line of the document even where it contains breaks, as the first of the
// two texts does.
TEST(SyltLyrics, UsltFramesOfMutagenStayUntimed) {
    std::vector<Id3Frame> frames = readId3Frames("mutagen_lyrics.id3");
    std::vector<std::string> texts;
    for (const Id3Frame& frame : frames) {
        if (frame.id != "USLT") continue;
        size_t text = frame.body.find('\0', 4) + 1;  // after encoding, language and description
        std::string lyric = frame.body.substr(text);
        while (!lyric.empty() && lyric.back() == '\0') lyric.pop_back();  // mutagen may end it with a terminator
        texts.push_back(lyric);
    }
    ASSERT_EQ(texts.size(), 2u);
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        LyricDocument document = makeUntimedLyrics(text);
        EXPECT_FALSE(document.timed);
        ASSERT_EQ(document.lines.size(), 1u);
        EXPECT_EQ(document.lines[0].text, text);
    }
    // Makes the checks below independent of the order of the frames in the tag.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts[0], "First line\nZweite Zeile \xE2\x80\x93 \xC3\xBC\n");
    EXPECT_EQ(texts[1], "Nur ein Text");
}

TEST(SyltLyrics, SegmentsJoinIntoLinesAtBreaks) {
    struct Line {
        int64_t start;
        std::string text;
        // Pieces of text in the line, one for each segment that added some: "x " and "y" give 2.
        size_t words;
    };
    struct Case {
        const char* name;
        std::vector<SyltTextSegment> segments;
        std::vector<Line> lines;
    };
    // A line starts at the time of the segment that holds its first text. With "one\ntwo" at 0
    // both lines start at 0, and the "!" at 9 only adds a second word to the latter.
    const Case cases[] = {
        {"words across segments", {{0, "Hel"}, {500, "lo\n"}, {1000, "World"}}, {{0, "Hello", 2}, {1000, "World", 1}}},
        {"break-only segment", {{0, "a"}, {10, "\n"}, {20, "b"}}, {{0, "a", 1}, {20, "b", 1}}},
        {"many breaks make no empty lines", {{0, "a\r\n\r\n\n"}, {5, "\rb"}}, {{0, "a", 1}, {5, "b", 1}}},
        {"break inside a segment", {{0, "one\ntwo"}, {9, "!"}}, {{0, "one", 1}, {0, "two!", 2}}},
        {"equal times", {{7, "x "}, {7, "y"}}, {{7, "x y", 2}}},
        {"empty segments skipped", {{0, ""}, {3, "z"}, {4, ""}}, {{3, "z", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LyricDocument document = parseSyltLyrics(c.segments, 2, 1);
        ASSERT_EQ(document.lines.size(), c.lines.size());
        for (size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(document.lines[i].startMs, c.lines[i].start);
            EXPECT_EQ(document.lines[i].text, c.lines[i].text);
            EXPECT_EQ(document.lines[i].words.size(), c.lines[i].words);
        }
    }
}

TEST(SyltLyrics, Refusals) {
    struct Case {
        const char* name;
        std::vector<SyltTextSegment> segments;
        uint32_t format;
        uint32_t content;
        const char* message;
    };
    const std::vector<SyltTextSegment> one = {{0, "a"}};
    // Counts are tested one step past the limit: 4097 segments, and 65536 + 1 bytes of text spread
    // over two segments. The case with format 1 and content type 3 fixes which of two refusals
    // comes first.
    const Case cases[] = {
        {"MPEG frames", one, 1, 1, "MPEG-frame SYLT timing requires explicit conversion"},
        {"MPEG frames before content type", one, 1, 3, "MPEG-frame SYLT timing requires explicit conversion"},
        {"format 0", one, 0, 1, "MPEG-frame SYLT timing requires explicit conversion"},
        {"not lyrics", one, 2, 2, "Only SYLT lyric content is supported"},
        {"no segments", {}, 2, 1, "Invalid SYLT segment count"},
        {"too many segments", std::vector<SyltTextSegment>(4097, {0, "a"}), 2, 1, "Invalid SYLT segment count"},
        {"time goes back", {{5, "a"}, {4, "b"}}, 2, 1, "Unsorted SYLT timing"},
        {"invalid UTF-8", {{0, "\xC3"}}, 2, 1, "Invalid SYLT lyric text"},
        {"NUL", {{0, std::string("a\0", 2)}}, 2, 1, "Invalid SYLT lyric text"},
        {"too much text", {{0, std::string(65536, 'a')}, {1, "b"}}, 2, 1, "Invalid SYLT lyric text"},
        {"only breaks", {{0, "\n"}, {1, "\r\n"}}, 2, 1, "SYLT contains no lyric text"},
        {"only empty", {{0, ""}}, 2, 1, "SYLT contains no lyric text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lyricRefusal([&] { parseSyltLyrics(c.segments, c.format, c.content); }), c.message);
    }
    // Exactly 65536 bytes must still pass, which fixes the text limit from the other side.
    EXPECT_EQ(parseSyltLyrics({{0, std::string(65536, 'a')}}, 2, 1).lines.size(), 1u);
}

TEST(SyltLyrics, PhraseLimit) {
    std::vector<SyltTextSegment> phrases(4096, {0, "a\n"});
    EXPECT_EQ(parseSyltLyrics(phrases, 2, 1).lines.size(), 4096u);
    // The last segment now gives two lines, so 4096 segments make 4095 + 2 = 4097 phrases. The
    // segment count is still allowed, and only the phrase check can refuse.
    phrases.back().second = "a\nb";
    EXPECT_EQ(lyricRefusal([&] { parseSyltLyrics(phrases, 2, 1); }), "Too many SYLT phrases");

}

}  // namespace
}  // namespace zarn::core
