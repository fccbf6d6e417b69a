/* Saved and legacy session admission.
 *
 * Before a saved session document (event recovery, archives, session
 * history) is restored, written or converted, or a session of the older
 * native Mac edition is imported, the caller reduces it to fixed-size
 * summaries and asks whether they describe a consistent session. The
 * entries only read the summaries, never fail into the caller and are
 * thread-safe; every pointer must be aligned to its record type. */
#ifndef ZARN_SESSIONS_H
#define ZARN_SESSIONS_H

#include <stdint.h>

#include "zarn/export.h"

ZARN_EXTERN_C_BEGIN

/* --- Saved sessions ---------------------------------------------------- */

enum {
    ZARN_SAVED_ARCHIVE_PRESENT = 1u << 0,       /* "currentArchive" exists */
    ZARN_SAVED_ARCHIVE_OBJECT = 1u << 1,
    ZARN_SAVED_ARCHIVE_NOT_EMPTY = 1u << 2,
    ZARN_SAVED_ARCHIVE_PATH_TEXT = 1u << 3,
    ZARN_SAVED_ARCHIVE_PATH_IS_CURRENT = 1u << 4,
    ZARN_SAVED_ARCHIVE_PATH_ZIP = 1u << 5,
    ZARN_SAVED_ARCHIVE_MEMBERS_PASS = 1u << 6,
    ZARN_SAVED_ARCHIVE_MEMBERS_MATCH = 1u << 7
};

typedef struct SavedSessionHeader {
    int32_t schemaVersion; /* 0 when absent */
    uint32_t archiveFacts; /* ZARN_SAVED_ARCHIVE_*; 0 without "currentArchive" */
    uint64_t mediaFolderBytes;
    uint64_t queueCount;
    uint64_t historyCount;
} SavedSessionHeader;

typedef struct SavedSingerSummary {
    int32_t id;       /* 0 when absent */
    uint8_t isObject;
    uint64_t nameBytes; /* UTF-8 length of the trimmed name */
} SavedSingerSummary;

enum {
    ZARN_SAVED_PARTNER_OBJECT = 1u << 0,
    ZARN_SAVED_PARTNER_ID_NUMBER = 1u << 1,
    ZARN_SAVED_PARTNER_NAME_TEXT = 1u << 2,
    ZARN_SAVED_PARTNER_NAME_NOT_BLANK = 1u << 3
};

typedef struct SavedPartnerSummary {
    int32_t singerId;      /* -1 when absent */
    uint32_t facts;        /* ZARN_SAVED_PARTNER_* */
    double singerIdNumber; /* "singerId" as a number */
    uint64_t nameBytes;
} SavedPartnerSummary;

enum {
    ZARN_SAVED_ENTRY_OBJECT = 1u << 0,
    ZARN_SAVED_ENTRY_HAS_PATH = 1u << 1,
    ZARN_SAVED_ENTRY_ARCHIVE_MEMBERS = 1u << 2,
    ZARN_SAVED_ENTRY_PATH_ZIP = 1u << 3,
    ZARN_SAVED_ENTRY_MEMBERS_PASS = 1u << 4,
    ZARN_SAVED_ENTRY_PARTNERS = 1u << 5,
    ZARN_SAVED_ENTRY_PARTNERS_LIST = 1u << 6,
    ZARN_SAVED_ENTRY_PROVIDER = 1u << 7,
    ZARN_SAVED_ENTRY_PROVIDER_TEXT = 1u << 8,
    ZARN_SAVED_ENTRY_FROM_HISTORY = 1u << 9
};

typedef struct SavedEntrySummary {
    SavedPartnerSummary partners[4]; /* the first four of "partners" */
    int32_t singerId;                /* -1 when absent */
    int32_t songId;                  /* 0 when absent */
    uint32_t facts;                  /* ZARN_SAVED_ENTRY_* */
    int32_t providerUnits;           /* "ruzazidProvider" in UTF-16 code units */
    uint64_t partnerCount;           /* all items of "partners" */
    uint8_t providerBytes[12];       /* UTF-8 of the provider when at most 3 units */
    int32_t providerByteCount;
} SavedEntrySummary;

