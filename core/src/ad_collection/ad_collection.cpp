/*
 * Turns raw scheduled ads into a normalised list and picks the ad to show at a given moment. The
 * list crosses a C boundary: the C++ wrapper lends views of the caller's strings to the build
 * entry, which checks them, normalises the ads in order into a heap object and answers with views
 * into that object. The wrapper copies the texts out before its handle frees the object. Picking
 * an ad keeps no state: it filters the windows by day and time and derives the turn from the
 * clock, so equal arguments give equal answers.
 */
#include "ad_collection/ad_collection.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>

#include "boundary/view_check.h"
#include "document_operations/utf16_text.h"
#include "settings/setting_normalizers.h"

// `entries` holds views into the strings of `ads`, and the caller's view points at `entries`, so
// neither vector may change once the build has answered. Short strings can live inside the string
// object itself, so even moving an ad would leave its views dangling.
struct zarn_ad_collection {
    std::vector<zarn::core::NormalisedAd> ads;
    std::vector<AdSlotEntry> entries;
};

namespace zarn::core {
namespace {

// The text limits count UTF-16 units, so a character stored as a surrogate pair uses two.
constexpr size_t kTitleLimit = 120;
constexpr size_t kTextLimit = 512;
constexpr size_t kMediaPathLimit = 8192;
constexpr size_t kTimeLimit = 8;
constexpr int32_t kShortestDuration = 5;
constexpr int32_t kLongestDuration = 600;
constexpr int64_t kDayMs = 86400000;
constexpr char kInvalidAdText[] = "An ad string view coming back from the core library is invalid";

std::u16string trimmed(std::u16string_view text) { return std::u16string(trimUnicodeWhiteSpace(text)); }

char16_t asciiLower(char16_t u) noexcept { return u >= u'A' && u <= u'Z' ? static_cast<char16_t>(u - u'A' + u'a') : u; }

// The first of `words` equal to the text (ASCII letters in any case) after
// units up to 0x20 and DEL are trimmed; the fallback otherwise.
std::u16string canonicalWord(std::u16string_view text, std::initializer_list<std::u16string_view> words,
                             std::u16string_view fallback) {
    auto isTrimmed = [](char16_t u) { return u <= 0x20 || u == 0x7F; };
    while (!text.empty() && isTrimmed(text.front())) text.remove_prefix(1);
    while (!text.empty() && isTrimmed(text.back())) text.remove_suffix(1);
    for (std::u16string_view word : words) {
        // std::equal below reads as many units of the text as the word has, so the lengths must
        // agree first.
        if (word.size() != text.size()) continue;
        // Lowers the text's side alone, so `words` must be given in lower case.
        if (std::equal(word.begin(), word.end(), text.begin(), [](char16_t w, char16_t t) { return w == asciiLower(t); }))
            return std::u16string(word);
    }
    return std::u16string(fallback);
}

// Zero is kept as a value of its own; the slot choice below takes the default duration for a
// window with zero. Negative values and 1 to 5 become 5, 6 to 600 stay, and 601 becomes 600.
int32_t normalisedDuration(int32_t seconds) noexcept {
    if (seconds == 0) return 0;
    if (seconds < 6) return kShortestDuration;
    return std::min(seconds, kLongestDuration);
}

NormalisedAd normalise(const AdSlotInput& in, const std::vector<NormalisedAd>& earlier) {
    NormalisedAd ad;
    // Cut first, then trimmed: leading blanks count towards the limit, and a blank left at the cut
    // goes too.
    ad.title = trimmed(textOf(in.title).substr(0, kTitleLimit));
    ad.placement = canonicalWord(textOf(in.placement), {u"fullscreen", u"overlay", u"marquee"}, u"fullscreen");
    ad.mediaType = canonicalWord(textOf(in.mediaType), {u"image", u"video", u"text"}, u"text");
    // A local file's path is kept exactly, neither trimmed nor cut, since a changed path would
    // name a different file.
    if (in.flags & ZARN_AD_INPUT_LOCAL_FILE)
        ad.mediaPath = std::u16string(textOf(in.localFilePath));
    else
        ad.mediaPath = trimmed(textOf(in.mediaPath).substr(0, kMediaPathLimit));
    // Needs the final path and type from above. Afterwards an image or video always has a path.
    if (ad.mediaPath.empty() && ad.mediaType != u"text") ad.mediaType = u"text";
    // Times are trimmed before the cut, unlike the title, so leading blanks do not use up the
    // eight units.
    ad.startTime = std::u16string(trimUnicodeWhiteSpace(textOf(in.startTime)).substr(0, kTimeLimit));
    ad.endTime = std::u16string(trimUnicodeWhiteSpace(textOf(in.endTime)).substr(0, kTimeLimit));
    ad.text = trimmed(textOf(in.text).substr(0, kTextLimit));
    std::u16string_view id = textOf(in.id);
    // Compares with ids already given out, not with raw input: of two ads sharing an id, the first
    // keeps it and the second takes its fallback.
    bool repeated = std::any_of(earlier.begin(), earlier.end(), [&](const NormalisedAd& e) { return e.id == id; });
    ad.id = std::u16string(repeated ? textOf(in.fallbackId) : id);
    // Day d sets bit d and bit 0 stays clear, so days 1, 7 and 9 give 0x82. Repeated days change
    // nothing, and the range test also keeps the shift below the width of the mask.
    for (uint64_t i = 0; i < in.dayCount; ++i)
        if (in.days[i] >= 1 && in.days[i] <= 7) ad.dayMask |= 1u << in.days[i];
    ad.durationSeconds = normalisedDuration(in.durationSeconds);
    ad.enabled = (in.flags & ZARN_AD_INPUT_ENABLED) != 0;
    return ad;
}

// Must pass for an ad before `normalise` reads it, as that function follows the pointers without
// checks. No input may share bytes with the output slot.
bool inputViewsWellFormed(const AdSlotInput& in, const AdCollectionView* out) noexcept {
    const Utf16View* texts[] = {&in.title, &in.placement, &in.mediaType, &in.startTime,   &in.endTime,
                                &in.text,  &in.mediaPath, &in.id,        &in.fallbackId, &in.localFilePath};
    for (const Utf16View* v : texts) {
        if (!utf16ViewWellFormed(v->data, v->count)) return false;
        if (viewsOverlap(v->data, v->count * sizeof(char16_t), out, sizeof *out)) return false;
    }
    // Keeps the byte size from wrapping: 2^62 days of 4 bytes would be 2^64.
    if (in.dayCount >= (uint64_t{1} << 62)) return false;
    // With no days the pointer is never read, so null is fine, as an empty vector may give.
    if (in.dayCount == 0) return true;
    if (in.days == nullptr || reinterpret_cast<uintptr_t>(in.days) % alignof(uint32_t) != 0) return false;
    if (!viewWellFormed(in.days, in.dayCount * sizeof(uint32_t))) return false;
    return !viewsOverlap(in.days, in.dayCount * sizeof(uint32_t), out, sizeof *out);
}

// Windows include their start and exclude their end. Equal start and end means no window at all,
// not a whole day.
bool eligible(const AdSlotWindow& w, int64_t timeOfDay, uint32_t weekday) noexcept {
    if ((w.flags & ZARN_AD_WINDOW_ENABLED) == 0) return false;
    if (w.startMs < 0 || w.startMs >= kDayMs || w.endMs >= kDayMs || static_cast<uint32_t>(w.startMs) == w.endMs)
        return false;
    int64_t start = w.startMs;
    int64_t end = w.endMs;
    uint32_t day = weekday;
    if (start < end) {
        if (timeOfDay < start || timeOfDay >= end) return false;
    } else {
        // Here the window runs past midnight, so the excluded part is the gap from end to start.
        // For 22:00 to 02:00, 23:00 and 01:00 pass and 02:00 does not.
        if (timeOfDay < start && timeOfDay >= end) return false;
        if (timeOfDay < end) day = weekday == 1 ? 7 : weekday - 1;  // after midnight: yesterday's window
    }
    // An empty mask means every day only when no day list was given; with a list whose days were
    // all dropped, the ad never shows.
    bool everyDay = w.dayMask == 0 && (w.flags & ZARN_AD_WINDOW_HAS_DAY_LIST) == 0;
    if (!everyDay && (w.dayMask & (1u << day)) == 0) return false;
    // A visual ad without media is refused even if it has text.
    if ((w.flags & ZARN_AD_WINDOW_VISUAL_KIND) && !(w.flags & ZARN_AD_WINDOW_HAS_MEDIA)) return false;
    return (w.flags & (ZARN_AD_WINDOW_HAS_TEXT | ZARN_AD_WINDOW_HAS_MEDIA)) != 0;
}

struct CollectionRelease {
    void operator()(zarn_ad_collection* c) const noexcept { zarn_lib_ad_collection_free(c); }
};

}  // namespace

std::vector<NormalisedAd> buildAdCollection(const std::vector<ScheduledAdInput>& ads) {
    size_t count = std::min<size_t>(ads.size(), ZARN_AD_COLLECTION_LIMIT);
    std::vector<AdSlotInput> inputs;
    inputs.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        // Must stay a reference: the views made below point into the caller's strings, which
        // outlive the build call.
        const ScheduledAdInput& a = ads[i];
        uint32_t flags = (a.enabled ? uint32_t{ZARN_AD_INPUT_ENABLED} : 0u) |
                         (a.mediaPathIsLocalFile ? uint32_t{ZARN_AD_INPUT_LOCAL_FILE} : 0u);
        inputs.push_back(AdSlotInput{viewOver(a.title), viewOver(a.placement), viewOver(a.mediaType), viewOver(a.startTime),
                                     viewOver(a.endTime), viewOver(a.text), viewOver(a.mediaPath), viewOver(a.id),
                                     viewOver(a.fallbackId), viewOver(a.localFilePath), a.days.data(), a.days.size(),
                                     a.durationSeconds, flags});
    }
    AdCollectionView view{};
    std::unique_ptr<zarn_ad_collection, CollectionRelease> handle(
        zarn_lib_ad_collection_build(inputs.data(), inputs.size(), &view));
    // A null handle stands for refused arguments as well as exhausted memory. Throwing still frees
    // a handle that was returned.
    if (!handle || view.count != count || (view.entries == nullptr && view.count != 0))
        throw std::runtime_error("The ad collection view coming back from the core library is invalid");
    std::vector<NormalisedAd> out;
    out.reserve(count);
    for (uint64_t i = 0; i < view.count; ++i) {
        const AdSlotEntry& e = view.entries[i];
        NormalisedAd ad;
        ad.title = copyReturnedText(e.title, kInvalidAdText);
        ad.placement = copyReturnedText(e.placement, kInvalidAdText);
        ad.mediaType = copyReturnedText(e.mediaType, kInvalidAdText);
        ad.startTime = copyReturnedText(e.startTime, kInvalidAdText);
        ad.endTime = copyReturnedText(e.endTime, kInvalidAdText);
        ad.text = copyReturnedText(e.text, kInvalidAdText);
        ad.mediaPath = copyReturnedText(e.mediaPath, kInvalidAdText);
        ad.id = copyReturnedText(e.id, kInvalidAdText);
        ad.durationSeconds = e.durationSeconds;
        ad.enabled = e.enabled != 0;
        ad.dayMask = e.dayMask;
        out.push_back(std::move(ad));
    }
    return out;
}

