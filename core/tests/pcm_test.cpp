/*
 * Compares PCM-to-float conversion and several small numeric helpers with hand-computed results.
 * Conversion is reached by two routes: convertPcmToFloat fills a vector from a byte string, while
 * zarn_lib_pcm_convert_float takes raw pointers with sizes and answers 1 or 0. The helpers are
 * plain calls, except that roundUnsigned also reports out-of-range values into the
 * BoundaryRejectionScope open around it.
 */
#include "pcm/pcm_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "boundary/boundary_rejection.h"
#include "byte_string.h"
#include "zarn/pcm.h"

namespace zarn::core {
namespace {

TEST(PcmConversion, ScalesEachWidth) {
    struct Case {
        const char* name;
        std::string source;
        uint32_t width;
        std::vector<float> expected;
    };
    // Samples are little-endian and scaling divides by a power of two, so exact comparison works:
    // unsigned 255 gives (255 - 128) / 128 = 0.9921875, and bytes FF 7F give 32767 / 32768.
    const Case cases[] = {
        {"unsigned 8-bit", bytes({0, 128, 255}), 1, {-1.0f, 0.0f, 0.9921875f}},
        {"signed 16-bit", bytes({0x00, 0x80, 0xFF, 0x7F, 0x00, 0x00, 0xFF, 0xFF}), 2,
         {-1.0f, 0.999969482421875f, 0.0f, -1.0f / 32768}},
        {"signed 32-bit", bytes({0, 0, 0, 0x80, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0x40}), 4,
         {-1.0f, static_cast<float>(2147483647.0 / 2147483648.0), 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 9.0 lies outside the output range, so a sample left unwritten cannot match.
        std::vector<float> out(c.expected.size(), 9.0f);
        ASSERT_TRUE(convertPcmToFloat(c.source, c.width, out));
        EXPECT_EQ(out, c.expected);
    }
}

TEST(PcmConversion, BlocksAndTailAgree) {
    // 19 samples: two blocks of eight and a tail of three, each sample distinct.
    std::string source;
    std::vector<float> expected;
    for (int i = 0; i < 19; ++i) {
        // Runs from -16000 to 14798, which covers both signs and stays within int16_t.
        int16_t x = static_cast<int16_t>(i * 1711 - 16000);
        source.push_back(static_cast<char>(x & 0xFF));
        source.push_back(static_cast<char>((x >> 8) & 0xFF));
        expected.push_back(static_cast<float>(x) / 32768.0f);
    }
    std::vector<float> out(19);
    ASSERT_TRUE(convertPcmToFloat(source, 2, out));
    EXPECT_EQ(out, expected);
}

TEST(PcmConversion, RefusesWrongGeometry) {
    // The alignment makes storage + 1 misaligned for float, while + 4 and + 8 are aligned. The
    // overlap row therefore fails for its overlap alone: the source fills bytes 0 to 7.
    alignas(8) unsigned char storage[64] = {};
    float out[8];
    const std::string seven(7, '\0');
    const std::string eight(8, '\0');
    struct Case {
        const char* name;
        const void* source;
        uint64_t sourceBytes;
        uint32_t width;
        float* destination;
        uint64_t count;
        int expected;
    };
    // The source size must equal count times width. For 2^62 samples of 4 bytes that product wraps
    // to 0 in 64 bits and would match the given size of 0, so the overflow itself has to be
    // caught.
    const Case cases[] = {
        {"4 samples of 2 bytes in 7 bytes", seven.data(), 7, 2, out, 4, 0},
        {"4 samples of 2 bytes in 8 bytes", eight.data(), 8, 2, out, 4, 1},
        {"width 3", eight.data(), 6, 3, out, 2, 0},
        {"width 0", eight.data(), 0, 0, out, 0, 0},
        {"odd destination", eight.data(), 8, 2, reinterpret_cast<float*>(storage + 1), 4, 0},
        {"count 2^62", eight.data(), 8, 2, out, uint64_t{1} << 62, 0},
        {"overflowing product", eight.data(), 0, 4, out, uint64_t{1} << 62, 0},
        {"null source", nullptr, 8, 2, out, 4, 0},
        {"null destination", eight.data(), 8, 2, nullptr, 4, 0},
        {"overlap", storage, 8, 2, reinterpret_cast<float*>(storage + 4), 4, 0},
        {"adjacent ranges", storage, 8, 2, reinterpret_cast<float*>(storage + 8), 4, 1},
        {"zero samples", nullptr, 0, 2, nullptr, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (float& f : out) f = 7.0f;
        EXPECT_EQ(zarn_lib_pcm_convert_float(c.source, c.sourceBytes, c.width, c.destination, c.count), c.expected);
        // A refusal must come before the first write to the destination.
        if (c.expected == 0) {
            EXPECT_EQ(out[0], 7.0f);
        }
    }
}

TEST(SmallNumbers, RoundedUnsignedCountsAndRates) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    struct Case {
        double value;
        uint64_t expected;
        bool recorded;
    };
    // Halves round up. 2^64 is the first value that does not fit and saturates with a record; the
    // double just below it, 2^64 - 2048, converts exactly. Infinity and NaN give 0 without a
    // record.
    const Case cases[] = {
        {2.5, 3, false},  {-0.4, 0, false}, {kNaN, 0, false}, {-0.0, 0, false},  {0.4, 0, false},
        {0.5, 1, false},  {1e30, kMax, true}, {18446744073709551616.0, kMax, true},
        {18446744073709549568.0, 18446744073709549568u, false},
        {std::numeric_limits<double>::infinity(), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        BoundaryRejectionReport report{};
        uint64_t rounded;
        {
            BoundaryRejectionScope scope(report);
            rounded = roundUnsigned(c.value);
        }
        EXPECT_EQ(rounded, c.expected);
        EXPECT_EQ(report.rejected, c.recorded ? 1u : 0u);
        if (c.recorded) {
            EXPECT_EQ(report.first.target, 27u);
            EXPECT_EQ(report.first.reason, 5u);
        }
    }
    // 1000 bytes in 500 milliseconds make 2000 per second; a zero, negative or NaN duration gives
    // 0.
    EXPECT_EQ(zarn_lib_bytes_per_second(1000, 500), 2000.0);
    EXPECT_EQ(zarn_lib_bytes_per_second(1000, 0), 0.0);
    EXPECT_EQ(zarn_lib_bytes_per_second(1000, -5), 0.0);
    EXPECT_EQ(zarn_lib_bytes_per_second(1000, kNaN), 0.0);
}

TEST(SmallNumbers, ScanLimitsAndInstallBlocks) {
    // The first pair trips only above its limit, the second already on reaching it, and the first
    // wins when both trip.
    EXPECT_EQ(zarn_lib_scan_limit_status(65, 64, 0, 100000), 1u);
    EXPECT_EQ(zarn_lib_scan_limit_status(64, 64, 99999, 100000), 0u);
    EXPECT_EQ(zarn_lib_scan_limit_status(64, 64, 100000, 100000), 3u);
    EXPECT_EQ(zarn_lib_scan_limit_status(65, 64, 100000, 100000), 1u);
    EXPECT_TRUE(zarn_lib_below_limit(4, 5));
    EXPECT_FALSE(zarn_lib_below_limit(5, 5));

    struct Case {
        int32_t conditions, reason;
    };
    // Several bits may be set, and a fixed precedence picks one reason: 0x1FC gives 3 because
    // 0x004 beats the higher bits, yet 0x120 gives 6 because 0x100 beats 0x020. Unknown bits such
    // as 0x200 give 0.
    const Case cases[] = {
        {0x101, 1}, {0x120, 6}, {0x020, 5}, {0x040, 5}, {0x080, 5}, {0x018, 4}, {0x010, 4}, {0x008, 4},
        {0x006, 2}, {0x004, 3}, {0x1FC, 3}, {0, 0},     {0x200, 0}, {-1, 1},    {0x100, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.conditions);
        EXPECT_EQ(zarn_lib_install_block_reason(c.conditions), c.reason);
    }
}

}  // namespace
}  // namespace zarn::core
