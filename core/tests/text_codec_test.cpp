/*
 * Checks the exact bytes of each text codec mode, the two-call way of sizing and then writing, and
 * what a refusal reports and leaves alone. runCodec takes the accepted conversions through both
 * calls and fails when they disagree. The refusal tests call the entry directly, since they need
 * pointers, lengths and slots that a std::string cannot express. The encoder test covers the C++
 * side, where a refusal becomes an exception and an entry in a scoped report.
 */
#include "stability/text_codec.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "zarn/parameters.h"

namespace zarn::core {
namespace {

// A null destination of length 0 asks only for the size. The second call gets a buffer of just
// that size, so the announced size must suffice: byte 01 in mode 2 needs 6.
std::string runCodec(const std::string& source, uint32_t mode) {
    uint64_t needed = 99;
    AdmissionResult sizing = zarn_lib_text_codec(source.data(), source.size(), mode, nullptr, 0, &needed);
    EXPECT_EQ(sizing.reason, 0u);
    std::string out(needed, '\x7f');
    uint64_t written = 0;
    AdmissionResult r = zarn_lib_text_codec(source.data(), source.size(), mode, out.data(), out.size(), &written);
    EXPECT_EQ(r.reason, 0u);
    EXPECT_EQ(written, needed);
    return out;
}

TEST(TextCodec, ConvertsEachMode) {
    struct Case {
        const char* name;
        uint32_t mode;
        std::string source, expected;
    };
    const Case cases[] = {
        {"line: tab, letter, backslash", 0, "\tA\\", "\\tA\\\\"},
        {"line: LF and CR", 0, "a\nb\r", "a\\nb\\r"},
        {"line: quote and control bytes unchanged", 0, "\"\x01", "\"\x01"},
        {"unescape: inverse of line", 1, "\\tA\\\\", "\tA\\"},
        {"unescape: unknown escape gives the byte", 1, "\\q\\\"", "q\""},
        {"unescape: trailing backslash stays", 1, "ab\\", "ab\\"},
        {"unescape: n r t", 1, "\\n\\r\\t", "\n\r\t"},
        {"json: control byte 01", 2, "\x01", "\\u0001"},
        {"json: 1f and 7f", 2, "\x1f\x7f", "\\u001f\x7f"},
        {"json: quote", 2, "\"", "\\\""},
        {"json: short escapes", 2, "\b\f\t\n\r\\", "\\b\\f\\t\\n\\r\\\\"},
        {"json: NUL", 2, std::string(1, '\0'), "\\u0000"},
        {"json: UTF-8 passes through", 2, "caf\xC3\xA9", "caf\xC3\xA9"},
        {"empty", 2, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runCodec(c.source, c.mode), c.expected);
    }
}

TEST(TextCodec, LineEscapeRoundTripsEveryByte) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    // Works for backslashes because mode 0 doubles them: a backslash before n becomes two
    // backslashes and n, which mode 1 reads back as a backslash and a plain n.
    EXPECT_EQ(runCodec(runCodec(all, 0), 1), all);
}

TEST(TextCodec, RefusesBadSlotsAndShortBuffers) {
    const std::string source = "a\tb";
    uint64_t written = 77;
    char buffer[16];
    struct Case {
        const char* name;
        const char* src;
        uint64_t srcLength;
        char* dst;
        uint64_t dstLength;
        uint64_t* slot;
        uint32_t reason;
        uint64_t expected, actual;
    };
    // Reason 1 marks bad arguments and puts a length from the call in actual. Reason 8 marks a
    // short buffer: a, tab, b becomes the 4 bytes a, backslash, t, b, so expected is 4 and actual
    // is 3.
    const Case cases[] = {
        {"missing written slot", source.data(), 3, nullptr, 0, nullptr, 1, 0, 3},
        {"null source with length", nullptr, 3, nullptr, 0, &written, 1, 0, 3},
        {"no destination but a length", source.data(), 3, nullptr, 4, &written, 1, 0, 4},
        {"negative destination length", source.data(), 3, buffer, uint64_t(1) << 63, &written, 1, 0,
         uint64_t(1) << 63},
        {"one byte short", source.data(), 3, buffer, 3, &written, 8, 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        written = 77;
        AdmissionResult r = zarn_lib_text_codec(c.src, c.srcLength, 2, c.dst, c.dstLength, c.slot);
        EXPECT_EQ(r.reason, c.reason);
        EXPECT_EQ(r.expected, c.expected);
        EXPECT_EQ(r.actual, c.actual);
        EXPECT_EQ(written, 77u) << "nothing is written on refusal";
    }
    // Destination overlapping the source.
    std::string shared = "abcdefgh";
    // Source bytes 0 to 3 and destination bytes 2 to 7 share two bytes. The 6 bytes on offer
    // exceed the 4 needed, so overlap is the only ground for refusal.
    AdmissionResult overlap = zarn_lib_text_codec(shared.data(), 4, 2, shared.data() + 2, 6, &written);
    EXPECT_EQ(overlap.reason, 1u);
    EXPECT_EQ(shared, "abcdefgh");
}

TEST(TextCodec, SizingAnEmptySourceGivesZero) {
    uint64_t written = 5;
    EXPECT_EQ(zarn_lib_text_codec(nullptr, 0, 0, nullptr, 0, &written).reason, 0u);
    EXPECT_EQ(written, 0u);
}

TEST(CoreByteEncoder, ModeFollowsTargetAndRefusalsThrow) {
    EXPECT_EQ(encodeCoreBytes("a\tb\x02"), "a\\tb\\u0002");
    EXPECT_EQ(encodeCoreBytes("a\tb", 5), "a\\tb");
    EXPECT_EQ(encodeCoreBytes("a\\tb", 6), "a\tb");
    EXPECT_EQ(encodeCoreBytes(""), "");

    BoundaryRejectionReport report{};
    {
        BoundaryRejectionScope scope(report);
        std::string_view malformed(nullptr, 0);
        // A null pointer with length 0 counts as empty text and is not reported, which is why
        // rejected ends at 1 and first describes the five-byte view.
        EXPECT_EQ(encodeCoreBytes(malformed), "");
        std::string_view broken(reinterpret_cast<const char*>(0), 5);
        EXPECT_THROW(encodeCoreBytes(broken), std::length_error);
    }
    EXPECT_EQ(report.rejected, 1u);
    EXPECT_EQ(report.first.target, 8u);
    EXPECT_EQ(report.first.reason, 1u);
    EXPECT_EQ(report.first.length, 5u);
}

}  // namespace
}  // namespace zarn::core
