// Core side of the scheduled audience ads: the normalised list, the ad on
// screen at a moment, and the rotation interval the audience screen uses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zarn/ad_collection.h"

namespace zarn::core {

struct ScheduledAdInput {
    std::u16string title, placement, mediaType, startTime, endTime, text, mediaPath, id, fallbackId, localFilePath;
    std::vector<uint32_t> days;
    int32_t durationSeconds = 0;
    bool enabled = false;
    bool mediaPathIsLocalFile = false;
};

struct NormalisedAd {
    std::u16string title, placement, mediaType, startTime, endTime, text, mediaPath, id;
    int32_t durationSeconds = 0;
    bool enabled = false;
    uint32_t dayMask = 0;
};

// Normalises the first 128 ads. An answer of the library outside its
// contract throws std::runtime_error; no partial list is returned.
std::vector<NormalisedAd> buildAdCollection(const std::vector<ScheduledAdInput>& ads);

int64_t adSlotForTime(const std::vector<AdSlotWindow>& windows, int64_t nowMs, uint32_t timeOfDayMs,
                      uint32_t weekday, int32_t rotationSeconds, int32_t defaultDurationSeconds,
                      bool ownDurationOnly, bool suppress) noexcept;

// The configured interval, clamped, but never shorter than the longest
// enabled ad plus 5 seconds.
int32_t adRotationSeconds(const std::vector<AdSlotWindow>& windows, int32_t rotationSeconds,
                          int32_t defaultDurationSeconds) noexcept;

}  // namespace zarn::core