int64_t adSlotForTime(const std::vector<AdSlotWindow>& windows, int64_t nowMs, uint32_t timeOfDayMs,
                      uint32_t weekday, int32_t rotationSeconds, int32_t defaultDurationSeconds,
                      bool ownDurationOnly, bool suppress) noexcept {
    return zarn_lib_ad_slot_for_time(windows.data(), windows.size(), nowMs, timeOfDayMs, weekday, rotationSeconds,
                                     defaultDurationSeconds, ownDurationOnly, suppress);
}

int32_t adRotationSeconds(const std::vector<AdSlotWindow>& windows, int32_t rotationSeconds,
                          int32_t defaultDurationSeconds) noexcept {
    int32_t interval = clampScheduledAdIntervalSeconds(rotationSeconds);
    // Windows count whatever their day and time, so the interval does not shift as they open and
    // close. An enabled 30 second ad raises an interval of 20 to 35, if the clamps leave both
    // values alone.
    for (const AdSlotWindow& w : windows) {
        if ((w.flags & ZARN_AD_WINDOW_ENABLED) == 0) continue;
        int32_t duration = w.durationSeconds < 1 ? defaultDurationSeconds : w.durationSeconds;
        interval = std::max(interval, clampScheduledAdDurationSeconds(duration) + 5);
    }
    return interval;
}

}  // namespace zarn::core

