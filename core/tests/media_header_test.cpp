/*
 * Drives the header, name and file-type checks through tables of small literal inputs and compares
 * each answer with the one in its row. SCOPED_TRACE names the row, so a failure inside a loop can
 * be traced to its input. The MP4 rows get their bytes from box, which can write a length that
 * differs from the real one. The last test covers refusals: input too short for a header throws
 * and is recorded in the active rejection scope, while a direct call of the boundary check returns
 * its refusal as a result.
 */
#include "media_header/media_header_checks.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "boundary/boundary_rejection.h"
#include "byte_string.h"
#include "zarn/media_header.h"

namespace zarn::core {
namespace {

std::string box(std::string_view type, std::string body, uint32_t size = 0) {
    // Size 0 asks for the true length, 8 header bytes plus the body, so box("free", "") writes 8.
    // Any other value goes into the header as given, which lets a row claim more or less than it
    // holds.
    if (size == 0) size = static_cast<uint32_t>(8 + body.size());
    // The length is written high byte first, as MP4 boxes need it: 4000 becomes 00 00 0F A0.
    std::string out = bytes({int(size >> 24), int((size >> 16) & 0xFF), int((size >> 8) & 0xFF), int(size & 0xFF)});
    out.append(type);
    return out + body;
}

TEST(MediaHeader, MpegFrameHeaders) {
    struct Case {
        const char* name;
        std::string header;
        bool plausible;
    };
    // In the second byte the top three bits belong to the sync, the next two are the version and
    // the next two the layer. 0xFB is 111 11 01 1 and passes; 0xEA is 111 01 01 0 and fails on
    // version 01; 0xF9 has layer 00. In the third byte the high four bits are the bitrate and the
    // next two the sample rate, so 0x9C fails on rate 11.
    const Case cases[] = {
        {"MPEG-1 layer III", bytes({0xFF, 0xFB, 0x90, 0x64}), true},
        {"layer bits 11 allowed", bytes({0xFF, 0xFF, 0x90, 0x64}), true},
        {"MPEG-2.5 layer III", bytes({0xFF, 0xE2, 0x90, 0x64}), true},
        {"reserved version 01", bytes({0xFF, 0xEA, 0x90, 0x64}), false},
        {"version 00 allowed", bytes({0xFF, 0xE3, 0x90, 0x64}), true},
        {"layer 00", bytes({0xFF, 0xF9, 0x90, 0x64}), false},
        {"bitrate 1111", bytes({0xFF, 0xFB, 0xF0, 0x64}), false},
        {"bitrate 0000", bytes({0xFF, 0xFB, 0x00, 0x64}), false},
        {"rate 11", bytes({0xFF, 0xFB, 0x9C, 0x64}), false},
        {"no sync byte", bytes({0xFE, 0xFB, 0x90, 0x64}), false},
        {"top bits of b1", bytes({0xFF, 0xDB, 0x90, 0x64}), false},
        {"b3 not examined", bytes({0xFF, 0xFB, 0x90, 0xFF}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isMpegFrameHeader(c.header), c.plausible);
    }
}

TEST(MediaHeader, Id3TagLengths) {
    struct Case {
        const char* name;
        std::string header;
        uint64_t length;
    };
    // The size holds seven bits a byte and leaves out the 10-byte header: 2, 1 is 2 * 128 + 1 =
    // 257, so the whole tag is 267. Four bytes of 0x7F give 268435455 + 10. A byte with its top
    // bit set is no valid size, and 0 stands for no tag.
    const Case cases[] = {
        {"size 257", bytes({'I', 'D', '3', 4, 0, 0, 0, 0, 2, 1}), 267},
        {"size byte 0x80", bytes({'I', 'D', '3', 4, 0, 0, 0, 0, 0x80, 1}), 0},
        {"version FF", bytes({'I', 'D', '3', 0xFF, 0, 0, 0, 0, 2, 1}), 0},
        {"revision FF", bytes({'I', 'D', '3', 3, 0xFF, 0, 0, 0, 2, 1}), 0},
        {"flags not examined", bytes({'I', 'D', '3', 3, 0, 0xFF, 0, 0, 0, 0}), 10},
        {"largest size", bytes({'I', 'D', '3', 4, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F}), 268435465},
        {"lower-case id3", bytes({'i', 'd', '3', 4, 0, 0, 0, 0, 2, 1}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(id3TagLength(c.header), c.length);
    }
}

TEST(MediaHeader, NameChecks) {
    EXPECT_TRUE(containsIgnoringAsciiCase("Ruzazid Version", "ruzazid"));
    EXPECT_TRUE(containsIgnoringAsciiCase("Ruzazid Version", "version"));
    EXPECT_FALSE(containsIgnoringAsciiCase("Ruzazid Version", "RUZAZID"));  // the word is taken as given
    // An empty word is found in any text, even an empty one.
    EXPECT_TRUE(containsIgnoringAsciiCase("Ruzazid Version", ""));
    EXPECT_TRUE(containsIgnoringAsciiCase("", ""));
    EXPECT_FALSE(containsIgnoringAsciiCase("ab", "abc"));
    EXPECT_FALSE(containsIgnoringAsciiCase("\xC3\x89T\xC3\x89", "\xC3\xA9t"));  // only ASCII changes case
    // The match starts at the second letter, so a search that fails after the first "a" has to try
    // again from the next position.
    EXPECT_TRUE(containsIgnoringAsciiCase("aab", "ab"));

    struct PathCase {
        std::string path;
        uint64_t start;
    };
    // The result is the offset just past the last slash or backslash, whichever comes later: in
    // "C:\music/a.mp3" the slash is at 8, so the name starts at 9. Without a separator it is 0,
    // and after a trailing one it equals the length of the path.
    const PathCase paths[] = {{"C:\\music/a.mp3", 9}, {"song.mp3", 0}, {"dir\\", 4}, {"", 0}, {"/a", 1}, {"a\\b\\c", 4}};
    for (const PathCase& c : paths) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(fileNameStart(c.path), c.start);
    }

    struct CodeCase {
        std::string name;
        bool code;
    };
    // Digits alone pass, but letters with digits need a separator as well: "SC8125" fails where
    // "SC8125-05" passes. A name without a digit fails, as does one with a space or a byte outside
    // ASCII. The longest accepted run is 18 characters.
    const CodeCase codes[] = {
        {"12345", true},  {"SC8125-05", true}, {"SC8125", false},         {"Track 01", false},
        {std::string(19, '1'), false},         {std::string(18, '1'), true},
        {"1", true},      {"A-", false},       {"AB.1", true},            {"", false},
        {"sc_1", true},   {"-", false},        {"1\xC3\xA9", false},      {"ABC", false},
    };
    for (const CodeCase& c : codes) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(looksLikeCatalogueCode(c.name), c.code);
    }
}

TEST(MediaHeader, Mp4FileTypeBoxes) {
    // 24 bytes in all: 8 of header, the major brand, a 4-byte version and two compatible brands.
    const std::string ftypIsom = box("ftyp", "isom" + bytes({0, 0, 2, 0}) + "isommp41");
    struct Case {
        const char* name;
        std::string data;
        bool mp4;
    };
    // Leading free and skip boxes are stepped over by their size, so that size must cover the
    // 8-byte header and stay inside the buffer. The ftyp box is treated more gently: a size of 1
    // or one beyond the buffer means reading to the end of the data. Brands past the declared end
    // do not count, as with size 16 followed by "M4V ".
    const Case cases[] = {
        {"15 bytes", ftypIsom.substr(0, 15), false},
        {"ftyp isom", ftypIsom, true},
        {"free then ftyp", box("free", "") + ftypIsom, true},
        {"skip then ftyp", box("skip", "xxxx") + ftypIsom, true},
        {"unknown major, M4A compatible", box("ftyp", "XXXX" + bytes({0, 0, 0, 0}) + "abcdM4A "), true},
        {"unknown major, compatible cut short", box("ftyp", "XXXX" + bytes({0, 0, 0, 0}) + "M4A"), false},
        {"unknown brands only", box("ftyp", "XXXX" + bytes({0, 0, 0, 0}) + "abcd"), false},
        {"qt brand with spaces", box("ftyp", "qt  " + bytes({0, 0, 0, 0})), true},
        {"mp42 by prefix", box("ftyp", "mp42" + bytes({0, 0, 0, 0})), true},
        {"ftyp of size 12", box("ftyp", "isom" + bytes({0, 0, 0, 0}), 12), false},
        {"ftyp size 1 runs to the end", box("ftyp", "XXXX" + bytes({0, 0, 0, 0}) + "dash", 1), true},
        {"ftyp size beyond the buffer", box("ftyp", "XXXX" + bytes({0, 0, 0, 0}) + "avc1", 4000), true},
        {"compatible brand beyond the box end", box("ftyp", "XXXX" + bytes({0, 0, 0, 0}), 16) + "M4V ", false},
        {"moov first", box("moov", std::string(16, 'x')), false},
        {"skip of size 4", box("skip", std::string(16, 'x'), 4), false},
        {"free of size 0", box("free", std::string(16, 'x'), 0), false},
        {"free box runs past the buffer", box("free", std::string(8, 'x'), 0xFFFFFFFF), false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hasMp4FileTypeBox(c.data), c.mp4);
    }
}

TEST(MediaHeader, RefusalsAreRecordedUnderTheMode) {
    struct Case {
        const char* name;
        void (*call)();
        uint32_t target, reason;
        uint64_t expected, actual, length;
    };
    // The ID3 bytes contain zeros, so the view carries its length of 9; a plain literal would end
    // at the first zero.
    const Case cases[] = {
        {"3-byte frame header", [] { isMpegFrameHeader("\xFF\xFB\x90"); }, 15, 6, 4, 3, 3},
        {"9-byte ID3 header", [] { id3TagLength(std::string_view("ID3\x04\x00\x00\x00\x00\x02", 9)); }, 16, 6, 10, 9, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoundaryRejectionReport report{};
        {
            // The report lives outside the block and is read once the scope has closed.
            BoundaryRejectionScope scope(report);
            try {
                c.call();
                ADD_FAILURE() << "no exception";
            } catch (const std::length_error& e) {
                EXPECT_STREQ(e.what(), "Boundary admission failed");
            }
        }
        EXPECT_EQ(report.rejected, 1u);
        EXPECT_EQ(report.first.target, c.target);
        EXPECT_EQ(report.first.reason, c.reason);
        EXPECT_EQ(report.first.expected, c.expected);
        EXPECT_EQ(report.first.actual, c.actual);
        EXPECT_EQ(report.first.length, c.length);
    }

    // A marker value: every refused call below must leave it as it is, which the last line of the
    // test checks.
    uint64_t answer = 77;
    const uint8_t table[256] = {};
    struct EntryCase {
        const char* name;
        AdmissionResult result;
        uint32_t reason;
        uint64_t actual;
    };
    // The calls run while this table is built. The actual field tells what was wrong: the length
    // that came with a null view, 256 for the absent table, or the mode number itself when the
    // mode is unknown.
    const EntryCase entries[] = {
        {"missing slot", zarn_lib_boundary_check(18, "a", 1, nullptr, 0, nullptr, nullptr), 1, 0},
        {"null first view", zarn_lib_boundary_check(18, nullptr, 5, nullptr, 0, nullptr, &answer), 1, 5},
        {"broken word view", zarn_lib_boundary_check(17, "abc", 3, nullptr, 2, nullptr, &answer), 1, 2},
        {"no class table", zarn_lib_boundary_check(21, "12", 2, nullptr, 0, nullptr, &answer), 1, 256},
        {"unknown mode", zarn_lib_boundary_check(19, "abc", 3, nullptr, 0, table, &answer), 10, 19},
    };
    for (const EntryCase& c : entries) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result.reason, c.reason);
        EXPECT_EQ(c.result.actual, c.actual);
    }
    EXPECT_EQ(answer, 77u);
}

}  // namespace
}  // namespace zarn::core
