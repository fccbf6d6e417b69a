/*
 * Checks the lyric parser's C entry and the C++ code that copies its output into a document. A
 * parse returns a result handle and fills a record of views and counts; a refused text gives no
 * handle but leaves a message in the record, and a broken call leaves the record untouched. The
 * copying code is fed records built by hand, because it must check ranges and sizes itself before
 * it trusts them. Plain untimed text becomes a document without the parser entry.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lyrics/lyric_document.h"
#include "lyrics_fixture.h"
#include "zarn/lyrics.h"

namespace zarn::core {
namespace {

// Built from pointer and length, so the view needs no closing NUL.
std::string viewText(const LyricView& view) { return std::string(view.data, view.length); }

TEST(LyricEntry, EntryChecksComeInOrder) {
    struct Case {
        const char* name;
        uint32_t kind;
        std::string text;
        const char* message;
    };
    // Some cases have two faults, and the message shows which check runs first: length, then
    // UTF-8, then kind, and the parser's own rules last. C0 AF is a two-byte spelling of the
    // slash, and ED A0 80 encodes the surrogate U+D800; neither is valid UTF-8.
    const Case cases[] = {
        {"unknown kind", 7, "[00:01]a", "Invalid lyric parser kind"},
        {"length checked before kind", 7, std::string(300000, 'a'), "Lyric input exceeds byte limit"},
        {"UTF-8 checked before kind", 7, "\xC3", "Lyrics require decoded UTF-8 without NUL"},
        {"overlong form", 0, "[00:01]\xC0\xAF", "Lyrics require decoded UTF-8 without NUL"},
        {"surrogate", 2, "\xED\xA0\x80", "Lyrics require decoded UTF-8 without NUL"},
        {"parser message", 0, "words", "Untimed LRC line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LyricOutput output{};
        zarn_lyrics_result* result =
            zarn_lib_lyrics_parse(c.kind, c.text.data(), c.text.size(), nullptr, 0, 0, 0, &output);
        EXPECT_EQ(result, nullptr);
        EXPECT_EQ(viewText(output.error), c.message);
        // The C++ wrapper has to hand on the same message as the C entry.
        EXPECT_EQ(lyricRefusal([&] { runLyricParser(c.kind, c.text, {}, 0, 0); }), c.message);
    }
}

TEST(LyricEntry, BrokenCallsWriteNothing) {
    alignas(8) unsigned char storage[sizeof(LyricOutput) * 2 + 8];
    // A fixed pattern in place of zeros, so that even clearing the record would be noticed by the
    // loop at the end.
    std::memset(storage, 0xAB, sizeof(storage));
    auto* output = reinterpret_cast<LyricOutput*>(storage);
    const std::string text = "[00:01]a";

    EXPECT_EQ(zarn_lib_lyrics_parse(0, text.data(), text.size(), nullptr, 0, 0, 0, nullptr), nullptr);
    auto* misaligned = reinterpret_cast<LyricOutput*>(storage + 4);
    EXPECT_EQ(zarn_lib_lyrics_parse(0, text.data(), text.size(), nullptr, 0, 0, 0, misaligned), nullptr);
    // A text view inside the output record.
    auto* inside = reinterpret_cast<const char*>(storage) + 8;
    EXPECT_EQ(zarn_lib_lyrics_parse(0, inside, 8, nullptr, 0, 0, 0, output), nullptr);
    // A null text is refused for its length of 3; the segment calls below pass null with length 0.
    EXPECT_EQ(zarn_lib_lyrics_parse(0, nullptr, 3, nullptr, 0, 0, 0, output), nullptr);
    EXPECT_EQ(zarn_lib_lyrics_parse(0, text.data(), uint64_t{1} << 63, nullptr, 0, 0, 0, output), nullptr);

    // Kind 5 takes its input from segments. The first one is good, so the null view with length 4
    // is found only if the check goes past the first element.
    alignas(8) SyltSegment segments[2] = {{0, "a", 1}, {1, nullptr, 4}};
    EXPECT_EQ(zarn_lib_lyrics_parse(5, nullptr, 0, segments, 2, 2, 1, output), nullptr);  // null text view
    EXPECT_EQ(zarn_lib_lyrics_parse(5, nullptr, 0, nullptr, 1, 2, 1, output), nullptr);   // null array
    // Four bytes further on, the pointer no longer has the 8-byte alignment that the segments
    // need.
    auto* shifted = reinterpret_cast<const SyltSegment*>(reinterpret_cast<const char*>(segments) + 4);
    EXPECT_EQ(zarn_lib_lyrics_parse(5, nullptr, 0, shifted, 1, 2, 1, output), nullptr);
    // The array itself is fine, but its text lies in the output record, so the overlap check has
    // to follow the views inside the segments too.
    SyltSegment overlapping[1] = {{0, reinterpret_cast<const char*>(storage), 4}};
    EXPECT_EQ(zarn_lib_lyrics_parse(5, nullptr, 0, overlapping, 1, 2, 1, output), nullptr);
    for (unsigned char byte : storage) ASSERT_EQ(byte, 0xAB);
    zarn_lib_lyrics_free(nullptr);
}

TEST(LyricEntry, SuccessfulParseDescribesTheResult) {
    const std::string text = "[ti:T]\n[00:02]<00:02>b<00:03>c\n[00:01]a\n";
    LyricOutput output{};
    zarn_lyrics_result* result = zarn_lib_lyrics_parse(1, text.data(), text.size(), nullptr, 0, 0, 0, &output);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(viewText(output.profile), "lrc-angle-word");
    EXPECT_EQ(output.error.length, 0u);
    EXPECT_EQ(output.audio.length, 0u);
    EXPECT_EQ(output.end, ZARN_LYRICS_NO_TIME);
    ASSERT_EQ(output.headerCount, 1u);
    EXPECT_EQ(viewText(output.headers[0].key), "ti");
    ASSERT_EQ(output.lineCount, 2u);
    EXPECT_EQ(output.lines[0].start, 1000);
    // A line without words has a count of 0 and takes nothing from the shared word array, so the
    // next line also begins at word 0.
    EXPECT_EQ(output.lines[0].firstWord, 0u);
    EXPECT_EQ(output.lines[0].wordCount, 0u);
    EXPECT_EQ(output.lines[1].firstWord, 0u);
    EXPECT_EQ(output.lines[1].wordCount, 2u);
    EXPECT_EQ(output.lines[1].end, ZARN_LYRICS_NO_TIME);
    ASSERT_EQ(output.wordCount, 2u);
    EXPECT_EQ(output.words[0].end, 3000);
    EXPECT_EQ(viewText(output.words[1].text), "c");
    EXPECT_EQ(output.words[1].end, ZARN_LYRICS_NO_TIME);
    EXPECT_EQ(output.words[1].pitch, ZARN_LYRICS_NO_PITCH);
    EXPECT_EQ(output.noticeCount, 0u);
    EXPECT_NE(output.notices, nullptr);  // empty lists still carry a pointer
    zarn_lib_lyrics_free(result);
}

// A well-formed record that the tests below break one field at a time.
struct ForgedOutput {
    std::string profile = "lrc-line";
    std::vector<LyricHeaderPair> headers;
    std::vector<LyricLineView> lines;
    std::vector<LyricWordView> words;
    LyricOutput output{};

    // The two lines claim words 0 to 1 and word 2, which uses up the three words in order with no
    // gap. The second word has note type 255, the highest one accepted, and the key k is there
    // twice to test repeated headers.
    ForgedOutput() {
        lines.push_back({0, ZARN_LYRICS_NO_TIME, {"ab", 2}, {"", 0}, 0, 2});
        lines.push_back({5, 9, {"c", 1}, {"v", 1}, 2, 1});
        words.push_back({0, 1, {"a", 1}, ZARN_LYRICS_NO_PITCH, 0});
        words.push_back({1, ZARN_LYRICS_NO_TIME, {"b", 1}, 60, 255});
        words.push_back({5, 9, {"c", 1}, -3, 58});
        headers.push_back({{"k", 1}, {"first", 5}});
        headers.push_back({{"k", 1}, {"second", 6}});
    }
    // Pointers and counts are taken anew at each call, because a test may have resized the vectors
    // and moved their storage. Call it after the last change; the record it returns points into
    // this object.
    const LyricOutput& record() {
        output.profile = {profile.data(), profile.size()};
        output.end = ZARN_LYRICS_NO_TIME;
        output.headers = headers.data();
        output.headerCount = headers.size();
        output.lines = lines.data();
        output.lineCount = lines.size();
        output.words = words.data();
        output.wordCount = words.size();
        return output;
    }
};

TEST(LyricAdapter, CopiesAWellFormedRecord) {
    ForgedOutput forged;
    LyricDocument document = copyLyricOutput(forged.record());
    EXPECT_EQ(document.profile, "lrc-line");
    EXPECT_EQ(document.headers.at("k"), "first");  // a repeated key keeps its first value
    EXPECT_EQ(document.headers.size(), 1u);
    ASSERT_EQ(document.lines.size(), 2u);
    // The no-time and no-pitch marks of the C record become empty optionals, while real values
    // such as 9, 60 and -3 are kept.
    EXPECT_FALSE(document.lines[0].endMs);
    EXPECT_EQ(document.lines[1].endMs, 9);
    EXPECT_EQ(document.lines[1].voice, "v");
    ASSERT_EQ(document.lines[0].words.size(), 2u);
    EXPECT_FALSE(document.lines[0].words[0].pitch);
    EXPECT_EQ(document.lines[0].words[1].pitch, 60);
    EXPECT_EQ(document.lines[0].words[1].type, 255);
    EXPECT_FALSE(document.lines[0].words[1].endMs);
    EXPECT_EQ(document.lines[1].words[0].pitch, -3);
    EXPECT_FALSE(document.endMs);
}

TEST(LyricAdapter, RefusesRecordsOutsideTheContract) {
    struct Case {
        const char* name;
        void (*breakIt)(ForgedOutput&);
        const char* message;
    };
    // A line has to start at the word where the one before it stopped. First word 3 with no words
    // lies within the array of three and is still refused, since word 2 was skipped; a count of 2
    // from word 2 would need four words. Sizes are judged before ranges, so 16385 words are
    // reported as out of bounds and not as unclaimed. The oversized view has just one real byte
    // behind it and must be refused before any copying.
    const Case cases[] = {
        {"first word index skips a word", [](ForgedOutput& f) { f.lines[1].firstWord = 3; f.lines[1].wordCount = 0; },
         "Lyric word range exceeds bounds"},
        {"word count past the array", [](ForgedOutput& f) { f.lines[1].wordCount = 2; },
         "Lyric word range exceeds bounds"},
        {"words left over", [](ForgedOutput& f) { f.lines[1].wordCount = 0; }, "Lyric output has unclaimed words"},
        {"note type 256", [](ForgedOutput& f) { f.words[2].noteType = 256; }, "Lyric note type exceeds bounds"},
        {"no lines", [](ForgedOutput& f) { f.lines.clear(); f.words.clear(); }, "Lyric output exceeds bounds"},
        {"too many lines", [](ForgedOutput& f) { f.lines.resize(4097, f.lines[1]); }, "Lyric output exceeds bounds"},
        {"too many words", [](ForgedOutput& f) { f.words.resize(16385); }, "Lyric output exceeds bounds"},
        {"view without pointer", [](ForgedOutput& f) { f.lines[0].text = {nullptr, 2}; },
         "Lyric output exceeds bounds"},
        {"oversized view", [](ForgedOutput& f) { f.words[0].text = {"a", 262145}; }, "Lyric output exceeds bounds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh record for each case keeps one fault from leaking into the next.
        ForgedOutput forged;
        c.breakIt(forged);
        EXPECT_EQ(lyricRefusal([&] { copyLyricOutput(forged.record()); }), c.message);
    }
    ForgedOutput twoNotices;
    LyricView notices[2] = {{"a", 1}, {"b", 1}};
    // This copies the record but not the vectors behind it, so twoNotices has to live until the
    // last check.
    LyricOutput record = twoNotices.record();
    record.notices = notices;
    record.noticeCount = 2;
    EXPECT_EQ(lyricRefusal([&] { copyLyricOutput(record); }), "Lyric output exceeds bounds");
    // One notice is within the limit, which leaves the null line array, still counted as 2, as the
    // thing to refuse.
    record.noticeCount = 1;
    record.lines = nullptr;
    EXPECT_EQ(lyricRefusal([&] { copyLyricOutput(record); }), "Lyric output exceeds bounds");
}

TEST(LyricAdapter, UntimedLyricsKeepTheWholeText) {
    const std::string text = "First line\r\nSecond line\n";
    LyricDocument document = makeUntimedLyrics(text);
    EXPECT_EQ(document.profile, "id3-uslt-untimed");
    EXPECT_FALSE(document.timed);
    ASSERT_EQ(document.lines.size(), 1u);
    // The text stays in one piece with its CR LF and its last LF; it is not split into lines, and
    // the start of 0 carries no timing because timed is false.
    EXPECT_EQ(document.lines[0].text, text);
    EXPECT_EQ(document.lines[0].startMs, 0);
    EXPECT_FALSE(document.lines[0].endMs);
    EXPECT_TRUE(document.lines[0].words.empty());

    EXPECT_EQ(makeUntimedLyrics(std::string(65536, 'a')).lines[0].text.size(), 65536u);
    // One byte over the limit, empty, with a NUL inside and invalid UTF-8, all refused with one
    // message. The explicit length 3 is needed, as the string would otherwise end at the NUL and
    // be a valid "a".
    for (const std::string& refused : {std::string(65537, 'a'), std::string(), std::string("a\0b", 3),
                                       std::string("\xFF")}) {
        EXPECT_EQ(lyricRefusal([&] { makeUntimedLyrics(refused); }), "Invalid untimed lyric text");
    }
}

}  // namespace
}  // namespace zarn::core
