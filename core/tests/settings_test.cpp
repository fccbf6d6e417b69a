/*
 * Checks the functions that turn stored setting values into usable ones: numbers are forced into a
 * range or replaced by a fallback, words are brought to one canonical spelling. Most tests walk a
 * table of cases in a loop, and SCOPED_TRACE names the row that failed. The C++ wrappers are tried
 * next to the zarn_lib_ entry points, which take raw pointers, lengths and limits and so allow
 * calls such as an inverted range or a null list.
 */
#include "settings/setting_normalizers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "boundary/boundary_rejection.h"
#include "zarn/settings.h"

namespace zarn::core {
namespace {

// NaN compares unequal to itself, so it appears in these tables as an input and not as an expected
// result; EXPECT_EQ against NaN would fail even for a correct function.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(SettingNumbers, IntegerClampsHoldTheirRanges) {
    struct Case {
        const char* name;
        // One pointer type lets a single loop drive all rows, so a clamp that takes a second
        // argument does not fit here and needs its own expectations.
        int32_t (*clamp)(int32_t);
        // The loop computes low - 1 and high + 1 in int32_t, so a row's bounds must stay away from
        // the limits of the type or the test itself overflows.
        int32_t low, high;
    };
    const Case cases[] = {
        {"font size", clampApplicationFontSize, 11, 26},
        {"marquee speed", clampMarqueeSpeed, 1, 120},
        {"progress bar", clampProgressBarThickness, 1, 12},
        {"marquee singers", clampMarqueeSingerCount, 1, 20},
        {"fade", clampFadeSeconds, 0, 30},
        {"jog", clampJogSeconds, 1, 60},
        {"key", clampKeySemitones, -6, 6},
        {"port", clampPort, 1, 65535},
        {"snapshots", clampStatisticsSnapshotLimit, 25, 10000},
        {"ad duration", clampScheduledAdDurationSeconds, 5, 600},
        {"ad interval", clampScheduledAdIntervalSeconds, 10, 3600},
    };
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.clamp(c.low), c.low);
        EXPECT_EQ(c.clamp(c.high), c.high);
        // One step outside catches an off-by-one in the bound: for the font size, 10 must give 11
        // and 27 must give 26.
        EXPECT_EQ(c.clamp(c.low - 1), c.low);
        EXPECT_EQ(c.clamp(c.high + 1), c.high);
        // The extremes of the type expose a clamp that subtracts before it compares and overflows
        // on the way.
        EXPECT_EQ(c.clamp(kMin), c.low);
        EXPECT_EQ(c.clamp(kMax), c.high);
        // A value inside the range must come back unchanged, which a clamp that merely picked one
        // of its bounds would fail. For the font size, (11 + 26) / 2 is 18 in integer arithmetic.
        EXPECT_EQ(c.clamp((c.low + c.high) / 2), (c.low + c.high) / 2);
    }
    EXPECT_EQ(clampKeySemitones(-9), -6);
    EXPECT_EQ(clampPort(0), 1);
    EXPECT_EQ(clampPort(70000), 65535);
    // An inverted range: the upper bound is applied last.
    EXPECT_EQ(zarn_lib_int_clamp(5, 10, 0), 0);
}

TEST(SettingNumbers, RealClampsUseTheirFallbackForNonNumbers) {
    struct Case {
        const char* name;
        double (*clamp)(double);
        // Each fallback lies strictly between its bounds, so a result taken from the fallback can
        // be told from one clamped to a bound.
        double low, high, fallback;
    };
    const Case cases[] = {
        {"shadow", clampTextShadowStrength, 0, 1, 0.72},   {"filler fade", clampFillerFadeSeconds, 0, 12, 4},
        {"crossfader", clampFillerCrossfader, -1, 1, 0},    {"lyric scale", clampLyricDisplayScale, 0.75, 1.5, 1},
        {"tempo", clampPlaybackTempo, 0.5, 1.5, 1},         {"equalizer", clampEqualizerGainDb, -12, 12, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.clamp(c.low - 0.001), c.low);
        EXPECT_EQ(c.clamp(c.high + 0.001), c.high);
        // Infinity counts as a non-number here and does not saturate: the filler fade gives 4 for
        // both infinities, not 0 or 12.
        EXPECT_EQ(c.clamp(-kInf), c.fallback);
        EXPECT_EQ(c.clamp(kInf), c.fallback);
        EXPECT_EQ(c.clamp(kNaN), c.fallback);
        EXPECT_EQ(c.clamp((c.low + c.high) / 2), (c.low + c.high) / 2);
    }
    // The caller supplies the fallback for this function, while finite input is limited to 0 to 1
    // whatever the fallback is.
    EXPECT_EQ(clampVolume(kNaN, 0.8), 0.8);
    EXPECT_EQ(clampVolume(1.5, 0.8), 1.0);
    EXPECT_EQ(clampVolume(-0.1, 0.8), 0.0);
    // The fallback is returned as given, even outside the range.
    EXPECT_EQ(clampVolume(kNaN, 7.0), 7.0);
    // The finite range is 12 to 220. Infinity takes the caller's 48, while 300, which is merely
    // too large, is cut to 220.
    EXPECT_EQ(clampAudienceTextFontSize(kInf, 48), 48);
    EXPECT_EQ(clampAudienceTextFontSize(300, 48), 220);
    EXPECT_EQ(clampAudienceTextFontSize(5, 48), 12);
}