/* 1 when the summaries describe a consistent saved session, else 0 (also
 * for more than 10000 singers, more than 200001 entries, or a null,
 * misaligned or wrapping pointer). Entries are the queue, then the
 * history, then the current performance when there is one. */
ZARN_CORE_API int zarn_lib_saved_session_check(const SavedSessionHeader* header, const SavedSingerSummary* singers,
                                               uint64_t singerCount, const SavedEntrySummary* entries,
                                               uint64_t entryCount) ZARN_NOEXCEPT;

/* --- Legacy sessions --------------------------------------------------- */

enum {
    ZARN_LEGACY_MEDIA_FOLDER_EMPTY = 1u << 0,
    ZARN_LEGACY_MEDIA_FOLDER_ABSOLUTE = 1u << 1,
    ZARN_LEGACY_POSITION_NUMBER = 1u << 2,
    ZARN_LEGACY_MUSIC_VOLUME_NUMBER = 1u << 3,
    ZARN_LEGACY_FILLER_VOLUME_NUMBER = 1u << 4,
    ZARN_LEGACY_CURRENT_MALFORMED = 1u << 5 /* present but neither an object nor null */
};

enum {
    ZARN_LEGACY_LIST_SINGERS = 1u << 0,
    ZARN_LEGACY_LIST_QUEUE = 1u << 1,
    ZARN_LEGACY_LIST_HISTORY = 1u << 2,
    ZARN_LEGACY_LIST_FILLER_TRACKS = 1u << 3
};

typedef struct LegacySessionSummary {
    int32_t version;
    uint32_t facts; /* ZARN_LEGACY_* */
    uint32_t lists; /* ZARN_LEGACY_LIST_*: which of them are lists */
    double position; /* "playbackPosition", seconds */
    double musicVolume;
    double fillerVolume;
} LegacySessionSummary;

typedef struct LegacySingerSummary {
    int32_t id;
    uint64_t nameUnits; /* trimmed name, UTF-16 code units */
} LegacySingerSummary;

enum {
    ZARN_LEGACY_ENTRY_FROM_HISTORY = 1u << 0,
    ZARN_LEGACY_ENTRY_HAS_SONG_PATH = 1u << 1,
    ZARN_LEGACY_ENTRY_SONG_PATH_ABSOLUTE = 1u << 2,
    ZARN_LEGACY_ENTRY_RELATIVE_PRESENT = 1u << 3,
    ZARN_LEGACY_ENTRY_RELATIVE_NOT_EMPTY = 1u << 4,
    ZARN_LEGACY_ENTRY_RELATIVE_IS_RELATIVE = 1u << 5,
    ZARN_LEGACY_ENTRY_RELATIVE_NO_PARENT = 1u << 6,
    ZARN_LEGACY_ENTRY_MEDIA_FOLDER_SET = 1u << 7,
    ZARN_LEGACY_ENTRY_PATHS_AGREE = 1u << 8
};

typedef struct LegacyEntrySummary {
    int32_t singerId; /* -1 when absent */
    uint32_t facts;   /* ZARN_LEGACY_ENTRY_* */
} LegacyEntrySummary;

typedef struct LegacySessionStatus {
    uint64_t status; /* 0 consistent, else the first failed rule, 1 to 12 */
    double value;    /* status 0: the playback position in milliseconds */
} LegacySessionStatus;

/* Writes the legacy session's status and returns 1; returns 0, writing
 * nothing, for a null, misaligned or wrapping pointer, counts whose sizes
 * overflow, or a status slot overlapping an input. Volumes and the
 * position must be finite: NaN and infinities are refused. */
ZARN_CORE_API int zarn_lib_legacy_session_check(const LegacySessionSummary* summary,
                                                const LegacySingerSummary* singers, uint64_t singerCount,
                                                const LegacyEntrySummary* entries, uint64_t entryCount,
                                                LegacySessionStatus* status) ZARN_NOEXCEPT;

ZARN_EXTERN_C_END

#endif
