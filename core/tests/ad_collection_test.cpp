/*
 * Tests how scheduled ads are cleaned up and how the ad to show at a given moment is picked. The
 * first half feeds raw inputs to buildAdCollection and to its C counterpart, checking trimming,
 * clamping, replacement ids and refused arguments. The second half works on small time windows:
 * adSlotForTime returns an index into the list or -1, and adRotationSeconds gives the length of
 * one turn. Most cases start from a valid ad or window and change one thing, so a failure points
 * at that change.
 */
#include "ad_collection/ad_collection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zarn/ad_collection.h"

namespace zarn::core {
namespace {

// A text ad that passes unchanged, so a test needs to set just the field it is about. The fallback
// id is the same for all ads made here; tests about repeated ids replace it.
ScheduledAdInput textAd(std::u16string id) {
    ScheduledAdInput ad;
    ad.title = u"Happy hour";
    ad.placement = u"overlay";
    ad.mediaType = u"text";
    ad.startTime = u"18:00";
    ad.endTime = u"20:00";
    ad.text = u"Half-price wings";
    ad.id = std::move(id);
    ad.fallbackId = u"fallback";
    ad.enabled = true;
    return ad;
}

// Uses EXPECT because ASSERT needs a function returning void. The empty check keeps a failed build
// from indexing past the end of the vector.
NormalisedAd buildOne(const ScheduledAdInput& ad) {
    std::vector<NormalisedAd> out = buildAdCollection({ad});
    EXPECT_EQ(out.size(), 1u);
    return out.empty() ? NormalisedAd{} : out[0];
}

TEST(AdCollection, NormalisesWordsAndTexts) {
    struct Case {
        const char* name;
        // Plain function pointers are enough, since the lambdas in the table capture nothing.
        void (*change)(ScheduledAdInput&);
        void (*check)(const NormalisedAd&);
    };
    // Two rows fix the order of cutting and trimming. The title is 119 letters, two spaces and
    // bbb: cut to 120 it keeps one space, which the trim then removes, leaving 119. The start time
    // is trimmed first; cutting its three leading spaces and time to 8 first would leave just
    // 18:00. In the day mask, day n sets bit n: days 1 to 7 give 2 + 4 + ... + 128 = 0xFE, while 0
    // and 8 are dropped and a repeated 3 sets the same bit.
    const Case cases[] = {
        {"placement with spaces and capitals", [](ScheduledAdInput& a) { a.placement = u" Overlay "; },
         [](const NormalisedAd& n) { EXPECT_EQ(n.placement, u"overlay"); }},
        {"unknown placement", [](ScheduledAdInput& a) { a.placement = u"banner"; },
         [](const NormalisedAd& n) { EXPECT_EQ(n.placement, u"fullscreen"); }},
        {"placement trimmed of DEL and controls", [](ScheduledAdInput& a) { a.placement = u"\x7fMARQUEE\x01"; },
         [](const NormalisedAd& n) { EXPECT_EQ(n.placement, u"marquee"); }},
        {"kind in capitals with a media path",
         [](ScheduledAdInput& a) {
             a.mediaType = u"VIDEO";
             a.mediaPath = u"https://example.test/a.mp4";
         },
         [](const NormalisedAd& n) { EXPECT_EQ(n.mediaType, u"video"); }},
        {"image without a media path becomes text", [](ScheduledAdInput& a) { a.mediaType = u"image"; },
         [](const NormalisedAd& n) { EXPECT_EQ(n.mediaType, u"text"); }},
        {"image whose path is only white space becomes text",
         [](ScheduledAdInput& a) {
             a.mediaType = u"image";
             // U+3000 is the ideographic space, so the trim has to know more than ASCII white
             // space. The path ends up empty, and an image without a path turns into text.
             a.mediaPath = u" \x3000 ";
         },
         [](const NormalisedAd& n) {
             EXPECT_EQ(n.mediaType, u"text");
             EXPECT_EQ(n.mediaPath, u"");
         }},
        {"local file path taken whole",
         [](ScheduledAdInput& a) {
             a.mediaType = u"image";
             a.mediaPath = u"file:///C:/ads/a.png";
             // The outer spaces are deliberate: a local file path is taken as it stands, whereas
             // the other fields in this table are trimmed.
             a.localFilePath = u" C:/ads/a.png ";
             a.mediaPathIsLocalFile = true;
         },
         [](const NormalisedAd& n) {
             EXPECT_EQ(n.mediaPath, u" C:/ads/a.png ");
             EXPECT_EQ(n.mediaType, u"image");
         }},
        {"title cut to 120 then trimmed",
         [](ScheduledAdInput& a) { a.title = std::u16string(119, u'a') + u"  bbb"; },
         [](const NormalisedAd& n) { EXPECT_EQ(n.title, std::u16string(119, u'a')); }},
        {"text cut to 512", [](ScheduledAdInput& a) { a.text = std::u16string(600, u'x'); },
         [](const NormalisedAd& n) { EXPECT_EQ(n.text.size(), 512u); }},
        {"times trimmed then cut to 8", [](ScheduledAdInput& a) { a.startTime = u"   18:00:00.000"; },
         [](const NormalisedAd& n) { EXPECT_EQ(n.startTime, u"18:00:00"); }},
        {"disabled", [](ScheduledAdInput& a) { a.enabled = false; },
         [](const NormalisedAd& n) { EXPECT_FALSE(n.enabled); }},
        {"days 0, 3, 8 and 3", [](ScheduledAdInput& a) { a.days = {0, 3, 8, 3}; },
         [](const NormalisedAd& n) { EXPECT_EQ(n.dayMask, 1u << 3); }},
        {"every weekday", [](ScheduledAdInput& a) { a.days = {1, 2, 3, 4, 5, 6, 7}; },
         [](const NormalisedAd& n) { EXPECT_EQ(n.dayMask, 0xFEu); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScheduledAdInput ad = textAd(u"a1");
        c.change(ad);
        c.check(buildOne(ad));
    }
}

TEST(AdCollection, DurationsAreClamped) {
    // Zero passes through unclamped and stands for the default duration, as the slot tests below
    // show. Other values are held between 5 and 600, so 3 and even -7 become 5, and 601 becomes
    // 600.
    const std::pair<int32_t, int32_t> cases[] = {{0, 0}, {3, 5}, {5, 5}, {6, 6}, {600, 600}, {601, 600}, {-7, 5}};
    for (auto [given, normalised] : cases) {
        ScheduledAdInput ad = textAd(u"a1");
        ad.durationSeconds = given;
        EXPECT_EQ(buildOne(ad).durationSeconds, normalised) << given;
    }
}

// Ids are claimed in list order, and a fallback counts as taken once used. The second ad becomes
// a1-2, so the third, whose own id is a1-2, has to move on to a1-3. A1 differs from a1 and keeps
// its id.
TEST(AdCollection, RepeatedIdTakesItsFallback) {
    ScheduledAdInput first = textAd(u"a1");
    ScheduledAdInput second = textAd(u"a1");
    second.fallbackId = u"a1-2";
    ScheduledAdInput third = textAd(u"a1-2");  // repeats the second's fallback
    third.fallbackId = u"a1-3";
    ScheduledAdInput fourth = textAd(u"A1");  // ids compare exactly
    std::vector<NormalisedAd> out = buildAdCollection({first, second, third, fourth});
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].id, u"a1");
    EXPECT_EQ(out[1].id, u"a1-2");
    EXPECT_EQ(out[2].id, u"a1-3");
    EXPECT_EQ(out[3].id, u"A1");
}

TEST(AdCollection, CollectionLimits) {
    std::vector<ScheduledAdInput> ads;
    // The ids run through 26 letters and then repeat, yet 128 ads come out: a repeated id does not
    // drop an ad, and just the 129th is cut off.
    for (int i = 0; i < 129; ++i) ads.push_back(textAd(u"ad" + std::u16string(1, char16_t(u'A' + i % 26))));
    std::vector<NormalisedAd> out = buildAdCollection(ads);
    EXPECT_EQ(out.size(), 128u);
    EXPECT_TRUE(buildAdCollection({}).empty());

    std::vector<AdSlotInput> inputs(129);
    AdCollectionView view{};
    // The C entry point refuses 129 ads with null, where the C++ function above keeps the first
    // 128.
    EXPECT_EQ(zarn_lib_ad_collection_build(inputs.data(), 129, &view), nullptr);
    EXPECT_EQ(zarn_lib_ad_collection_build(nullptr, 1, &view), nullptr);
    EXPECT_EQ(zarn_lib_ad_collection_build(inputs.data(), 1, nullptr), nullptr);
    // One byte past an aligned literal gives an odd address, which cannot hold a char16_t. The two
    // bytes it covers still lie inside the literal.
    inputs[0].title = Utf16View{reinterpret_cast<const char16_t*>(reinterpret_cast<const char*>(u"ab") + 1), 1};
    EXPECT_EQ(zarn_lib_ad_collection_build(inputs.data(), 1, &view), nullptr) << "odd text pointer";
    // Put back to an empty view, so that the next refusals can come from the day list alone.
    inputs[0].title = Utf16View{};
    const uint32_t days[2] = {1, 2};
    // Two bytes into the array is an even address but not a multiple of four, so a check for mere
    // evenness would let it through.
    inputs[0].days = reinterpret_cast<const uint32_t*>(reinterpret_cast<const char*>(days) + 2);
    inputs[0].dayCount = 1;
    EXPECT_EQ(zarn_lib_ad_collection_build(inputs.data(), 1, &view), nullptr) << "unaligned day list";
    inputs[0].days = nullptr;
    EXPECT_EQ(zarn_lib_ad_collection_build(inputs.data(), 1, &view), nullptr) << "null day list with a count";
    zarn_lib_ad_collection_free(nullptr);
}

constexpr uint32_t kShowable = ZARN_AD_WINDOW_ENABLED | ZARN_AD_WINDOW_HAS_TEXT;
constexpr int32_t kHour = 3600000;

// The end is exclusive and 86400000 is refused as out of range, so this is the widest window
// starting at midnight; it leaves out the last millisecond of the day. Zero duration means the
// default.
AdSlotWindow allDay(uint32_t flags = kShowable) { return AdSlotWindow{0, 86399999, 0, 0, flags}; }

TEST(AdSlot, EligibleAdsTakeTurns) {
    // A and C eligible, B disabled; 30 s rotation at 95 s: cycle 3, turn 1.
    std::vector<AdSlotWindow> ads = {allDay(), allDay(ZARN_AD_WINDOW_HAS_TEXT), allDay()};
    // 95000 / 30000 is cycle 3, and 3 mod 2 picks the second eligible ad. The result is its index
    // in the full list, so the disabled ad still counts and the answer is 2, not 1.
    EXPECT_EQ(adSlotForTime(ads, 95000, 12 * kHour, 3, 30, 15, false, false), 2);
    EXPECT_EQ(adSlotForTime(ads, 65000, 12 * kHour, 3, 30, 15, false, false), 0);
    // Division truncates toward zero here: -1 falls in cycle 0 and picks the first ad, where
    // rounding down would give cycle -1 and the other one. At -30001 the cycle really is -1, which
    // wraps to turn 1.
    EXPECT_EQ(adSlotForTime(ads, -1, 12 * kHour, 3, 30, 15, false, false), 0) << "cycle 0, phase -1";
    EXPECT_EQ(adSlotForTime(ads, -30001, 12 * kHour, 3, 30, 15, false, false), 2) << "cycle -1 wraps";
    // A period of 0 s is raised to 1 ms, giving cycle 95000, an even number and so turn 0.
    EXPECT_EQ(adSlotForTime(ads, 95000, 12 * kHour, 3, 0, 15, false, false), 0) << "period at least 1 ms";
    EXPECT_EQ(adSlotForTime(ads, 95000, 12 * kHour, 3, 30, 15, false, true), -1) << "suppressed";
    EXPECT_EQ(adSlotForTime(ads, 95000, 86400000, 3, 30, 15, false, false), -1) << "time of day too large";
    EXPECT_EQ(adSlotForTime(ads, 95000, 12 * kHour, 0, 30, 15, false, false), -1) << "weekday 0";
    EXPECT_EQ(adSlotForTime(ads, 95000, 12 * kHour, 8, 30, 15, false, false), -1) << "weekday 8";
    EXPECT_EQ(adSlotForTime({}, 95000, 12 * kHour, 3, 30, 15, false, false), -1);
}

TEST(AdSlot, WindowsDaysAndContent) {
    // Start after end means the window runs past midnight. The day bit belongs to the day on which
    // it starts: 01:00 on Tuesday is still Monday's window, while 01:00 on Monday would need
    // Sunday's bit, 1 << 7.
    const AdSlotWindow lateMonday{22 * kHour, 2 * kHour, 0, 1u << 1, kShowable | ZARN_AD_WINDOW_HAS_DAY_LIST};
    struct Case {
        const char* name;
        AdSlotWindow window;
        uint32_t timeOfDay, weekday;
        bool shown;
    };
    // An equal start and end is an empty window, not a full day. A visual kind needs media even
    // when it has text, and a day list whose mask is 0 matches no day.
    const Case cases[] = {
        {"across midnight, 01:00 Tuesday", lateMonday, 1 * kHour, 2, true},
        {"across midnight, 23:00 Monday", lateMonday, 23 * kHour, 1, true},
        {"across midnight, 01:00 Monday", lateMonday, 1 * kHour, 1, false},
        {"across midnight, 02:00 Tuesday (end is exclusive)", lateMonday, 2 * kHour, 2, false},
        {"Sunday's window seen on Monday morning",
         {22 * kHour, 2 * kHour, 0, 1u << 7, kShowable | ZARN_AD_WINDOW_HAS_DAY_LIST}, 1 * kHour, 1, true},
        {"start equals end", {5 * kHour, 5 * kHour, 0, 0, kShowable}, 5 * kHour, 1, false},
        {"negative start", {-1, 5 * kHour, 0, 0, kShowable}, 1 * kHour, 1, false},
        {"end past the day", {0, 86400000, 0, 0, kShowable}, 1 * kHour, 1, false},
        {"start is inclusive", {5 * kHour, 6 * kHour, 0, 0, kShowable}, 5 * kHour, 1, true},
        {"day list without a valid day", {0, 86399999, 0, 0, kShowable | ZARN_AD_WINDOW_HAS_DAY_LIST}, kHour, 1,
         false},
        {"image without a media path",
         {0, 86399999, 0, 0, kShowable | ZARN_AD_WINDOW_VISUAL_KIND}, kHour, 1, false},
        {"image with a media path",
         {0, 86399999, 0, 0, ZARN_AD_WINDOW_ENABLED | ZARN_AD_WINDOW_VISUAL_KIND | ZARN_AD_WINDOW_HAS_MEDIA}, kHour,
         1, true},
        {"nothing to show", {0, 86399999, 0, 0, ZARN_AD_WINDOW_ENABLED}, kHour, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With a single ad in the list the answer is index 0 or -1, whatever the cycle.
        EXPECT_EQ(adSlotForTime({c.window}, 0, c.timeOfDay, c.weekday, 30, 15, false, false), c.shown ? 0 : -1);
    }
}

TEST(AdSlot, OwnDurationLeavesTheRestOfThePeriodEmpty) {
    // 60000 is the start of cycle 2 for a 30 s period, so the added phase is the position within
    // one turn. A 10 s ad is last seen at phase 9999 and is gone at 10000.
    std::vector<AdSlotWindow> ten = {AdSlotWindow{0, 86399999, 10, 0, kShowable}};
    for (int64_t phase : {0, 5000, 9999}) EXPECT_EQ(adSlotForTime(ten, 60000 + phase, kHour, 1, 30, 15, true, false), 0);
    for (int64_t phase : {10000, 29999}) EXPECT_EQ(adSlotForTime(ten, 60000 + phase, kHour, 1, 30, 15, true, false), -1);
    EXPECT_EQ(adSlotForTime(ten, 60000 + 20000, kHour, 1, 30, 15, false, false), 0) << "without the flag";
    // Duration 0 takes the default of 15 s given in the call, so the slot empties at 15000.
    std::vector<AdSlotWindow> byDefault = {AdSlotWindow{0, 86399999, 0, 0, kShowable}};
    EXPECT_EQ(adSlotForTime(byDefault, 14999, kHour, 1, 30, 15, true, false), 0);
    EXPECT_EQ(adSlotForTime(byDefault, 15000, kHour, 1, 30, 15, true, false), -1);
    std::vector<AdSlotWindow> longer = {AdSlotWindow{0, 86399999, 40, 0, kShowable}};
    EXPECT_EQ(adSlotForTime(longer, 29999, kHour, 1, 30, 15, true, false), 0) << "longer than the period";
}

// The expected values are the larger of the interval, held between 10 and 3600, and the longest
// enabled duration plus 5. Durations are first defaulted and held between 5 and 600: 60 gives 65,
// a default of 45 gives 50, a default of 5000 gives 605. The windows of 0 to 1 ms show that the
// time of day plays no part.
TEST(AdSlot, RotationIntervalCoversTheLongestAd) {
    struct Case {
        const char* name;
        std::vector<AdSlotWindow> ads;
        int32_t interval, defaultDuration, expected;
    };
    const Case cases[] = {
        {"no ads, interval clamped up", {}, 3, 15, 10},
        {"no ads, interval clamped down", {}, 5000, 15, 3600},
        {"an enabled 60 s ad", {AdSlotWindow{0, 1, 60, 0, ZARN_AD_WINDOW_ENABLED}}, 30, 15, 65},
        {"a disabled 600 s ad is ignored", {AdSlotWindow{0, 1, 600, 0, 0}}, 30, 15, 30},
        {"default duration for 0", {AdSlotWindow{0, 1, 0, 0, ZARN_AD_WINDOW_ENABLED}}, 10, 45, 50},
        {"duration clamped to 600", {AdSlotWindow{0, 1, 0, 0, ZARN_AD_WINDOW_ENABLED}}, 10, 5000, 605},
        {"duration clamped to 5", {AdSlotWindow{0, 1, 1, 0, ZARN_AD_WINDOW_ENABLED}}, 5, 15, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(adRotationSeconds(c.ads, c.interval, c.defaultDuration), c.expected);
    }
}

}  // namespace
}  // namespace zarn::core
