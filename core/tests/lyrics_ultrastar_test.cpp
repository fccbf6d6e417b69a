/*
 * Checks the UltraStar song parser from two sides: what a good text turns into, and which message
 * a bad one is refused with. Good texts come from fixture files or from song(), go through
 * parseUltraStarLyrics, and are compared by expectPhrases or field by field. Bad ones are small
 * variations on a valid song, so that one rule decides the result, and lyricRefusal turns the
 * outcome into a message to compare. The tests share no state and can run in whatever order. The
 * last test calls the decimal reader directly, without a song around it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lyrics/lyric_document.h"
#include "lyrics/ultrastar_fields.h"
#include "lyrics_fixture.h"

namespace zarn::core {
namespace {

// Expected values for one note, with times in milliseconds. The pitch is empty where the parser
// should give none, as for the 'F', 'R', 'G' and 'X' notes below, and type is the character that
// opens the note line.
struct Note {
    int64_t start;
    int64_t end;
    std::string text;
    std::optional<int32_t> pitch;
    char type;
};

// Expected values for one line of the document. An empty notes list means that the words are not
// compared, not that the line should have none.
struct Phrase {
    int64_t start;
    int64_t end;
    std::string text;
    std::string voice;
    std::vector<Note> notes;
};

// Compares lines by position, so the expected list has to be in the parser's order, earliest start
// first. On failure the ASSERT checks leave only this helper, and the calling test goes on with
// its next statement.
void expectPhrases(const LyricDocument& document, const std::vector<Phrase>& phrases) {
    // A wrong count has to stop here, because the loop indexes the document with the positions of
    // the expected list and would read past the end of a shorter document.
    ASSERT_EQ(document.lines.size(), phrases.size());
    for (size_t i = 0; i < phrases.size(); ++i) {
        SCOPED_TRACE("phrase " + std::to_string(i));
        const LyricLine& line = document.lines[i];
        EXPECT_EQ(line.startMs, phrases[i].start);
        EXPECT_EQ(line.endMs, phrases[i].end);
        EXPECT_EQ(line.text, phrases[i].text);
        EXPECT_EQ(line.voice, phrases[i].voice);
        if (phrases[i].notes.empty()) continue;
        // The same guard for the inner loop, which runs over the parsed words and would overrun a
        // shorter expected list.
        ASSERT_EQ(line.words.size(), phrases[i].notes.size());
        for (size_t n = 0; n < line.words.size(); ++n) {
            SCOPED_TRACE("note " + std::to_string(n));
            EXPECT_EQ(line.words[n].startMs, phrases[i].notes[n].start);
            EXPECT_EQ(line.words[n].endMs, phrases[i].notes[n].end);
            EXPECT_EQ(line.words[n].text, phrases[i].notes[n].text);
            EXPECT_EQ(line.words[n].pitch, phrases[i].notes[n].pitch);
            // The cast turns the expected character into an unsigned byte first, so that the
            // signedness of char cannot affect the comparison.
            EXPECT_EQ(line.words[n].type, static_cast<uint8_t>(phrases[i].notes[n].type));
        }
    }
}

// Follows beats into milliseconds. With 50 ms a beat from 1,000 ms, the first note at 1200 is beat
// 4 and the 'F' note at 1450 is beat 9. A phrase runs from the start of its first note to the end
// of its last, and its text is the note texts joined with nothing between: "Hel", "lo " and "~"
// give "Hello ~", the blank coming from the second note.
TEST(UltraStarLyrics, LegacySoloSong) {
    LyricDocument document = parseUltraStarLyrics(readLyricFixture("ultrastar_legacy_solo.txt"));
    EXPECT_EQ(document.profile, "ultrastar-legacy");
    EXPECT_EQ(document.audio, "beat demo.mp3");
    EXPECT_EQ(document.startMs, 0);
    EXPECT_FALSE(document.endMs);
    EXPECT_EQ(document.offsetMs, 0);
    EXPECT_EQ(document.headers.at("COVER"), "cover.jpg");
    EXPECT_EQ(document.headers.at("LANGUAGE"), "English");
    // The count catches a header that gets dropped or added even when the two lookups above still
    // pass.
    EXPECT_EQ(document.headers.size(), 7u);
    // 300 BPM in quarter beats: 50 ms a beat, beat 0 at 1,000 ms.
    expectPhrases(document, {
        {1200, 1500, "Hello ~", "",
         {{1200, 1300, "Hel", 5, ':'}, {1300, 1400, "lo ", 7, '*'}, {1450, 1500, "~", std::nullopt, 'F'}}},
        {1700, 1950, "rapgold", "", {{1700, 1800, "rap", std::nullopt, 'R'}, {1850, 1950, "gold", std::nullopt, 'G'}}},
        {2100, 2300, "end", "", {{2100, 2300, "end", -2, ':'}}},
    });
}

// The voice of a line is expected to be the bare marker, P1 or P2. Lines of both voices are merged
// by start time and may overlap: P2 starts at -301 while P1 sings until -101.
TEST(UltraStarLyrics, LegacyDuetNamesVoicesByMarker) {
    LyricDocument document = parseUltraStarLyrics(readLyricFixture("ultrastar_legacy_duet.txt"));
    EXPECT_EQ(document.profile, "ultrastar-legacy");
    EXPECT_EQ(document.audio, "duet.ogg");
    // A decimal comma in BPM and a negative GAP are legacy forms.
    expectPhrases(document, {
        {-500, -101, "One", "P1", {}},
        {-301, 98, "Uno", "P2", {}},
        {297, 696, "Two", "P1", {}},
        {397, 796, "Dos", "P2", {}},
    });
}

// With a version header the marker is only a key: the voice of the line is the name given by the
// matching header, so P2 becomes "Bob".
TEST(UltraStarLyrics, VersionOneDuetUsesNameHeaders) {
    LyricDocument document = parseUltraStarLyrics(readLyricFixture("ultrastar_v1_duet.txt"));
    EXPECT_EQ(document.profile, "ultrastar-v1");
    EXPECT_EQ(document.audio, "duet audio.m4a");  // AUDIO wins over MP3
    EXPECT_EQ(document.startMs, 12500);           // START in seconds
    expectPhrases(document, {
        {0, 300, "La", "Alice", {{0, 300, "La", 60, ':'}}},
        {300, 600, "Li", "Bob", {{300, 600, "Li", 62, ':'}}},
    });
    // Reuses the same song with one name header cut out. "#P2:Bob\n" is 8 characters with its line
    // feed, so the neighbouring lines stay whole. The fixture must contain exactly this line: if
    // find fails, erase throws std::out_of_range.
    std::string unnamed = readLyricFixture("ultrastar_v1_duet.txt");
    unnamed.erase(unnamed.find("#P2:Bob\n"), 8);
    EXPECT_EQ(lyricRefusal([&] { parseUltraStarLyrics(unnamed); }), "Missing UltraStar voice name");
}

// Each 400 ms note is two whole beats of 200 ms, not quarter beats as in the legacy song. Type 'X'
// passes under this profile, while BodyRules expects the same letter to be refused in version 1.
TEST(UltraStarLyrics, VersionTwoSong) {
    LyricDocument document = parseUltraStarLyrics(readLyricFixture("ultrastar_v2_song.txt"));
    EXPECT_EQ(document.profile, "ultrastar-v2");
    EXPECT_EQ(document.audio, "audio/modern.opus");
    EXPECT_EQ(document.startMs, 13);  // START in milliseconds, half rounded away from zero
    EXPECT_EQ(document.endMs, 5000);
    // Whole beats: 200 ms a beat at 300 BPM; any ASCII note type passes.
    expectPhrases(document, {
        {1800, 2600, "Hello", "Solo Singer",
         {{1800, 2200, "Hel", 5, ':'}, {2200, 2600, "lo", std::nullopt, 'X'}}},
    });
}

// In a relative song a phrase break carries two numbers (BodyRules refuses one with a single
// number), and the beats after it count from a moved base. The empty note lists leave the single
// words unchecked, so the phrase times carry the test.
TEST(UltraStarLyrics, RelativeBeatsMoveAtPhraseBreaks) {
    LyricDocument document = parseUltraStarLyrics(readLyricFixture("ultrastar_legacy_relative.txt"));
    expectPhrases(document, {{0, 1000, "ab", "", {}}, {2000, 2500, "c", "", {}}, {3250, 3500, "d", "", {}}});
}

// Puts the required title and artist in front, so that a case spells out just what it tests.
// Non-empty headers must end with a line feed, or the first body line would become part of the
// last header.
std::string song(const std::string& headers, const std::string& body) {
    return "#TITLE:t\n#ARTIST:a\n" + headers + body;
}

TEST(UltraStarLyrics, HeaderRules) {
    struct Case {
        const char* name;
        std::string text;
        const char* message;  // "" when accepted
    };
    // At BPM 100 this one-beat note lasts 60000 / 400 = 150 ms. At BPM 100000 a beat is 0.15 ms,
    // so the "largest BPM" case brings its own 400-beat note of 60 ms, which would otherwise be
    // refused as too short.
    const std::string notes = ": 0 1 0 x\n";
    // Units differ between headers in these unversioned songs: START is in seconds and END in
    // milliseconds, so START 2 is 2,000 ms, END 2000 leaves an empty range and END 2001 is the
    // first that passes. The audio rules split the path at slashes and backslashes and look at
    // whole elements, so ".." between separators is refused while "..x" is an ordinary name. A
    // header with an empty value does not count as a first occurrence, so a later GAP:5 is no
    // duplicate.
    const Case cases[] = {
        {"lower-case keys", "#title:t\n#Artist:a\n#mp3:s.mp3\n#bpm:100\n" + notes, ""},
        {"blanks around key and value", "  # TITLE :  t \n#ARTIST:a\n#MP3:s.mp3\n#BPM:100\n" + notes, ""},
        {"empty value ignored", song("#MP3:s.mp3\n#BPM:100\n#GAP:\n#GAP:5\n", notes), ""},
        {"no colon", song("#MP3 s.mp3\n#BPM:100\n", notes), "Invalid UltraStar header"},
        {"empty key", song("# :x\n#MP3:s.mp3\n#BPM:100\n", notes), "Empty UltraStar header key"},
        {"duplicate across case", song("#MP3:s.mp3\n#bpm:1\n#BPM:100\n", notes), "Duplicate UltraStar header"},
        {"missing title", "#ARTIST:a\n#MP3:s.mp3\n#BPM:100\n" + notes, "UltraStar requires title/artist"},
        {"version with one stop", song("#VERSION:1.0\n#MP3:s.mp3\n#BPM:100\n", notes), "Invalid UltraStar version"},
        {"version 3", song("#VERSION:3.0.0\n#MP3:s.mp3\n#BPM:100\n", notes), "Unsupported UltraStar major version"},
        {"version letters", song("#VERSION:v1.0.0\n#MP3:s.mp3\n#BPM:100\n", notes), "Invalid lyric number"},
        {"negative patch", song("#VERSION:1.0.-1\n#MP3:s.mp3\n#BPM:100\n", notes), "Invalid UltraStar version"},
        {"no audio", song("#BPM:100\n", notes), "UltraStar audio must be relative"},
        {"MP3 only in v2", song("#VERSION:2.0.0\n#MP3:s.mp3\n#BPM:100\n", notes), "UltraStar audio must be relative"},
        {"absolute audio", song("#MP3:/music/s.mp3\n#BPM:100\n", notes), "UltraStar audio must be relative"},
        {"backslash root", song("#MP3:\\s.mp3\n#BPM:100\n", notes), "UltraStar audio must be relative"},
        {"drive letter", song("#MP3:C:\\s.mp3\n#BPM:100\n", notes), "UltraStar audio must be relative"},
        {"parent element", song("#MP3:songs/../x.mp3\n#BPM:100\n", notes), "UltraStar audio escapes asset root"},
        {"parent via backslash", song("#MP3:a\\..\\x.mp3\n#BPM:100\n", notes), "UltraStar audio escapes asset root"},
        {"dots in a name", song("#MP3:..x/y...mp3\n#BPM:100\n", notes), ""},
        {"missing BPM", song("#MP3:s.mp3\n", notes), "Invalid UltraStar decimal"},
        {"zero BPM", song("#MP3:s.mp3\n#BPM:0\n", notes), "UltraStar BPM outside limits"},
        {"huge BPM", song("#MP3:s.mp3\n#BPM:100000.5\n", notes), "UltraStar BPM outside limits"},
        {"largest BPM", song("#MP3:s.mp3\n#BPM:100000\n", ": 0 400 0 x\n"), ""},
        {"comma BPM in v2", song("#VERSION:2.0.0\n#AUDIO:s.mp3\n#BPM:120,5\n", notes), "Invalid UltraStar decimal"},
        {"comma BPM in v1", song("#VERSION:1.0.0\n#MP3:s.mp3\n#BPM:120,5\n", notes), ""},
        {"negative GAP in v1", song("#VERSION:1.0.0\n#MP3:s.mp3\n#BPM:100\n#GAP:-5\n", notes),
         "Invalid UltraStar decimal"},
        {"GAP beyond a day", song("#MP3:s.mp3\n#BPM:100\n#GAP:86400001\n", notes),
         "UltraStar time outside 24-hour limit"},
        {"START beyond a day", song("#MP3:s.mp3\n#BPM:100\n#START:86400.001\n", notes),
         "UltraStar time outside 24-hour limit"},
        {"END before START", song("#MP3:s.mp3\n#BPM:100\n#START:2\n#END:2000\n", notes),
         "Invalid UltraStar playback bounds"},
        {"END after START", song("#MP3:s.mp3\n#BPM:100\n#START:2\n#END:2001\n", notes), ""},
        {"negative START", song("#MP3:s.mp3\n#BPM:100\n#START:-1\n", notes), "Invalid UltraStar decimal"},
        {"relative flag", song("#MP3:s.mp3\n#BPM:100\n#RELATIVE:maybe\n", notes), "Invalid UltraStar relative flag"},
        {"relative no", song("#MP3:s.mp3\n#BPM:100\n#RELATIVE:No\n", notes), ""},
        {"relative in v1", song("#VERSION:1.0.0\n#MP3:s.mp3\n#BPM:100\n#RELATIVE:NO\n", notes),
         "Relative UltraStar requires legacy profile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Accepted and refused songs go through the same comparison, so a refusal for the wrong
        // reason fails as well.
        EXPECT_EQ(lyricRefusal([&] { parseUltraStarLyrics(c.text); }), c.message);
    }
}

// Every body here must be refused, and the expected message pins which rule does it. Beat 9000000
// is within the beat limit, but at 50 ms a beat it lies at 450,000,000 ms, past the 86,400,000 ms
// of a day, so the time rule answers.
TEST(UltraStarLyrics, BodyRules) {
    struct Case {
        const char* name;
        std::string profile;  // extra headers
        std::string body;
        const char* message;
    };
    const std::string v1 = "#VERSION:1.0.0\n";
    const std::string v2 = "#VERSION:2.0.0\n";
    // Headers end where the body begins, so a later "#GAP" line is read as a note of unknown type.
    // One blank after the pitch is the separator: with it and nothing more the text is empty,
    // without it the text is missing.
    const Case cases[] = {
        {"B note", "", ": 0 1 0 a\nB 4 120\n", "Variable UltraStar BPM requires separate profile"},
        {"B note in v2", v2, "B 0 1 0 a\n", "Variable UltraStar BPM requires separate profile"},
        {"X note in v1", v1, "X 0 1 0 a\n", "Unknown UltraStar note type"},
        {"later header line is a note", "", ": 0 1 0 a\n#GAP:5\n", "Unknown UltraStar note type"},
        {"non-ASCII type", "", "\xC3\xA9 0 1 0 a\n", "Invalid lyric number"},
        {"single-blank text", "", ": 0 1 0 \n", "Empty UltraStar note text"},
        {"no text", "", ": 0 1 0\n", "Missing UltraStar note text"},
        {"glued text", "", ": 0 1 0x\n", "Invalid lyric number"},
        {"missing pitch", "", ": 0 1\n", "Invalid lyric number"},
        {"beat too large", "", ": 10000001 1 0 a\n", "UltraStar beat outside limit"},
        {"pitch too small", "", ": 0 1 -10000001 a\n", "UltraStar beat outside limit"},
        {"zero length", "", ": 0 0 0 a\n", "Invalid UltraStar note interval"},
        {"negative beat in v1", v1, ": -1 2 0 a\n", "Invalid UltraStar note interval"},
        {"note past a day", "", ": 9000000 4 0 a\n", "UltraStar time outside 24-hour limit"},
        {"notes out of order", "", ": 4 1 0 a\n: 3 1 0 b\n", "Unordered UltraStar notes"},
        {"phrase fields", "", ": 0 1 0 a\n- 4 5\n", "Unexpected UltraStar phrase fields"},
        {"phrase break bad number", "", ": 0 1 0 a\n- x\n", "Invalid lyric number"},
        {"voice 0", "", "P0\n: 0 1 0 a\n", "Unsupported UltraStar voice"},
        {"voice letter", "", "Px\n: 0 1 0 a\n", "Invalid lyric number"},
        {"voice without name in v1", v1, "P1\n: 0 1 0 a\n", "Missing UltraStar voice name"},
        {"notes only after E", "", "E\n: 0 1 0 a\n", "UltraStar contains no notes"},
        {"only phrase breaks", "", "- 1\n- 2\n", "UltraStar contains no notes"},
        {"no body", "", "", "UltraStar contains no notes"},
        {"relative break needs two numbers", "#RELATIVE:YES\n", ": 0 1 0 a\n- 8\n", "Invalid lyric number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both audio headers are given because version 2 refuses a song that has only MP3, and
        // this one template serves the legacy, version 1 and version 2 cases.
        std::string text = song(c.profile + "#MP3:s.mp3\n#AUDIO:s.mp3\n#BPM:300\n", c.body);
        EXPECT_EQ(lyricRefusal([&] { parseUltraStarLyrics(text); }), c.message);
    }
}

TEST(UltraStarLyrics, NoteTextAndTimingDetails) {
    // Two blanks after the pitch give a text of one blank; tabs separate too.
    LyricDocument document = parseUltraStarLyrics(
        song("#MP3:s.mp3\n#BPM:300\n", "  : 0 1 0  \n:\t1\t1\t0\t~x \n-\t2\n  \n* -4 1 0 neg\n"));
    // The blank line is skipped, and the break lets beat -4 follow beat 1 without an ordering
    // error. Lines come out sorted by start, so the phrase written last is first.
    ASSERT_EQ(document.lines.size(), 2u);
    EXPECT_EQ(document.lines[0].text, "neg");  // negative beats are legal in legacy songs
    EXPECT_EQ(document.lines[0].startMs, -200);
    // The first note's text is one blank and the second keeps its trailing blank, hence a blank at
    // both ends.
    EXPECT_EQ(document.lines[1].text, " ~x ");
    EXPECT_EQ(document.lines[1].words[0].text, " ");

    // Beats too short to tell apart at millisecond resolution.
    EXPECT_EQ(lyricRefusal([] { parseUltraStarLyrics(song("#MP3:s.mp3\n#BPM:100000\n", ": 0 1 0 a\n")); }),
              "UltraStar note shorter than timing resolution");
    // Voices sing at once: each phrase holds only its own voice's notes.
    LyricDocument duet = parseUltraStarLyrics(
        song("#MP3:s.mp3\n#BPM:300\n", "P1\n: 0 1 0 Hel\nP2\n: 0 1 0 Oh \nP1\n: 1 1 0 lo\nP2\n: 2 1 0 yeah\n"));
    // A change of voice does not close a phrase: four notes in the order P1, P2, P1, P2 become two
    // lines of two words.
    ASSERT_EQ(duet.lines.size(), 2u);
    EXPECT_EQ(duet.lines[0].text, "Hello");
    EXPECT_EQ(duet.lines[0].voice, "P1");
    EXPECT_EQ(duet.lines[0].words.size(), 2u);
    EXPECT_EQ(duet.lines[1].text, "Oh yeah");
    EXPECT_EQ(duet.lines[1].words[1].text, "yeah");
    // A voice marker after the end line does not name the voices.
    EXPECT_EQ(parseUltraStarLyrics(song("#MP3:s.mp3\n#BPM:300\n", ": 0 1 0 a\nE\nP2\n")).lines[0].voice, "");
    // Without an end line before it the marker counts, so the song has voices and the note written
    // ahead of the marker falls to P1.
    EXPECT_EQ(parseUltraStarLyrics(song("#MP3:s.mp3\n#BPM:300\n", ": 0 1 0 a\nP2\n")).lines[0].voice, "P1");
    // Equal note starts inside one phrase pass.
    EXPECT_EQ(parseUltraStarLyrics(song("#MP3:s.mp3\n#BPM:300\n", ": 0 1 0 a\n: 0 2 0 b\n")).lines[0].endMs, 100);
}

// BPM 30 makes a beat 500 ms. The latest note, at beat 20000, then starts at 10,000,000 ms, well
// inside the day limit, so the counts alone decide.
TEST(UltraStarLyrics, NoteAndPhraseLimits) {
    std::string body;
    // Round 1 writes ": 2 1 0 a" and "- 3", a note and a break at its end. The body closes with a
    // break, which must not add an empty phrase to the 4096.
    for (int i = 0; i < 4096; ++i) body += ": " + std::to_string(i * 2) + " 1 0 a\n- " + std::to_string(i * 2 + 1) + "\n";
    EXPECT_EQ(parseUltraStarLyrics(song("#MP3:s.mp3\n#BPM:30\n", body)).lines.size(), 4096u);
    // The note after that final break opens phrase 4097.
    EXPECT_EQ(lyricRefusal([&] { parseUltraStarLyrics(song("#MP3:s.mp3\n#BPM:30\n", body + ": 9000 1 0 b\n")); }),
              "Too many UltraStar phrases");

    std::string notes;
    // Without breaks the notes share one phrase, which keeps the phrase limit out of play.
    for (int i = 0; i < 16384; ++i) notes += ": " + std::to_string(i) + " 1 0 a\n";
    EXPECT_EQ(parseUltraStarLyrics(song("#MP3:s.mp3\n#BPM:30\n", notes)).lines[0].words.size(), 16384u);
    EXPECT_EQ(lyricRefusal([&] { parseUltraStarLyrics(song("#MP3:s.mp3\n#BPM:30\n", notes + ": 20000 1 0 b\n")); }),
              "Too many UltraStar notes");
}

// The two flags are permissions passed to the reader: "12,5" gives 12.5 when a comma is allowed
// and no value when it is not.
TEST(UltraStarLyrics, Decimals) {
    struct Case {
        std::string text;
        bool comma;
        bool minus;
        std::optional<double> value;
    };
    // Digits on one side of the point are enough, but a lone sign is no number. Values outside the
    // range of a double are refused rather than turned into infinity or 0: 400 nines exceed about
    // 1.8e308, and a 1 after 400 zeros is 1e-401, below the smallest positive double. A written
    // zero such as "0.000" still passes.
    const Case cases[] = {
        {"12.5", false, false, 12.5},
        {".5", false, false, 0.5},
        {"5.", false, false, 5.0},
        {"12,5", true, false, 12.5},
        {"12,5", false, false, std::nullopt},
        {"-3", true, true, -3.0},
        {"-3", true, false, std::nullopt},
        {"1..2", false, false, std::nullopt},
        {"-", false, true, std::nullopt},
        {"", false, false, std::nullopt},
        {"1e3", false, false, std::nullopt},
        {"+1", false, false, std::nullopt},
        {" 1", false, false, std::nullopt},
        {"0.000", false, false, 0.0},
        {"0." + std::string(400, '0') + "1", false, false, std::nullopt},
        {std::string(400, '9'), false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("decimal '" + c.text + "'");
        EXPECT_EQ(lyrics::parse_ultrastar_decimal(c.text, c.comma, c.minus), c.value);
    }
}

}  // namespace
}  // namespace zarn::core