using namespace zarn::core;

extern "C" zarn_ad_collection* zarn_lib_ad_collection_build(const AdSlotInput* ads, uint64_t count,
                                                            AdCollectionView* collection) noexcept {
    if (count > ZARN_AD_COLLECTION_LIMIT || !slotWellFormed(collection)) return nullptr;
    if (count > 0) {
        if (ads == nullptr || reinterpret_cast<uintptr_t>(ads) % 8 != 0 ||
            !viewWellFormed(ads, count * sizeof(AdSlotInput)) ||
            viewsOverlap(ads, count * sizeof(AdSlotInput), collection, sizeof *collection))
            return nullptr;
        // Checks the whole list before anything is allocated, so one malformed ad refuses all of
        // them.
        for (uint64_t i = 0; i < count; ++i)
            if (!inputViewsWellFormed(ads[i], collection)) return nullptr;
    }
    try {
        auto result = std::make_unique<zarn_ad_collection>();
        result->ads.reserve(static_cast<size_t>(count));
        // The argument is evaluated before the append, so `normalise` sees exactly the ads before
        // this one.
        for (uint64_t i = 0; i < count; ++i) result->ads.push_back(normalise(ads[i], result->ads));
        result->entries.reserve(result->ads.size());
        // A second pass, because the views may only be taken once `ads` has stopped changing.
        for (const NormalisedAd& ad : result->ads)
            result->entries.push_back(AdSlotEntry{viewOver(ad.title), viewOver(ad.placement), viewOver(ad.mediaType),
                                                  viewOver(ad.startTime), viewOver(ad.endTime), viewOver(ad.text),
                                                  viewOver(ad.mediaPath), viewOver(ad.id), ad.durationSeconds,
                                                  ad.enabled ? 1u : 0u, ad.dayMask});
        *collection = AdCollectionView{result->entries.data(), result->entries.size()};
        // The caller now owns the object and must hand it to zarn_lib_ad_collection_free; the
        // views end with it. The output slot is written last, so a failed allocation leaves it
        // untouched.
        return result.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

extern "C" void zarn_lib_ad_collection_free(zarn_ad_collection* collection) noexcept { delete collection; }

// Answers with an index into `windows`, not into the eligible ones, or -1 when nothing should
// show.
extern "C" int64_t zarn_lib_ad_slot_for_time(const AdSlotWindow* windows, uint64_t count, int64_t nowMs,
                                             uint32_t timeOfDayMs, uint32_t weekday, int32_t rotationSeconds,
                                             int32_t defaultDurationSeconds, bool ownDurationOnly,
                                             bool suppress) noexcept {
    if (windows == nullptr || count == 0 || reinterpret_cast<uintptr_t>(windows) % alignof(AdSlotWindow) != 0 ||
        count > (uint64_t{1} << 58) || !viewWellFormed(windows, count * sizeof(AdSlotWindow)))
        return -1;
    // `eligible` relies on these ranges for its day shift and for stepping from day 1 back to day
    // 7.
    if (suppress || timeOfDayMs >= kDayMs || weekday < 1 || weekday > 7) return -1;

    int64_t eligibleCount = 0;
    for (uint64_t i = 0; i < count; ++i)
        if (eligible(windows[i], timeOfDayMs, weekday)) ++eligibleCount;
    if (eligibleCount == 0) return -1;

    // At least 1 ms, so the divisions are defined for a zero or negative rotation. With 30
    // seconds, nowMs 95000 gives cycle 3 and phase 5000; two eligible ads then make turn 1.
    int64_t periodMs = std::max<int64_t>(int64_t{rotationSeconds} * 1000, 1);
    int64_t cycle = nowMs / periodMs;
    int64_t phase = nowMs % periodMs;
    int64_t turn = cycle % eligibleCount;
    // The remainder of a negative clock value is negative: cycle -1 with three ads gives -1, moved
    // to 2.
    if (turn < 0) turn += eligibleCount;

    int64_t seen = 0;
    for (uint64_t i = 0; i < count; ++i) {
        if (!eligible(windows[i], timeOfDayMs, weekday)) continue;
        if (seen++ != turn) continue;
        // The ad leaves the screen after its own time and the rest of its turn stays empty; the
        // next ad does not move up. With 10 seconds in a 30 second rotation, phases from 10000 on
        // give -1.
        if (ownDurationOnly) {
            int64_t seconds = windows[i].durationSeconds > 0 ? windows[i].durationSeconds : defaultDurationSeconds;
            int64_t lengthMs = std::max<int64_t>(seconds * 1000, 1);
            if (lengthMs < int64_t{rotationSeconds} * 1000 && phase >= lengthMs) return -1;
        }
        return static_cast<int64_t>(i);
    }
    return -1;
}
