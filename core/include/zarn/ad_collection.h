/* Scheduled audience ads: normalising the operator's list and choosing the
 * ad on screen at a given moment.
 *
 * The build entry cleans and bounds each ad (canonical kinds and
 * placements, unique ids, weekday masks, duration clamps) into a result
 * owned by the returned handle: free it with zarn_lib_ad_collection_free.
 * The selection entry is a pure function that allocates nothing. Both are
 * thread-safe. Texts are UTF-16 views (zarn/text_view.h). */
#ifndef ZARN_AD_COLLECTION_H
#define ZARN_AD_COLLECTION_H

#include <stdbool.h>
#include <stdint.h>

#include "zarn/export.h"
#include "zarn/text_view.h"

ZARN_EXTERN_C_BEGIN

enum { ZARN_AD_COLLECTION_LIMIT = 128 };

enum {
    ZARN_AD_INPUT_ENABLED = 1u << 0,
    ZARN_AD_INPUT_LOCAL_FILE = 1u << 1 /* mediaPath is a local-file URL: use localFilePath */
};

typedef struct AdSlotInput {
    Utf16View title;
    Utf16View placement;     /* "fullscreen", "overlay" or "marquee", any letter case */
    Utf16View mediaType;     /* "image", "video" or "text", any letter case */
    Utf16View startTime;
    Utf16View endTime;
    Utf16View text;
    Utf16View mediaPath;
    Utf16View id;
    Utf16View fallbackId;    /* used when id repeats an earlier ad's id */
    Utf16View localFilePath;
    const uint32_t* days;    /* weekdays 1 = Monday to 7 = Sunday; 4-byte aligned */
    uint64_t dayCount;
    int32_t durationSeconds; /* 0 means the default applies */
    uint32_t flags;          /* ZARN_AD_INPUT_* */
} AdSlotInput;

typedef struct AdSlotEntry {
    Utf16View title, placement, mediaType, startTime, endTime, text, mediaPath, id;
    int32_t durationSeconds; /* 0, or 5 to 600 */
    uint32_t enabled;        /* 0 or 1 */
    uint32_t dayMask;        /* bit d for weekday d, d = 1 to 7 */
} AdSlotEntry;

typedef struct AdCollectionView {
    const AdSlotEntry* entries;
    uint64_t count;
} AdCollectionView;

typedef struct zarn_ad_collection zarn_ad_collection;

/* Normalises `count` ads (at most 128) into `collection`, in input order.
 * Null, with nothing built, for too many ads, a bad array or output slot,
 * or any malformed text or day view. */
ZARN_CORE_API zarn_ad_collection* zarn_lib_ad_collection_build(const AdSlotInput* ads, uint64_t count,
                                                               AdCollectionView* collection) ZARN_NOEXCEPT;

/* Releases a collection; null is ignored. */
ZARN_CORE_API void zarn_lib_ad_collection_free(zarn_ad_collection* collection) ZARN_NOEXCEPT;

enum {
    ZARN_AD_WINDOW_ENABLED = 1u << 0,
    ZARN_AD_WINDOW_HAS_TEXT = 1u << 1,
    ZARN_AD_WINDOW_HAS_MEDIA = 1u << 2,
    ZARN_AD_WINDOW_VISUAL_KIND = 1u << 3, /* the kind is "image" or "video" */
    ZARN_AD_WINDOW_HAS_DAY_LIST = 1u << 4 /* a weekday list was given, even without a valid day */
};

typedef struct AdSlotWindow {
    int32_t startMs;         /* daily window start, ms after midnight */
    uint32_t endMs;          /* daily window end (exclusive) */
    int32_t durationSeconds; /* 0 or less: the default applies */
    uint32_t dayMask;
    uint32_t flags;          /* ZARN_AD_WINDOW_* */
} AdSlotWindow;

/* The index of the ad to show now, or -1 for none. Eligible ads take turns
 * by rotation period; with `ownDurationOnly` an ad shorter than the period
 * leaves the screen empty for the rest of it. Never fails. */
ZARN_CORE_API int64_t zarn_lib_ad_slot_for_time(const AdSlotWindow* windows, uint64_t count, int64_t nowMs,
                                                uint32_t timeOfDayMs, uint32_t weekday, int32_t rotationSeconds,
                                                int32_t defaultDurationSeconds, bool ownDurationOnly,
                                                bool suppress) ZARN_NOEXCEPT;

ZARN_EXTERN_C_END

#endif
