/*
 * Checks three steps of taking a local control request: finding the command in the received bytes,
 * comparing its token and cleaning its text, and reading the response format word. Tables of cases
 * go through the C++ wrappers, while calls with bad pointers or sizes mostly go straight to the C
 * entries. Those entries must refuse such calls without touching the caller's results. The frame
 * parser answers with a kind and a byte range, the command check with a flag and a text, and the
 * format parser with a number.
 */
#include "media_operations/local_control.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "document_operations/utf16_text.h"
#include "zarn/local_control.h"

namespace zarn::core {
namespace {

constexpr uint64_t kMaxBytes = 65536;

TEST(DataFrame, FindsTheCommand) {
    struct Case {
        const char* name;
        std::string buffer;
        uint64_t maximum;
        // As the cases show, kind 0 means more bytes are needed, 1 that a command was found, 2
        // that the buffer is over the maximum, 3 that the header is refused and 4 that bytes
        // follow the announced payload. The framed flag is set once a whole header line with the
        // prefix and its space has been seen.
        uint32_t kind, framed;
        uint64_t offset, length;
    };
    // The maximum covers header and payload together. "ZARN-DATA 5\n" is 12 bytes, so the payload
    // starts at offset 12 and 12 + 5 = 17 just fits a maximum of 17, while a length of 6 is
    // refused at once although its bytes have not all arrived. Ten digits are the limit whatever
    // their value: 0000000005 is read as 5 at offset 10 + 10 + 1 = 21, and an eleventh digit is
    // refused. For a plain line the range leaves out the white space at both ends.
    const Case cases[] = {
        {"framed, complete", "ZARN-DATA 5\nhello", kMaxBytes, 1, 1, 12, 5},
        {"framed, one byte short", "ZARN-DATA 5\nhell", kMaxBytes, 0, 1, 0, 0},
        {"framed, one byte long", "ZARN-DATA 5\nhello!", kMaxBytes, 4, 1, 0, 0},
        {"framed, header only", "ZARN-DATA 5\n", kMaxBytes, 0, 1, 0, 0},
        {"length 0", "ZARN-DATA 0\n", kMaxBytes, 3, 1, 0, 0},
        {"no digits", "ZARN-DATA \nhello", kMaxBytes, 3, 1, 0, 0},
        {"eleven digits", "ZARN-DATA 00000000005\nhello", kMaxBytes, 3, 1, 0, 0},
        {"ten digits with leading zeros", "ZARN-DATA 0000000005\nhello", kMaxBytes, 1, 1, 21, 5},
        {"digit and a letter", "ZARN-DATA 5a\nhello", kMaxBytes, 3, 1, 0, 0},
        {"a sign", "ZARN-DATA +5\nhello", kMaxBytes, 3, 1, 0, 0},
        {"largest payload the maximum leaves", "ZARN-DATA 5\nhello", 17, 1, 1, 12, 5},
        {"payload one past what the maximum leaves", "ZARN-DATA 6\nhello", 17, 3, 1, 0, 0},
        {"ten nines against the maximum", "ZARN-DATA 9999999999\nx", kMaxBytes, 3, 1, 0, 0},
        {"buffer over the maximum is judged first", "ZARN-DATA 0\n", 11, 2, 0, 0, 0},
        {"header without its LF yet", "ZARN-DATA 5", kMaxBytes, 0, 0, 0, 0},
        {"prefix without its space is a plain line", "ZARN-DATA\n", kMaxBytes, 1, 0, 0, 9},
        {"lower-case prefix is a plain line", "zarn-data 5\nhello", kMaxBytes, 1, 0, 0, 11},
        {"empty buffer", "", kMaxBytes, 0, 0, 0, 0},
        {"plain line trimmed", "  status\r\n", kMaxBytes, 1, 0, 2, 6},
        {"plain line with a tab and a vertical tab", "\t\vstatus now\f \n", kMaxBytes, 1, 0, 2, 10},
        {"plain blank line", " \r\n", kMaxBytes, 1, 0, 0, 0},
        {"plain line, bytes after the LF ignored", "status\nmore", kMaxBytes, 1, 0, 0, 6},
        {"plain line without LF", "status", kMaxBytes, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataFrameVerdict v = parseDataFrame(c.buffer, c.maximum);
        EXPECT_EQ(v.kind, c.kind);
        EXPECT_EQ(v.framed, c.framed);
        EXPECT_EQ(v.offset, c.offset);
        EXPECT_EQ(v.length, c.length);
    }
}

TEST(DataFrame, RefusesBrokenCalls) {
    // Filled with sevens so that a write by a refused call would show at the end.
    DataFrameVerdict verdict{7, 7, 7, 7};
    EXPECT_FALSE(zarn_lib_data_frame_parse(nullptr, 3, kMaxBytes, &verdict));
    EXPECT_FALSE(zarn_lib_data_frame_parse("a\n", 2, kMaxBytes, nullptr));
    // The spare 8 bytes leave room for a whole verdict at offset 4, so that call is wrong in its
    // alignment and not in its size.
    alignas(8) char storage[sizeof(DataFrameVerdict) + 8] = {};
    // Input and verdict share the same memory here, so writing the answer would overwrite the
    // bytes being parsed.
    EXPECT_FALSE(zarn_lib_data_frame_parse(storage, sizeof storage, kMaxBytes,
                                           reinterpret_cast<DataFrameVerdict*>(storage)));
    EXPECT_FALSE(zarn_lib_data_frame_parse("a\n", 2, kMaxBytes, reinterpret_cast<DataFrameVerdict*>(storage + 4)));
    EXPECT_EQ(verdict.kind, 7u);
    // A length of 2^63 bytes cannot be real, so it has to be refused before the bytes are read.
    // The wrapper reports it as kind 3, not as the kind 2 of an ordinary buffer over the maximum.
    EXPECT_EQ(parseDataFrame(std::string_view("x", uint64_t{1} << 63), kMaxBytes).kind, 3u);
}

TEST(LocalCommand, TokenMustMatchExactly) {
    struct Case {
        const char* name;
        std::u16string presented, expected;
        bool accepted;
    };
    // Two empty tokens are equal and still refused, so an unset expected token lets nobody in. In
    // the last case 0x0161 and 0x0061 share the low byte 0x61, which a comparison of low bytes
    // alone would accept.
    const Case cases[] = {
        {"equal tokens", u"a1b2c3d4", u"a1b2c3d4", true},
        {"last unit differs", u"a1b2c3d5", u"a1b2c3d4", false},
        {"first unit differs", u"b1b2c3d4", u"a1b2c3d4", false},
        {"presented is a prefix", u"a1b2c3d", u"a1b2c3d4", false},
        {"presented is longer", u"a1b2c3d44", u"a1b2c3d4", false},
        {"letter case differs", u"A1B2C3D4", u"a1b2c3d4", false},
        {"both empty", u"", u"", false},
        {"presented empty", u"", u"a1b2c3d4", false},
        {"a unit differing only in its high byte", std::u16string(1, char16_t(0x0161)), std::u16string(1, char16_t(0x0061)),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalCommand result = checkLocalCommand(c.presented, c.expected, u"status", 32768);
        EXPECT_EQ(result.accepted, c.accepted);
        // A refused command must give back no text, even though the command itself was well
        // formed.
        EXPECT_EQ(result.text, c.accepted ? u"status" : u"");
    }
}

TEST(LocalCommand, CleansTheCutCommand) {
    struct Case {
        const char* name;
        std::u16string command;
        uint64_t capacity;
        std::u16string cleaned;
    };
    // The lone high surrogate is appended as a unit because a string literal cannot spell it as a
    // character.
    const std::u16string unpaired = std::u16string(u"a\x07") + char16_t(0xD83C) + u"b";
    // The cut comes first and the cleaning works on what is left. U+1F3A4 takes two units, so the
    // bell, the letter and the pair make four; a capacity of 3 leaves the high half alone, and the
    // text then counts as damaged and keeps its bell. Without the letter the pair fits into 3
    // units and the bell is dropped. The literal is split after \x07 because the escape would
    // otherwise take the following a as another hex digit.
    const Case cases[] = {
        {"cut to the capacity before cleaning", u"0123456789", 4, u"0123"},
        {"controls dropped, tab kept", u"\x01play\x7f\tnow\x1f", 100, u"play\tnow"},
        {"Unicode white space trimmed", u"\x3000\x00A0 status \x2028\n", 100, u"status"},
        {"damaged text keeps its controls", unpaired, 100, unpaired},
        {"a cut inside a pair is damaged text", u"\x07" u"a\U0001F3A4", 3,
         std::u16string(u"\x07" u"a") + char16_t(0xD83C)},
        {"a whole pair is kept", u"\x07\U0001F3A4", 3, u"\U0001F3A4"},
        {"capacity 0", u"status", 0, u""},
        {"only white space", u" \t\r\n", 100, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalCommand result = checkLocalCommand(u"tok", u"tok", c.command, c.capacity);
        EXPECT_TRUE(result.accepted);
        EXPECT_EQ(result.text, c.cleaned);
    }
}

TEST(LocalCommand, RefusesBrokenCalls) {
    const std::u16string token = u"tok";
    const std::u16string command = u"status";
    alignas(8) char16_t out[16] = {};
    uint64_t written = 99;
    // The same token is passed for both sides, so a refusal must come from the command, the output
    // or the count slot. The capacity stays at 100.
    auto call = [&](const char16_t* cmd, uint64_t n, char16_t* output, uint64_t room, uint64_t* slot) {
        return zarn_lib_local_command_parse(token.data(), token.size(), token.data(), token.size(), cmd, n, 100,
                                            output, room, slot);
    };
    // A good call first shows that the shared arguments are valid, so the refusals below come from
    // what each one changes.
    EXPECT_TRUE(call(command.data(), command.size(), out, 16, &written));
    EXPECT_EQ(written, 6u);
    // Set back after the good call wrote 6, so the last check can tell whether a refused call
    // stored a count.
    written = 99;
    // The command is 6 units and the capacity of 100 does not shorten it, so room for 5 is one too
    // few.
    EXPECT_FALSE(call(command.data(), command.size(), out, 5, &written)) << "room below the cut";
    EXPECT_FALSE(call(nullptr, 3, out, 16, &written)) << "null command with a count";
    EXPECT_FALSE(call(reinterpret_cast<const char16_t*>(reinterpret_cast<const char*>(command.data()) + 1), 2, out,
                      16, &written))
        << "odd command pointer";
    // The command starts two units into the output buffer, so storing the result could overwrite
    // input still to be read.
    EXPECT_FALSE(call(out + 2, 4, out, 16, &written)) << "command inside the output";
    EXPECT_FALSE(call(command.data(), command.size(), out, 16, nullptr)) << "no count slot";
    EXPECT_FALSE(call(command.data(), command.size(), out, 16,
                      reinterpret_cast<uint64_t*>(reinterpret_cast<char*>(out) + 4)))
        << "count slot misaligned and inside the output";
    EXPECT_EQ(written, 99u);
}

TEST(ResponseFormat, OnlyTheThreeLowerCaseWords) {
    struct Case {
        std::u16string text;
        int32_t format;
    };
    // The whole text has to match: no case folding, no trimming and no accepting of a prefix.
    // Anything else gives -1, as does the null text below.
    const Case cases[] = {{u"json", 0}, {u"gcf", 1},   {u"auto", 2},  {u"JSON", -1}, {u"Json", -1},
                          {u" json", -1}, {u"json ", -1}, {u"", -1},    {u"jso", -1},  {u"gcf\n", -1}};
    for (const Case& c : cases) EXPECT_EQ(parseResponseFormat(c.text), c.format);
    EXPECT_EQ(zarn_lib_response_format_parse(nullptr, 4), -1);
}

}  // namespace
}  // namespace zarn::core