TEST(SettingNumbers, RoundClampRoundsHalfAwayAndSaturates) {
    struct Case {
        double value;
        // The fallback is returned without clamping: NaN with fallback -5 gives -5 although the
        // range starts at 0, and infinity gives 20000 although it ends at 10000.
        int32_t fallback, min, max, expected;
    };
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    // Halves go away from zero, so 2.5 gives 3 and -2.5 gives -3, where rounding to even would
    // give 2 and -2. 2147483647.5 rounds to 2147483648, which int32_t cannot hold, so the limits
    // have to be applied while the value is still a double; converting it first would be undefined
    // behaviour.
    const Case cases[] = {
        {2.5, 0, 0, 10000, 3},        {10000.4, 0, 0, 10000, 10000}, {-7, 0, 0, 10000, 0},
        {kNaN, -5, 0, 10000, -5},     {kInf, 20000, 0, 10000, 20000}, {-2.5, 0, -10, 10, -3},
        {2.49, 0, 0, 10, 2},          {1e300, 0, kMin, kMax, kMax},   {-1e300, 0, kMin, kMax, kMin},
        {2147483647.5, 0, kMin, kMax, kMax},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(zarn_lib_round_clamp(c.value, c.fallback, c.min, c.max), c.expected);
    }
}

TEST(SettingNumbers, MixFractionAndTransitionWindow) {
    // The position from -1 to 1 is mapped to 0 to 1 as (p + 1) / 2, so 0.5 gives 0.75. A position
    // of 9 acts as 1, and NaN acts as the centre.
    EXPECT_EQ(crossfaderMixFraction(-1), 0.0);
    EXPECT_EQ(crossfaderMixFraction(0), 0.5);
    EXPECT_EQ(crossfaderMixFraction(0.5), 0.75);
    EXPECT_EQ(crossfaderMixFraction(1), 1.0);
    EXPECT_EQ(crossfaderMixFraction(kNaN), 0.5);
    EXPECT_EQ(crossfaderMixFraction(9), 1.0);
    EXPECT_EQ(zarn_lib_unit_position(1, 1, 1), 0.0);  // 0/0 is not a position

    struct Case {
        const char* name;
        bool a, b, c;
        // Position and duration are in milliseconds but the lead is in seconds: with 200000 and a
        // lead of 12, the window opens at 200000 - 12 * 1000 = 188000.
        double position, duration, lead;
        bool due;
    };
    // The window includes its start and excludes the duration: with a lead of 4, 196000 is due and
    // 200000 is not. Leads above 12 act as 12. A lead of 6 s against a duration of 5000 ms is
    // refused outright, since its window would open before position 0.
    const Case cases[] = {
        {"inside the window", true, true, true, 190000, 200000, 12, true},
        {"lead 20 s acts as 12 s, before", true, true, true, 187999, 200000, 20, false},
        {"lead 20 s acts as 12 s, at", true, true, true, 188000, 200000, 20, true},
        {"lead 0 never due", true, true, true, 199999, 200000, 0, false},
        {"negative lead never due", true, true, true, 199999, 200000, -3, false},
        {"lead not below duration", true, true, true, 4000, 5000, 6, false},
        {"at duration - L", true, true, true, 196000, 200000, 4, true},
        {"at duration", true, true, true, 200000, 200000, 4, false},
        {"first condition missing", false, true, true, 199000, 200000, 4, false},
        {"second condition missing", true, false, true, 199000, 200000, 4, false},
        {"third condition missing", true, true, false, 199000, 200000, 4, false},
        {"position NaN", true, true, true, kNaN, 200000, 4, false},
        {"duration infinite", true, true, true, 199000, kInf, 4, false},
        {"lead NaN", true, true, true, 199000, 200000, kNaN, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fillerTransitionDue(c.a, c.b, c.c, c.position, c.duration, c.lead), c.due);
    }
    // Only bits 0 to 2 are read.
    EXPECT_TRUE(zarn_lib_time_window_test(0xFFFFFFFFu, 199000, 200000, 4, 0, 12));
}

