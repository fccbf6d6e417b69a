// One frame across ID3v2.3 and ID3v2.4: opaque, structured and text frames,
// the date, genre and value-list rules, and every refusal they give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compat/converted_frame.h"
#include "compat/frame_conversion.h"
#include "compat/genre_text.h"
#include "compat/recording_time.h"

namespace {

using namespace std::string_literals;
using tagsmith::Bytes;
using tagsmith::compat::ConversionContext;
using tagsmith::compat::convertFrame;
using tagsmith::lib::Id3FrameRecord;

// Copying by iterator range keeps embedded NUL bytes, which ID3 bodies use as separators. A copy
// that went through c_str() would stop at the first one.
Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A frame whose body is the encoding byte and the text as given (raw bytes).
Id3FrameRecord frame(const std::string& id, const std::string& body, uint16_t flags = 0, int version = 3) {
    // The record does not store the version. It shapes the raw bytes below, while the source
    // version for a conversion comes from the context passed to convertFrame.
    Id3FrameRecord f;
    f.id = id;
    f.body = bytesOf(body);
    // The 16-bit flags are split high byte first: 0x0040 gives statusFlags 0x00 and formatFlags
    // 0x40.
    f.statusFlags = static_cast<uint8_t>(flags >> 8);
    f.formatFlags = static_cast<uint8_t>(flags & 0xFF);
    // raw is encoded from the same id, body and flags, so the stored form and the parsed fields
    // describe one frame.
    f.raw = tagsmith::compat::encodeFrame(id, f.body, flags, version);
    return f;
}

// Latin-1 / UTF-8 text frame body: encoding byte then the bytes.
std::string text0(const std::string& t) { return std::string(1, '\0') + t; }
// The count-and-character constructor makes a one-byte string holding the value 3, the UTF-8
// encoding byte. The same form matters in text0, where a plain "\0" literal would convert to an
// empty string.
std::string text3(const std::string& t) { return std::string(1, '\3') + t; }

// Each output frame as "ID:" followed by its body bytes, for readable comparisons.
std::vector<std::string> render(const tagsmith::Outcome<std::vector<tagsmith::compat::FrameDraft>>& out) {
    // A refusal and a success both come back as a list of strings, so one equality check covers
    // either outcome.
    std::vector<std::string> lines;
    // The refusal text becomes a single line, so the wording of the message is part of what the
    // table checks.
    if (!out) return {"refused: " + out.error()};
    // The body is copied by its length, so NUL separators and terminators take part in the
    // comparison. Just the id and body are rendered; a difference in flags would not show here.
    for (const auto& f : *out) lines.push_back(f.id + ":" + std::string(f.body.begin(), f.body.end()));
    return lines;
}

// One row of the table. The rows use positional initialisation, so reordering these members would
// silently change their meaning wherever the types still fit, as with source and target.
struct Case {
    const char* name;
    Id3FrameRecord frame;
    // The version being converted from, 3 for ID3v2.3 and 4 for ID3v2.4. It decides which frames
    // count as native: TIPL is accepted from 4 but refused when the source is 3.
    int source;
    int target;
    // The encoding byte wanted in the output: 0 for Latin-1, 1 for UTF-16 with a byte order mark,
    // 3 for UTF-8. With 0, a character such as U+20AC makes the conversion refuse rather than
    // substitute.
    uint8_t encoding;
    // The answer to a lossy or ambiguous conversion. With "auto" such a frame is refused. "reduce"
    // drops the parts v2.3 cannot hold, so 2024-05 leaves TYER 2024, "first" keeps the first
    // value, and "split" and "literal" settle what a slash in credits means. A word with no
    // bearing on the frame acts like "auto".
    const char* resolution;
    // A list, because one frame can become several: TDRC 2024-05-12T10:30 gives TYER 2024, TDAT
    // 1205 (day before month) and TIME 1030, in that order.
    std::vector<std::string> expected;  // rendered output frames, or "refused: text"
};

// Table test of convertFrame. Some rows come in pairs that differ in the resolution word, which
// shows that a refusal under "auto" turns into a defined result once a choice is made. For
// example, a TXXX with values a and b is refused for v2.3 under "auto" but keeps a under "first".
TEST(Id3FrameConversion, FramesAcrossVersions) {
    const std::string u = "\3";  // UTF-8 target encoding byte
    // Take care with escapes when adding rows. A hex escape swallows following hex digits, so
    // "\x01" "eng" is split to stop the e joining it. An octal escape takes up to three digits, so
    // "\0" "1205" is split as well. A literal with a NUL in the middle needs the s suffix, or the
    // string ends at that NUL.
    const std::vector<Case> cases = {
        {"flagged opaque frame is refused", frame("POPM", "a@b\0\x80", 0x0040), 4, 3, 1, "auto",
         {"refused: Frame flags require an explicit archive or discard decision"}},
        {"unflagged opaque frame keeps its body", frame("POPM", ("a@b\0\x80"s)), 4, 3, 1, "auto",
         {("POPM:a@b\0\x80"s)}},
        {"URL frame keeps its body", frame("WOAR", "http://x"), 3, 4, 3, "auto", {"WOAR:http://x"}},
        {"TDAT has no v2.4 frame", frame("TDAT", text0("0101")), 3, 4, 3, "auto",
         {"refused: Frame has no supported representation in the target version"}},
        {"TRDA has no v2.4 frame", frame("TRDA", text0("x")), 3, 4, 3, "auto",
         {"refused: Frame has no supported representation in the target version"}},
        {"TDRL has no v2.3 frame", frame("TDRL", text3("2001")), 4, 3, 0, "auto",
         {"refused: Frame has no supported representation in the target version"}},
        {"TSOP has no v2.3 frame", frame("TSOP", text3("B")), 4, 3, 0, "auto",
         {"refused: Frame has no supported representation in the target version"}},
        {"CHAP up", frame("CHAP", "c"), 3, 4, 3, "auto", {"refused: Frame has no supported representation in the target version"}},
        {"CHAP down", frame("CHAP", "c"), 4, 3, 1, "auto", {"refused: Frame has no supported representation in the target version"}},
        {"empty text body", frame("TIT2", ""), 3, 4, 3, "auto", {"refused: Missing encoding"}},
        {"empty structured body", frame("COMM", ""), 3, 4, 3, "auto", {"refused: Missing encoding"}},
        {"bad source encoding", frame("TIT2", "\x05x"), 3, 4, 3, "auto", {"refused: Unsupported ID3 text encoding"}},
        {"TXXX values join in v2.4", frame("TXXX", text0(("d\0a\0b"s))), 3, 4, 3, "auto",
         {"TXXX:" + u + ("d\0a\0b"s)}},
        {"TXXX list refused in v2.3", frame("TXXX", text3(("d\0a\0b"s)), 0, 4), 4, 3, 0, "auto",
         {"refused: ID3v2.3 custom text supports only one value"}},
        {"TXXX first value in v2.3", frame("TXXX", text3(("d\0a\0b"s)), 0, 4), 4, 3, 0, "first",
         {("TXXX:\0d\0a"s)}},
        {"IPLS odd entries", frame("IPLS", text0(("role\0name\0role"s))), 3, 4, 3, "auto",
         {"refused: Involved-person entries must be role/name pairs"}},
        {"IPLS becomes TIPL", frame("IPLS", text0(("r1\0n1\0r2\0n2"s))), 3, 4, 3, "auto",
         {"TIPL:" + u + ("r1\0n1\0r2\0n2"s)}},
        {"TIPL becomes IPLS", frame("TIPL", text3(("r\0n"s))), 4, 3, 0, "auto", {("IPLS:\0r\0n"s)}},
        {"TIPL in a v2.3 tag", frame("TIPL", text0(("r\0n"s))), 3, 4, 3, "auto",
         {"refused: Credit frame is not native to the source version"}},
        {"TMCL to v2.3", frame("TMCL", text3(("r\0n"s))), 4, 3, 0, "auto",
         {"refused: Musician credits have no distinct ID3v2.3 frame"}},
        {"TIT2 of the encoding byte alone, UTF-16", frame("TIT2", text3("")), 4, 3, 1, "auto", {"TIT2:\x01\xFF\xFE"}},
        {"TIT2 of the encoding byte alone, UTF-8", frame("TIT2", text0("")), 3, 4, 3, "auto", {"TIT2:\x03"}},
        {"COMM above Latin-1", frame("COMM", text3(("eng\0\xE2\x82\xAC"s)), 0, 4), 4, 3, 0, "auto",
         {"refused: Text is not representable in Latin-1"}},
        {"COMM too short for a language", frame("COMM", text0("en")), 3, 4, 3, "auto", {"refused: Truncated language text"}},
        {"COMM without descriptor terminator", frame("COMM", text0("engdesc")), 3, 4, 3, "auto", {"refused: Missing text terminator"}},
        {"COMM to UTF-16", frame("COMM", text0(("engd\0t"s))), 3, 3, 1, "auto",
         {("COMM:\x01" "eng\xFF\xFE" "d\0\0\0\xFF\xFE" "t\0"s)}},
        {"APIC rewrites only the description", frame("APIC", text0(("image/png\0\x03\xE9\0\x89PNG"s))), 3, 4, 3, "auto",
         {("APIC:\x03image/png\0\x03\xC3\xA9\0\x89PNG"s)}},
        {"APIC without picture type", frame("APIC", text0(("image/png\0"s))), 3, 4, 3, "auto",
         {"refused: Missing picture type"}},
        {"SYLT entries re-encoded", frame("SYLT", text0(("eng\x02\x01" "d\0la\0\0\0\0\x10"s))), 3, 4, 3, "auto",
         {("SYLT:\x03" "eng\x02\x01" "d\0la\0\0\0\0\x10"s)}},
        {"SYLT truncated timestamp", frame("SYLT", text0(("eng\x02\x01" "d\0la\0\0\0"s))), 3, 4, 3, "auto",
         {"refused: Truncated lyrics timestamp"}},
        {"SYLT too short", frame("SYLT", text0("eng\x02")), 3, 4, 3, "auto", {"refused: Truncated synchronized lyrics"}},
        {"GEOB keeps MIME type and object data", frame("GEOB", text0("text/plain\0f.txt\0d\0\x01\x02"s)), 3, 3, 1, "auto",
         {"GEOB:\x01text/plain\0\xFF\xFE" "f\0.\0t\0x\0t\0\0\0\xFF\xFE" "d\0\0\0\x01\x02"s}},
        {"USER keeps its language", frame("USER", text0("engTerms \xE9"s)), 3, 4, 3, "auto", {"USER:\x03" "engTerms \xC3\xA9"s}},
        {"OWNE re-encodes the seller", frame("OWNE", text0("USD1\0" "20240101Shop \xE9"s)), 3, 4, 3, "auto",
         {"OWNE:\x03USD1\0" "20240101Shop \xC3\xA9"s}},
        {"COMR keeps URL, type and logo", frame("COMR", text0("USD1\0" "20240101http://x\0\x02S\0D\0image/png\0\x89"s)), 3, 4, 3,
         "auto", {"COMR:\x03USD1\0" "20240101http://x\0\x02S\0D\0image/png\0\x89"s}},
        {"OWNE without its date", frame("OWNE", text0(("USD1\0" "2024"s))), 3, 4, 3, "auto",
         {"refused: Truncated ownership date"}},
        {"COMR without receipt type", frame("COMR", text0(("USD1\0" "20240101http://x\0"s))), 3, 4, 3, "auto",
         {"refused: Missing receipt type"}},
        // Dates, genres and value lists.
        {"TDRC date and time", frame("TDRC", text3("2024-05-12T10:30"), 0, 4), 4, 3, 0, "auto",
         {("TYER:\0" "2024"s), ("TDAT:\0" "1205"s), ("TIME:\0" "1030"s)}},
        {"TDRC date", frame("TDRC", text3("2024-05-12"), 0, 4), 4, 3, 0, "auto",
         {("TYER:\0" "2024"s), ("TDAT:\0" "1205"s)}},
        {"TDRC year", frame("TDRC", text3("2024"), 0, 4), 4, 3, 0, "auto", {("TYER:\0" "2024"s)}},
        {"TDRC seconds", frame("TDRC", text3("2024-05-12T10:30:45"), 0, 4), 4, 3, 0, "auto",
         {"refused: ID3v2.3 cannot retain this timestamp's complete precision"}},
        {"TDRC seconds reduced", frame("TDRC", text3("2024-05-12T10:30:45"), 0, 4), 4, 3, 0, "reduce",
         {("TYER:\0" "2024"s), ("TDAT:\0" "1205"s), ("TIME:\0" "1030"s)}},
        {"TDRC month reduced", frame("TDRC", text3("2024-05"), 0, 4), 4, 3, 0, "reduce", {("TYER:\0" "2024"s)}},
        {"TDRC impossible date", frame("TDRC", text3("2023-02-29"), 0, 4), 4, 3, 0, "auto",
         {"refused: ID3v2.3 cannot retain this timestamp's complete precision"}},
        {"TDRC impossible date reduced", frame("TDRC", text3("2023-02-29"), 0, 4), 4, 3, 0, "reduce",
         {("TYER:\0" "2023"s)}},
        {"TDRC leap day", frame("TDRC", text3("2024-02-29"), 0, 4), 4, 3, 0, "auto",
         {("TYER:\0" "2024"s), ("TDAT:\0" "2902"s)}},
        {"TDRC impossible time reduced", frame("TDRC", text3("2024-02-29T24:00"), 0, 4), 4, 3, 0, "reduce",
         {("TYER:\0" "2024"s), ("TDAT:\0" "2902"s)}},
        {"TDRC short year", frame("TDRC", text3("24-05-12"), 0, 4), 4, 3, 0, "reduce", {"refused: Invalid recording timestamp"}},
        {"TDRC two values", frame("TDRC", text3(("2024\0" "2025"s)), 0, 4), 4, 3, 0, "auto",
         {"refused: Multiple recording timestamps require an archive or first-value decision"}},
        {"TDRC two values, first", frame("TDRC", text3(("2024\0" "2025"s)), 0, 4), 4, 3, 0, "first",
         {("TYER:\0" "2024"s)}},
        {"TDOR date", frame("TDOR", text3("1987-03-01"), 0, 4), 4, 3, 0, "auto",
         {"refused: ID3v2.3 retains only the original release year"}},
        {"TDOR date reduced", frame("TDOR", text3("1987-03-01"), 0, 4), 4, 3, 0, "reduce", {("TORY:\0" "1987"s)}},
        {"TDOR year", frame("TDOR", text3("1987"), 0, 4), 4, 3, 0, "auto", {("TORY:\0" "1987"s)}},
        {"TYER becomes TDRC", frame("TYER", text0("1999")), 3, 4, 3, "auto", {"TDRC:\x03" "1999"}},
        {"TORY becomes TDOR", frame("TORY", text0("1999")), 3, 4, 3, "auto", {"TDOR:\x03" "1999"}},
        {"TYER of two digits", frame("TYER", text0("99")), 3, 4, 3, "auto", {"refused: Legacy year is not a single four-digit year"}},
        {"TYER of two values", frame("TYER", text0(("1999\0" "2000"s))), 3, 4, 3, "first",
         {"refused: Legacy year is not a single four-digit year"}},
        {"TCON references up", frame("TCON", text0("(17)(18)Rock")), 3, 4, 3, "auto", {("TCON:\x03" "17\0" "18\0Rock"s)}},
        {"TCON literal up", frame("TCON", text0("(17)(18)Rock")), 3, 4, 3, "literal", {"TCON:\x03(17)(18)Rock"}},
        {"TCON references down", frame("TCON", text3(("17\0" "18\0Rock"s)), 0, 4), 4, 3, 0, "auto",
         {("TCON:\0(17)(18)Rock"s)}},
        {"TCON free text before a reference", frame("TCON", text3(("Rock\0" "17"s)), 0, 4), 4, 3, 0, "auto",
         {"refused: ID3v2.3 cannot retain multiple free-form genres in this order"}},
        {"TCON escaped parenthesis", frame("TCON", text0("((Live)")), 3, 4, 3, "auto", {"TCON:\x03(Live)"}},
        {"TCON parenthesis down", frame("TCON", text3("(Live)"), 0, 4), 4, 3, 0, "auto", {("TCON:\0((Live)"s)}},
        {"TCON same version round trip", frame("TCON", text0("(17)(18)Rock")), 3, 3, 0, "auto", {("TCON:\0(17)(18)Rock"s)}},
        {"TCON unclosed", frame("TCON", text0("(17")), 3, 4, 3, "auto", {"refused: Ambiguous legacy genre reference"}},
        {"TCON empty reference", frame("TCON", text0("()")), 3, 4, 3, "auto", {"refused: Ambiguous legacy genre reference"}},
        {"TCON word reference", frame("TCON", text0("(Rock)")), 3, 4, 3, "auto", {"refused: Ambiguous legacy genre reference"}},
        {"TCON reference above 255", frame("TCON", text0("(256)")), 3, 4, 3, "auto", {"refused: Ambiguous legacy genre reference"}},
        {"TPE1 slash up", frame("TPE1", text0("Alpha/Beta")), 3, 4, 3, "auto",
         {"refused: Legacy slash-separated credits are ambiguous; choose literal text or separate entries"}},
        {"TPE1 slash split", frame("TPE1", text0("Alpha/Beta")), 3, 4, 3, "split", {("TPE1:\x03" "Alpha\0Beta"s)}},
        {"TPE1 slash literal", frame("TPE1", text0("Alpha/Beta")), 3, 4, 3, "literal", {"TPE1:\x03" "Alpha/Beta"}},
        {"TPE1 values down join with slash", frame("TPE1", text3(("A\0B"s)), 0, 4), 4, 3, 0, "auto", {("TPE1:\0A/B"s)}},
        {"TPE1 slash value down", frame("TPE1", text3(("A/B\0C"s)), 0, 4), 4, 3, 0, "auto",
         {"refused: ID3v2.3 cannot represent this ordered value list"}},
        {"TPE1 slash value down, first", frame("TPE1", text3(("A/B\0C"s)), 0, 4), 4, 3, 0, "first",
         {("TPE1:\0A/B"s)}},
        {"TIT2 two values down", frame("TIT2", text3(("A\0B"s)), 0, 4), 4, 3, 0, "auto",
         {"refused: ID3v2.3 cannot represent this ordered value list"}},
        {"TIT2 two values down, first", frame("TIT2", text3(("A\0B"s)), 0, 4), 4, 3, 0, "first", {("TIT2:\0A"s)}},
        {"unused word converts as auto", frame("TIT2", text0("A")), 3, 4, 3, "split", {"TIT2:\x03" "A"}},
    };
    // The loop uses EXPECT rather than ASSERT, so a failing row does not hide the rows after it.
    for (const auto& c : cases) {
        // The context is filled by position: source, target, encoding, resolution. The row name is
        // printed on failure, since the line number is the same for the whole table.
        EXPECT_EQ(render(convertFrame(c.frame, ConversionContext{c.source, c.target, c.encoding, c.resolution})), c.expected) << c.name;
    }
}

// Covers a value list in UTF-16 where one byte order mark has to serve the whole list. Reading the
// second value as little-endian would turn 00 42 into U+4200 instead of B.
TEST(Id3FrameConversion, LaterUtf16ValueTakesTheFirstValuesByteOrder) {
    // Big-endian mark on the first value only; the second has none of its own.
    const std::string body = "\x01\xFE\xFF\0A\0\0\0B"s;
    // After the encoding byte 1 come FE FF (big-endian), 00 41 (A), 00 00 (separator) and 00 42
    // (B). Source and target are both 4, so the only change asked for is the move to UTF-8.
    auto out = convertFrame(frame("TPE2", body, 0, 4), ConversionContext{4, 4, 3, "auto"});
    // Stops here with the refusal text if the conversion fails.
    ASSERT_TRUE(out) << out.error();
    // The two-byte separator shrinks to a single NUL in UTF-8. The literal is split after \x03
    // because A is a hex digit and would otherwise join the escape.
    EXPECT_EQ(render(out), std::vector<std::string>{("TPE2:\x03" "A\0B"s)});
}

// With equal versions the frame ids stay, but text is still rewritten in the requested encoding.
// The three frames show a plain text frame, a frame with just one encoded part, and an opaque one.
TEST(Id3FrameConversion, SameVersionReencodesTextsAndKeepsOpaqueFrames) {
    const ConversionContext toUtf16{3, 3, 1, "auto"};
    // Latin-1 E9 74 E9 becomes the little-endian mark FF FE followed by E9 00 74 00 E9 00. No
    // terminator is added after the last value.
    EXPECT_EQ(render(convertFrame(frame("TALB", text0("\xE9t\xE9")), toUtf16)),
              std::vector<std::string>{("TALB:\x01\xFF\xFE\xE9\0t\0\xE9\0"s)});
    // The description gains a mark and a two-byte terminator, while the URL after it stays
    // single-byte. Re-encoding the URL too would break the frame, because its encoding byte does
    // not apply to that part.
    EXPECT_EQ(render(convertFrame(frame("WXXX", text0(("d\0http://x"s))), toUtf16)),
              std::vector<std::string>{("WXXX:\x01\xFF\xFE" "d\0\0\0http://x"s)});
    // UFID has no encoding byte. Treating its first byte as one would misread the o of the owner
    // string, so the body has to pass through untouched.
    EXPECT_EQ(render(convertFrame(frame("UFID", ("own\0id"s)), toUtf16)),
              std::vector<std::string>{("UFID:own\0id"s)});
}

// The second argument is day then month, as TDAT stores it, so "2902" is 29 February. These checks
// decide whether a v2.4 timestamp can be written as v2.3 frames.
TEST(Id3RecordingTime, CalendarChecks) {
    // 2000 is divisible by 400, so it is a leap year; 1900 is divisible by 100 but not by 400, so
    // it is not.
    EXPECT_TRUE(tagsmith::compat::isValidYearAndDayMonth("2000", "2902"));
    EXPECT_FALSE(tagsmith::compat::isValidYearAndDayMonth("1900", "2902"));
    // Year 0000 is accepted and follows the same rule: 0 is divisible by 400, which makes 29
    // February valid.
    EXPECT_TRUE(tagsmith::compat::isValidYearAndDayMonth("0000", "2902"));
    // 31 April fails on the length of the month, although 31 is a valid day elsewhere.
    EXPECT_FALSE(tagsmith::compat::isValidYearAndDayMonth("1999", "3104"));
    EXPECT_FALSE(tagsmith::compat::isValidYearAndDayMonth("1999", "0013"));
    // Day 00 is refused even with a valid month, so the lower bound is checked as well as the
    // upper one.
    EXPECT_FALSE(tagsmith::compat::isValidYearAndDayMonth("1999", "0001"));
    // The day and month are valid here, so the refusal has to come from the three-digit year.
    EXPECT_FALSE(tagsmith::compat::isValidYearAndDayMonth("199", "0101"));
    EXPECT_TRUE(tagsmith::compat::isValidHourMinute("2359"));
    // Hour 24 is refused, though 2359 passes. This is why the table's 2024-02-29T24:00 loses its
    // time but keeps its date under "reduce".
    EXPECT_FALSE(tagsmith::compat::isValidHourMinute("2400"));
    EXPECT_FALSE(tagsmith::compat::isValidHourMinute("1260"));
}

// Edge cases of the two genre helpers: the first splits v2.3 text into values, the second joins
// values back into v2.3 text.
TEST(Id3GenreText, EmptyAndLeadingZeroReferences) {
    auto pieces = tagsmith::compat::parseLegacyGenre("(017)");
    ASSERT_TRUE(pieces);
    // The digits are returned as written, so "017" is not shortened to "17".
    EXPECT_EQ(*pieces, std::vector<std::string>{"017"});
    pieces = tagsmith::compat::parseLegacyGenre("");
    ASSERT_TRUE(pieces);
    // Empty text yields one empty value, not an empty list and not a refusal. That differs from
    // "()", which the table above refuses as ambiguous.
    EXPECT_EQ(*pieces, std::vector<std::string>{""});
    // RX and CR are reference codes in ID3 and get parentheses just like the number 17. The word
    // Remix stays free text and is not folded into RX.
    auto text = tagsmith::compat::formatV23Genres({"RX", "CR", "17", "Remix"});
    ASSERT_TRUE(text);
    // Free text has to come last, because v2.3 has no mark for where it ends. The table shows the
    // reverse order, Rock before 17, being refused.
    EXPECT_EQ(*text, "(RX)(CR)(17)Remix");
}

}  // namespace
