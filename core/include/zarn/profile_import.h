/* DJ profile settings import.
 *
 * Before a profile's settings (or a venue's) are applied, the caller
 * flattens the settings object into nodes and asks zarn_lib_dj_profile_import
 * to check every key against the fixed schema. The answer is the first
 * problem found, as a message for the operator, or an empty message when
 * the settings may be applied. Values only the running program can judge
 * (available presets, colour roles, hotkey actions, normalised numbers and
 * words) are judged by the caller and passed in as flags and values.
 *
 * Thread-safe. The message is owned by the returned handle: free it with
 * zarn_lib_dj_profile_result_free. Texts are UTF-16 views (zarn/text_view.h). */
#ifndef ZARN_PROFILE_IMPORT_H
#define ZARN_PROFILE_IMPORT_H

#include <stdint.h>

#include "zarn/export.h"
#include "zarn/text_view.h"

ZARN_EXTERN_C_BEGIN

enum {
    ZARN_PROFILE_NULL = 0,
    ZARN_PROFILE_BOOLEAN = 1,
    ZARN_PROFILE_NUMBER = 2,
    ZARN_PROFILE_TEXT = 3,
    ZARN_PROFILE_LIST = 4,
    ZARN_PROFILE_OBJECT = 5
};

enum {
    ZARN_PROFILE_NORMALISED = 1u << 0,     /* `normalised` (or `canonical`) holds the normalised value */
    ZARN_PROFILE_KNOWN_VALUE = 1u << 1,    /* an available preset, an existing colour role */
    ZARN_PROFILE_KNOWN_ACTION = 1u << 2,   /* the hotkey action named by the key exists */
    ZARN_PROFILE_VALID_SEQUENCE = 1u << 3  /* the hotkey text is empty or a valid key sequence */
};

/* One JSON value; the array lists values in document order, each followed
 * by everything inside it. Node 0 is the settings object. */
typedef struct ProfileSettingsNode {
    Utf16View key;       /* member name; empty for list items and the root */
    Utf16View text;      /* the value when it is a text */
    Utf16View canonical; /* the caller's normalised word or hotkey text */
    Utf16View extra;     /* available presets, or the caller's number text */
    double number;
    double normalised;
    uint64_t end;        /* index of the first node after this value */
    uint32_t kind;       /* ZARN_PROFILE_NULL .. ZARN_PROFILE_OBJECT */
    uint32_t flags;      /* ZARN_PROFILE_* flags */
} ProfileSettingsNode;

enum {
    ZARN_PROFILE_LIMIT_AUDIENCE_FIELDS = 0,
    ZARN_PROFILE_LIMIT_AUDIENCE_TEXT = 1,
    ZARN_PROFILE_LIMIT_FILLER_TRACKS = 2,
    ZARN_PROFILE_LIMIT_PLAYLIST_NAME = 3,
    ZARN_PROFILE_LIMIT_EQUALIZER_GAINS = 4,
    ZARN_PROFILE_LIMIT_CACHE_WORDS_MIN = 5,
    ZARN_PROFILE_LIMIT_CACHE_WORDS_MAX = 6,
    ZARN_PROFILE_LIMIT_STAGE = 7, /* 0 to 11 one stage, 12 all of them */
    ZARN_PROFILE_LIMIT_COUNT = 8
};

typedef struct zarn_dj_profile_result zarn_dj_profile_result;

/* Checks the settings and writes the message (empty when admitted) into
 * `message`, valid until the result is freed. Null, writing nothing, for 0
 * or more than 1,000,000 nodes, a bad pointer or view, an output slot
 * overlapping any input, or nodes whose end indices do not nest. The
 * message is joined with `label` ("settings", "venues.2.settings"). */
ZARN_CORE_API zarn_dj_profile_result* zarn_lib_dj_profile_import(const ProfileSettingsNode* nodes, uint64_t count,
                                                                 const int32_t* limits, const char16_t* label,
                                                                 uint64_t labelCount,
                                                                 Utf16View* message) ZARN_NOEXCEPT;

/* Releases a result; null is ignored. */
ZARN_CORE_API void zarn_lib_dj_profile_result_free(zarn_dj_profile_result* result) ZARN_NOEXCEPT;

enum {
    ZARN_PROFILE_HEADER_SCHEMA = 1u << 0,        /* "schema" is "zarn-dj-profile-v1" */
    ZARN_PROFILE_HEADER_INTO_CURRENT = 1u << 1,  /* import into the current profile */
    ZARN_PROFILE_HEADER_OWN_PROFILE = 1u << 2,   /* a profile other than the default is loaded */
    ZARN_PROFILE_HEADER_HAS_DATA = 1u << 3,      /* the profile data object is not empty */
    ZARN_PROFILE_HEADER_HAS_SETTINGS = 1u << 4   /* the settings object is not empty */
};

/* 1 unsupported format, 2 importing into the default profile, 3 no profile
 * data, 4 no saved settings, 0 importable. */
ZARN_CORE_API uint32_t zarn_lib_dj_profile_header_status(uint32_t facts) ZARN_NOEXCEPT;

/* Writes the positions of the venues whose flag byte has bits 0 and 1 set
 * (an object with non-empty settings), at most 100, and returns how many;
 * -1 for a capacity below 100 or of 2^60 or more, or a bad view. */
ZARN_CORE_API int64_t zarn_lib_dj_profile_venue_positions(const uint8_t* flags, uint64_t count, uint64_t* positions,
                                                          uint64_t capacity) ZARN_NOEXCEPT;

ZARN_EXTERN_C_END

#endif