TEST(SettingNumbers, EqualizerModes) {
    struct Case {
        // The mode selects the conversion. 0 limits a gain to -12 to 12, 1 maps a gain to 0 to 1,
        // 2 maps it back, 3 checks a sample rate, and 4 and 5 limit a frequency by the rate in b.
        // Other modes give 0.
        uint32_t mode;
        double a, b, expected;
    };
    // Mode 1 turns 12 into (12 + 12) / 24 = 1, and mode 2 turns 0.75 into 0.75 * 24 - 12 = 6. At
    // 48000 the upper limit is 0.45 * 48000 = 21600 in mode 4 and 0.46 * 48000 = 22080 in mode 5.
    // An unusable rate is replaced by 44100, hence 19845.
    const Case cases[] = {
        {0, 20, 0, 12},          {0, -20, 0, -12},        {0, kNaN, 0, 0},        {0, 3.5, 0, 3.5},
        {1, kNaN, 0, 0.5},       {1, -12, 0, 0},          {1, 12, 0, 1},          {1, 99, 0, 1},
        {2, 0.75, 0, 6},         {2, kNaN, 0, 0},         {2, 2, 0, 12},          {2, -1, 0, -12},
        {3, 8000, 0, 8000},      {3, 44, 0, 44100},       {3, kInf, 0, 44100},    {3, 20.0 / 0.45, 0, 20.0 / 0.45},
        {4, 30000, 48000, 21600}, {5, 30000, 48000, 22080}, {4, kNaN, 48000, 20}, {4, 5, 48000, 20},
        {4, 30000, kNaN, 19845}, {4, 1000, 48000, 1000},  {6, 5, 5, 0},           {0xFFFFFFFFu, 5, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " a " << c.a << " b " << c.b);
        // Products such as 0.45 * 48000 need not be exact in binary, so the comparison allows a
        // few units in the last place.
        EXPECT_DOUBLE_EQ(convertEqualizerGain(c.mode, c.a, c.b), c.expected);
    }
    // At the lowest usable rate the filter's bounds meet instead of crossing.
    EXPECT_DOUBLE_EQ(convertEqualizerGain(4, 1000, 20.0 / 0.45), 20.0);
}

TEST(SettingWords, CanonicalSpellingsAndDefaults) {
    struct Case {
        const char* name;
        std::string (*normalize)(std::string);
        std::string input, expected;
    };
    // Input is trimmed and compared without regard to case, yet the result is in mixed case. The
    // canonical spelling must therefore map to itself, or a saved "leftToRight" would fall back to
    // the default when it is read again. Inner spaces are not collapsed: "between  singers" with
    // two spaces is unknown and gives "off".
    const Case cases[] = {
        {"direction", normalizeMarqueeDirection, " LTR ", "leftToRight"},
        {"direction", normalizeMarqueeDirection, "Left", "rightToLeft"},
        {"direction", normalizeMarqueeDirection, "RIGHT", "leftToRight"},
        {"direction", normalizeMarqueeDirection, "rtl", "rightToLeft"},
        {"direction", normalizeMarqueeDirection, "LeftToRight", "leftToRight"},
        {"direction", normalizeMarqueeDirection, "RIGHTTOLEFT", "rightToLeft"},
        {"direction", normalizeMarqueeDirection, "leftToRight", "leftToRight"},
        {"direction", normalizeMarqueeDirection, "\tleftToRight\n", "leftToRight"},
        {"direction", normalizeMarqueeDirection, "", "rightToLeft"},
        {"direction", normalizeMarqueeDirection, "up", "rightToLeft"},
        {"direction", normalizeMarqueeDirection, "left to right", "rightToLeft"},
        {"filler mode", normalizeFillerMode, "Between Singers", "between"},
        {"filler mode", normalizeFillerMode, "AFTER", "after"},
        {"filler mode", normalizeFillerMode, "between  singers", "off"},
        {"filler mode", normalizeFillerMode, " Continuous\t", "continuous"},
        {"filler mode", normalizeFillerMode, "manual", "manual"},
        {"filler mode", normalizeFillerMode, "", "off"},
        {"filler mode", normalizeFillerMode, "auto", "off"},
        {"filler mode", normalizeFillerMode, "between\tsingers", "between"},  // the tab becomes a space
        {"progress bar", normalizeProgressBarPosition, " Bottom", "bottom"},
        {"progress bar", normalizeProgressBarPosition, "middle", "top"},
        {"progress bar", normalizeProgressBarPosition, "TOP", "top"},
        {"curve", normalizeCrossfaderCurve, "LINEAR", "linear"},
        {"curve", normalizeCrossfaderCurve, "EqualPower", "equalPower"},
        {"curve", normalizeCrossfaderCurve, " equalPower ", "equalPower"},
        {"curve", normalizeCrossfaderCurve, "", "equalPower"},
        {"curve", normalizeCrossfaderCurve, "log", "equalPower"},
    };
    for (const Case& c : cases) {
        // The quotes make leading and trailing white space in the input visible in a failure
        // message.
        SCOPED_TRACE(std::string(c.name) + " '" + c.input + "'");
        EXPECT_EQ(c.normalize(c.input), c.expected);
    }
}

