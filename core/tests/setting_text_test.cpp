/*
 * Checks the text helpers behind the settings: UTF-8 repair, replacement of separators and control
 * characters, truncation, trimming and the search for sensitive words. Tables pair an input with
 * the exact bytes expected, and several rules are checked both through the C++ functions and
 * through the C entries beneath them. The C entries report a refusal by a special return value or
 * a result record, whereas rewriteBoundary throws and leaves a record in the open rejection scope.
 */
#include "settings/setting_text.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "boundary/boundary_rejection.h"
#include "byte_string.h"
#include "zarn/settings.h"

namespace zarn::core {
namespace {

// The length-returning entries answer with all bits set when they refuse, a value that no real
// length or offset can take.
constexpr uint64_t kRefused = ~uint64_t{0};

TEST(SettingText, RepairReplacesBrokenSequences) {
    struct Case {
        const char* name;
        std::string input, expected;
    };
    // How much is replaced depends on the fault. In x E2 a b, three bytes are there but the second
    // is no continuation, so E2 alone becomes a space. In x E2 a, the sequence would run past the
    // end, so one space is written and the rest, including a, is dropped. C0 cannot start a
    // character, so C0 80 gives two spaces, while the overlong E0 80 80 is replaced as a whole by
    // one.
    const Case cases[] = {
        {"stray FF", bytes({'a', 0xFF, 'b'}), "a b"},
        {"cut at the end stops the scan", bytes({'x', 0xE2, 0x82}), "x "},
        {"missing continuation replaces the start byte", bytes({'x', 0xE2, 'a', 'b'}), "x ab"},
        {"too few bytes left drops the rest", bytes({'x', 0xE2, 'a'}), "x "},
        {"overlong two-byte", bytes({0xC0, 0x80}), "  "},
        {"overlong three-byte", bytes({0xE0, 0x80, 0x80}), " "},
        {"surrogate", bytes({0xED, 0xA0, 0x80}), " "},
        {"above U+10FFFF", bytes({0xF4, 0x90, 0x80, 0x80, 'z'}), " z"},
        {"lone continuation", bytes({0x80, 'q'}), " q"},
        {"F5 cannot start", bytes({0xF5, 0x80}), "  "},
        {"valid kept around a fault", bytes({0xC3, 0xA9, 0xFF, 0xF0, 0x9F, 0x8E, 0xA4}),
         bytes({0xC3, 0xA9, ' ', 0xF0, 0x9F, 0x8E, 0xA4})},
        {"valid text unchanged", "Caf\xC3\xA9 \xE2\x82\xAC", "Caf\xC3\xA9 \xE2\x82\xAC"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(repairUtf8(c.input), c.expected);
    }
}

TEST(SettingText, SeparatorsAndControlCharacters) {
    struct Case {
        const char* name;
        std::string input, separators, controls;
    };
    // The two rewrites cover separate sets: normalizeLineSeparators handles the multi-byte
    // separators and C1 controls, the other the ASCII controls and DEL. Neither touches what
    // belongs to the other. The text with NUL is built with an explicit length of 8, because a
    // plain literal would end at the NUL.
    const Case cases[] = {
        {"line separator", bytes({'a', 0xE2, 0x80, 0xA8, 'b'}), "a b", bytes({'a', 0xE2, 0x80, 0xA8, 'b'})},
        {"paragraph separator", bytes({0xE2, 0x80, 0xA9}), " ", bytes({0xE2, 0x80, 0xA9})},
        {"C1 control", bytes({0xC2, 0x85}), " ", bytes({0xC2, 0x85})},
        {"C1 last", bytes({0xC2, 0x9F, 'x'}), " x", bytes({0xC2, 0x9F, 'x'})},
        {"no-break space stays", bytes({0xC2, 0xA0}), bytes({0xC2, 0xA0}), bytes({0xC2, 0xA0})},
        {"other E2 80 sequence stays", bytes({0xE2, 0x80, 0xA6}), bytes({0xE2, 0x80, 0xA6}), bytes({0xE2, 0x80, 0xA6})},
        {"separator cut off", bytes({'a', 0xE2, 0x80}), bytes({'a', 0xE2, 0x80}), bytes({'a', 0xE2, 0x80})},
        {"tab newline NUL DEL", std::string("a\tb\nc\0d\x7F", 8), std::string("a\tb\nc\0d\x7F", 8), "a b c d "},
        {"accented letter stays", "\xC3\xA9", "\xC3\xA9", "\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(normalizeLineSeparators(c.input), c.separators);
        EXPECT_EQ(rewriteBoundary(BoundaryTarget::ControlCharacters, c.input), c.controls);
    }
    // Long enough for the 32- and 8-byte blocks and a tail.
    std::string longText;
    std::string expected;
    for (int i = 0; i < 77; ++i) {
        // Every third byte is a control code: i % 33 for a multiple of 3 gives 0, 3, up to 30, all
        // below the space at 32. The other bytes are lower-case letters.
        longText.push_back(static_cast<char>(i % 3 == 0 ? i % 33 : 'a' + i % 26));
        expected.push_back(i % 3 == 0 ? ' ' : static_cast<char>('a' + i % 26));
    }
    // 77 bytes are two blocks of 32, one of 8 and a tail of 5. Index 76 would have been a letter,
    // so a DEL here checks the last byte of the tail.
    longText[76] = '\x7F';
    expected[76] = ' ';
    EXPECT_EQ(rewriteBoundary(BoundaryTarget::ControlCharacters, longText), expected);
}

TEST(SettingText, SpaceRunsCollapse) {
    struct Case {
        std::string input, expected;
    };
    // Runs of the space character alone are collapsed. A tab breaks a run, so space, tab, space
    // stays as it is, and the ends are not trimmed: three spaces leave one.
    const Case cases[] = {{"a   b", "a b"}, {" \t ", " \t "}, {"   ", " "}, {"", ""}, {"a  b  ", "a b "}, {"ab", "ab"}};
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.input + "'");
        EXPECT_EQ(rewriteBoundary(BoundaryTarget::SpaceRuns, c.input), c.expected);
    }
}

TEST(SettingText, TruncationAndCharacterOffsets) {
    // The é occupies bytes 1 and 2. A limit of 2 would split it, so the cut moves back to 1, while
    // a limit of 3 keeps it whole.
    const std::string hel = bytes({'h', 0xC3, 0xA9, 'l'});
    struct Case {
        std::string text;
        uint64_t limit, expected;
    };
    const Case cases[] = {
        {hel, 2, 1},  {hel, 3, 3}, {hel, 4, 4}, {hel, 99, 4}, {hel, 0, 0}, {hel, 1, 1},
        {bytes({0xF0, 0x9F, 0x8E, 0xA4, 'a'}), 3, 0},
        {bytes({'a', 0xFF, 'b', 'c'}), 3, 1},  // invalid input: the longest valid prefix
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "limit " << c.limit);
        // The entry returns the length to keep and the C++ function the shortened text, so both
        // must agree on the size.
        EXPECT_EQ(zarn_lib_truncate_utf8(c.text.data(), c.text.size(), c.limit), c.expected);
        EXPECT_EQ(truncateUtf8(c.text, c.limit).size(), c.expected);
    }
    const std::string hello = bytes({'h', 0xC3, 0xA9, 'l', 'l', 'o'});
    // Two characters in, h takes 1 byte and é takes 2, which gives offset 3. A position past the
    // last character gives the full length, 6.
    EXPECT_EQ(utf8CharOffset(hello, 2), 3u);
    EXPECT_EQ(utf8CharOffset(hello, 10), 6u);
    EXPECT_EQ(utf8CharOffset(hello, 6), 6u);
    EXPECT_EQ(utf8CharOffset(hello, 4), 5u);
    EXPECT_EQ(utf8CharOffset(hello, 5), 6u);
    EXPECT_EQ(utf8CharOffset(hello, 0), 0u);
    EXPECT_EQ(utf8CharOffset("", 3), 0u);
}

TEST(SettingText, EntriesRefuseBrokenViews) {
    char buffer[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(zarn_lib_normalize_line_separators(nullptr, 3), kRefused);
    EXPECT_EQ(zarn_lib_repair_utf8(nullptr, 3), kRefused);
    EXPECT_EQ(zarn_lib_truncate_utf8(nullptr, 3, 1), kRefused);
    EXPECT_EQ(zarn_lib_utf8_char_offset(nullptr, 3, 1), kRefused);
    // The pointer is good here, so the length alone causes the refusal, before anything is read.
    EXPECT_EQ(zarn_lib_repair_utf8(buffer, ~uint64_t{0} - 1), kRefused);
    // Length 0 never reads the pointer.
    EXPECT_EQ(zarn_lib_normalize_line_separators(nullptr, 0), 0u);
    EXPECT_EQ(zarn_lib_repair_utf8(nullptr, 0), 0u);
    EXPECT_EQ(zarn_lib_truncate_utf8(nullptr, 0, 5), 0u);
    EXPECT_EQ(zarn_lib_utf8_char_offset(nullptr, 0, 5), 0u);

    // The marker 99 must survive the refused calls, which shows that the slot is written on
    // success alone.
    uint64_t newLength = 99;
    struct Case {
        const char* name;
        uint32_t mode;
        char* buffer;
        uint64_t length;
        uint64_t* slot;
        uint32_t reason;
        uint64_t actual;
    };
    // A broken view or slot gives reason 1 with the length in actual. An unknown mode gives reason
    // 10 with the mode itself in actual.
    const Case cases[] = {
        {"null buffer", 11, nullptr, 3, &newLength, 1, 3},
        {"missing slot", 19, buffer, 4, nullptr, 1, 4},
        {"negative length", 11, buffer, ~uint64_t{0}, &newLength, 1, ~uint64_t{0}},
        {"unknown mode", 12, buffer, 4, &newLength, 10, 12},
        {"mode 0", 0, buffer, 4, &newLength, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdmissionResult r = zarn_lib_boundary_rewrite(c.mode, c.buffer, c.length, c.slot);
        EXPECT_EQ(r.reason, c.reason);
        EXPECT_EQ(r.actual, c.actual);
        EXPECT_EQ(newLength, 99u);
    }
    EXPECT_EQ(std::string(buffer, 4), "abcd");
}

TEST(SettingText, TrimAndClean) {
    struct Case {
        const char* name;
        std::string input, trimmed, cleaned;
    };
    // Trimming strips the ends and turns inner ASCII controls into spaces, but leaves separators
    // and broken bytes alone. Cleaning replaces those as well, yet keeps the outer spaces, so a
    // tab in front becomes a space that stays.
    const Case cases[] = {
        {"tab word newline", "\tleft\n", "left", " left "},
        {"only spaces", "    ", "", "    "},
        {"inner controls become spaces", " a\tb ", "a b", " a b "},
        {"separator", bytes({'a', 0xE2, 0x80, 0xA8}), bytes({'a', 0xE2, 0x80, 0xA8}), "a "},
        {"broken UTF-8", bytes({'a', 0xFF}), bytes({'a', 0xFF}), "a "},
        {"empty", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trimSettingText(c.input), c.trimmed);
        EXPECT_EQ(cleanSettingText(c.input), c.cleaned);
    }
    // The byte limit applies before the trim, so the leading space uses up one byte. With limit 4,
    // the é would end at byte 5 and is dropped whole, leaving "ab"; with limit 5 it fits.
    EXPECT_EQ(cleanSettingTextToBytes(" ab\xC3\xA9  ", 4), "ab");
    EXPECT_EQ(cleanSettingTextToBytes(" ab\xC3\xA9  ", 5), "ab\xC3\xA9");
    // ASCII letters alone change; the accented capital keeps its bytes.
    EXPECT_EQ(lowercaseSettingText("MiX\xC3\x89"), "mix\xC3\x89");
}

TEST(SettingText, SensitiveNames) {
    struct Case {
        std::string name;
        bool sensitive;
    };
    // A sensitive word counts anywhere inside the name, whatever its case, so "monkeyMode" is
    // flagged for the "key" in it. Spaces inside a name are kept, which is why "k e y" does not
    // match.
    const Case cases[] = {
        {"apiKey", true},        {"db_password", true}, {"sessionCookie", true}, {"monkeyMode", true},
        {"authToken", true},     {"clientSecret", true}, {"passphrase", true},   {"credentials", true},
        {" COOKIE\n", true},     {"musicVolume", false}, {"", false},           {"   ", false},
        {"k e y", false},        {"\xC3\xA9t\xC3\xA9", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.name + "'");
        EXPECT_EQ(isSensitiveSettingName(c.name), c.sensitive);
    }
    // The last argument decides how many words are used: 1 leaves the empty word out. The entry
    // answers 1 for a match, 0 for none and 2 when it refuses the arguments.
    ZarnByteView words[] = {{"AB", 2}, {"", 0}};
    EXPECT_EQ(zarn_lib_text_contains_any("xyz", 3, words, 2), 1);  // an empty word matches anything
    EXPECT_EQ(zarn_lib_text_contains_any("xyz", 3, words, 1), 0);
    EXPECT_EQ(zarn_lib_text_contains_any("xyz", 3, words, 0), 0);
    EXPECT_EQ(zarn_lib_text_contains_any("xyz", 3, nullptr, 1), 2);
    EXPECT_EQ(zarn_lib_text_contains_any(nullptr, 3, words, 1), 2);
    EXPECT_EQ(zarn_lib_text_contains_any("xyz", 3, words, uint64_t{1} << 59), 2);
    ZarnByteView broken[] = {{nullptr, 2}};
    EXPECT_EQ(zarn_lib_text_contains_any("xyz", 3, broken, 1), 2);
    // The match sits at the very end of the text. In the next call the text stops after the A, and
    // half a word must not count.
    EXPECT_EQ(zarn_lib_text_contains_any("xAB", 3, words, 1), 1);
    EXPECT_EQ(zarn_lib_text_contains_any("xA", 2, words, 1), 0);
}

TEST(SettingText, RefusedRewriteRecordsItsTarget) {
    // A std::string cannot be refused, so check the record through the entry's
    // own refusal shape: an unknown mode passed as a target.
    BoundaryRejectionReport report{};
    {
        // The report is filled while this scope is open and read after it has closed, so the
        // record has to outlive the scope.
        BoundaryRejectionScope scope(report);
        EXPECT_THROW(rewriteBoundary(static_cast<BoundaryTarget>(12), "abc"), std::length_error);
    }
    EXPECT_EQ(report.first.target, 12u);
    EXPECT_EQ(report.first.reason, 10u);
    EXPECT_EQ(report.first.actual, 12u);
    EXPECT_EQ(report.first.length, 3u);
    try {
        rewriteBoundary(static_cast<BoundaryTarget>(7), "abc");
    } catch (const std::length_error& e) {
        EXPECT_STREQ(e.what(), "Boundary admission failed");
    }
}

}  // namespace
}  // namespace zarn::core