TEST(SettingWords, PlaylistNameIsCleanedAndCut) {
    struct Case {
        const char* name;
        std::string input, expected;
    };
    const std::string hundred(100, 'x');
    std::string accented;  // 100 two-byte characters: 200 bytes, cut to 80 characters
    for (int i = 0; i < 100; ++i) accented += "\xC3\xA9";
    std::string long3;  // 200 three-byte characters: cut first at 320 bytes, a character boundary
    for (int i = 0; i < 200; ++i) long3 += "\xE2\x82\xAC";
    // Trimming comes before the cut to 80 characters and is not repeated: 79 letters, a space and
    // "b" keep the space as character 80. The limit counts characters, not bytes, so 80 two-byte
    // characters keep 160 bytes.
    const Case cases[] = {
        {"all spaces", "     ", "Default"},
        {"empty", "", "Default"},
        {"control only", "\t\r\n", "Default"},
        {"100 characters", hundred, std::string(80, 'x')},
        {"100 accented characters", accented, accented.substr(0, 160)},
        {"three-byte characters", long3, long3.substr(0, 240)},
        {"trimmed and separators", " Chill\xE2\x80\xA8Mix ", "Chill Mix"},
        {"broken UTF-8", "Mix\xFF", "Mix"},
        {"79 characters then a space", std::string(79, 'a') + " b", std::string(79, 'a') + " "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cleanFillerPlaylistName(c.input), c.expected);
    }
}

TEST(SettingWords, WordListEntryRefusesBrokenViews) {
    ZarnByteView words[] = {{"top", 3}, {"", 0}};
    // 7 is neither of the two answers, so a refused call that wrote to the flag would show.
    uint32_t flag = 7;
    struct Case {
        const char* name;
        const char* text;
        uint64_t length;
        const ZarnByteView* words;
        uint64_t count;
        uint32_t* flag;
        // The number the refusal reports is the offending count or length, such as 4 for the
        // broken second word.
        uint64_t actual;
    };
    // "top" equals the first word, so this list also proves that a match does not hide a broken
    // view behind it.
    ZarnByteView broken[] = {{"top", 3}, {nullptr, 4}};
    // The array holds two words, so the row with 2^59 must be refused from the count alone, before
    // entries past the end are read.
    const Case cases[] = {
        {"count 2^59", "top", 3, words, uint64_t{1} << 59, &flag, uint64_t{1} << 59},
        {"no flag", "top", 3, words, 2, nullptr, 2},
        {"null words", "top", 3, nullptr, 2, &flag, 2},
        {"null text", nullptr, 3, words, 2, &flag, 3},
        {"negative length", "top", ~uint64_t{0}, words, 2, &flag, ~uint64_t{0}},
        {"broken word", "top", 3, broken, 2, &flag, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdmissionResult r = zarn_lib_word_list_member(c.text, c.length, c.words, c.count, c.flag);
        EXPECT_EQ(r.reason, 1u);
        EXPECT_EQ(r.actual, c.actual);
        EXPECT_EQ(flag, 7u);
    }
    ASSERT_EQ(zarn_lib_word_list_member("", 0, words, 2, &flag).reason, 0u);
    EXPECT_EQ(flag, 1u);  // the empty text equals the empty word
    // "to" is a prefix of "top"; lengths have to agree as well as bytes.
    ASSERT_EQ(zarn_lib_word_list_member("to", 2, words, 2, &flag).reason, 0u);
    EXPECT_EQ(flag, 0u);
    // A null list is fine when its count is 0, unlike the null list with count 2 above.
    ASSERT_EQ(zarn_lib_word_list_member("top", 3, nullptr, 0, &flag).reason, 0u);
    EXPECT_EQ(flag, 0u);
    // The comparison is exact, so a caller that wants to accept "Bottom" has to change its case
    // first.
    EXPECT_TRUE(isWordListMember("bottom", {"top", "bottom"}));
    EXPECT_FALSE(isWordListMember("Bottom", {"top", "bottom"}));
    EXPECT_FALSE(isWordListMember("", {}));
}

}  // namespace
}  // namespace zarn::core
