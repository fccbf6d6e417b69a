/* Setting limits, normalisers and shared constants of the operator
 * application: clamps for numbers read from the settings store, a profile
 * or the interface; normalisers that map a setting text onto its allowed
 * spelling; fixed defaults, limits and small tables; the CSV quoting of one
 * field; the test that marks a name for redaction; and two background-music
 * calculations.
 *
 * Pure functions without a context: safe on any thread, no lock, never an
 * error. Unusable input gives the fallback. Text answers point to constant
 * storage, except those of the five normalisers and of the CSV quoting,
 * which live in a per-thread buffer of their own entry: valid until that
 * entry runs again on the same thread. Text arguments are NUL-terminated;
 * null reads as the empty text. */
#ifndef ZARN_SETTING_LIMITS_H
#define ZARN_SETTING_LIMITS_H

#include <stdint.h>

#include "zarn/export.h"

ZARN_EXTERN_C_BEGIN

/* ---- Integer clamps: raised to the low end, then lowered to the high end ---- */

ZARN_CORE_API int zarn_clamp_application_font_size(int value) ZARN_NOEXCEPT;    /* 11..26 */
ZARN_CORE_API int zarn_clamp_marquee_speed(int value) ZARN_NOEXCEPT;            /* 1..120 */
ZARN_CORE_API int zarn_clamp_progress_bar_thickness(int value) ZARN_NOEXCEPT;   /* 1..12 */
ZARN_CORE_API int zarn_clamp_marquee_singer_count(int value) ZARN_NOEXCEPT;     /* 1..20 */
ZARN_CORE_API int zarn_clamp_fade_seconds(int value) ZARN_NOEXCEPT;             /* 0..30 */
ZARN_CORE_API int zarn_clamp_jog_seconds(int value) ZARN_NOEXCEPT;              /* 1..60 */
ZARN_CORE_API int zarn_clamp_key_semitones(int value) ZARN_NOEXCEPT;            /* -6..6 */
ZARN_CORE_API int zarn_clamp_port(int value) ZARN_NOEXCEPT;                     /* 1..65535 */
ZARN_CORE_API int zarn_clamp_statistics_snapshot_limit(int value) ZARN_NOEXCEPT; /* 25..10000 */

/* ---- Number clamps: a finite value limited to the range, else the fallback ---- */

ZARN_CORE_API double zarn_clamp_text_shadow_strength(double value) ZARN_NOEXCEPT; /* 0..1, 0.72 */
ZARN_CORE_API double zarn_clamp_filler_fade_seconds(double value) ZARN_NOEXCEPT;  /* 0..12, 4 */
ZARN_CORE_API double zarn_clamp_filler_crossfader(double value) ZARN_NOEXCEPT;    /* -1..1, 0 */
ZARN_CORE_API double zarn_clamp_lyric_display_scale(double value) ZARN_NOEXCEPT;  /* 0.75..1.5, 1 */
ZARN_CORE_API double zarn_clamp_tempo(double value) ZARN_NOEXCEPT;                /* 0.5..1.5, 1 */
ZARN_CORE_API double zarn_clamp_volume(double value, double fallback) ZARN_NOEXCEPT;               /* 0..1 */
ZARN_CORE_API double zarn_clamp_text_field_font_size(double value, double fallback) ZARN_NOEXCEPT; /* 12..220 */
ZARN_CORE_API double zarn_clamp_equalizer_gain_db(double value) ZARN_NOEXCEPT;    /* -12..12, 0 */

/* Rounded half away from zero and limited to 0..10000; the fallback for a
 * value that is not finite. */
ZARN_CORE_API int zarn_round_text_field_position(double value, int fallback) ZARN_NOEXCEPT;

/* ---- Text normalisers: the canonical spelling, or the entry's fallback ---- */

/* "rightToLeft", "leftToRight"; "left"/"rtl" and "right"/"ltr" in any case. */
ZARN_CORE_API const char* zarn_normalize_marquee_direction(const char* text) ZARN_NOEXCEPT;
/* "top" or "bottom" in any case; else "top". */
ZARN_CORE_API const char* zarn_normalize_progress_bar_position(const char* text) ZARN_NOEXCEPT;
/* "equalPower" exactly, or "linear" in any case; else "equalPower". */
ZARN_CORE_API const char* zarn_normalize_crossfader_curve(const char* text) ZARN_NOEXCEPT;
/* "off", "manual", "between" ("between singers"), "continuous", "after" in
 * any case; else "off". */
ZARN_CORE_API const char* zarn_normalize_filler_mode(const char* text) ZARN_NOEXCEPT;
/* One line of valid UTF-8, at most 320 bytes and 80 characters, trimmed;
 * "Default" when nothing is left. */
ZARN_CORE_API const char* zarn_normalize_playlist_name(const char* text) ZARN_NOEXCEPT;

/* ---- Constants ---- */

/* The switched-off default of the operator's flags. */
ZARN_CORE_API int zarn_constant_zero(void) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_constant_one(void) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_constant_five(void) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_constant_ten(void) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_constant_thirteen(void) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_constant_fourteen(void) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_event_recovery_schema_version(void) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_recent_history_window(void) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_constant_fifty(void) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_default_remote_queue_port(void) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_default_marquee_speed(void) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_max_guest_query_length(void) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_audience_window_min_height(void) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_max_search_results(void) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_search_page_rows(void) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_audience_window_min_width(void) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_default_statistics_snapshot_limit(void) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_marquee_text_max_length(void) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_max_request_target_bytes(void) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_constant_two_thousand(void) ZARN_NOEXCEPT;
/* How often the operator application looks at the portable settings
 * document, in milliseconds (2000). */
ZARN_CORE_API int zarn_portable_settings_poll_interval_ms(void) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_max_favorite_text_length(void) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_lyrics_sync_limit_ms(void) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_max_list_entries(void) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_connection_timeout_seconds(void) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_constant_sixty_four(void) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_max_control_request_bytes(void) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_remote_read_buffer_bytes(void) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_max_settings_file_bytes(void) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_max_session_file_bytes(void) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_max_image_bytes(void) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_max_recovery_archive_bytes(void) ZARN_NOEXCEPT;
ZARN_CORE_API double zarn_default_filler_crossfader(void) ZARN_NOEXCEPT;
ZARN_CORE_API double zarn_default_music_volume(void) ZARN_NOEXCEPT;
ZARN_CORE_API double zarn_default_text_shadow_strength(void) ZARN_NOEXCEPT;
ZARN_CORE_API double zarn_default_app_volume(void) ZARN_NOEXCEPT;
ZARN_CORE_API double zarn_default_unit_scale(void) ZARN_NOEXCEPT;
ZARN_CORE_API double zarn_default_filler_auto_transition_seconds(void) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_default_marquee_direction(void) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_default_progress_bar_position(void) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_default_playlist_name(void) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_redacted_text(void) ZARN_NOEXCEPT;

/* ---- Tables (extensions are lower case, without a dot) ---- */

/* Entry n, or "" out of range. */
ZARN_CORE_API const char* zarn_music_extension(uint64_t n) ZARN_NOEXCEPT;       /* 10 entries */
ZARN_CORE_API const char* zarn_song_media_extension(uint64_t n) ZARN_NOEXCEPT;  /* 13 entries */
ZARN_CORE_API const char* zarn_soundboard_extension(uint64_t n) ZARN_NOEXCEPT;  /* 14 entries */
ZARN_CORE_API const char* zarn_startup_option_name(uint64_t n) ZARN_NOEXCEPT;   /* 5 entries */
/* Presets of the five audience text fields; 0 out of range. */
ZARN_CORE_API int zarn_default_text_field_font_size(uint64_t n) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_default_text_field_x(uint64_t n) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_default_text_field_y(uint64_t n) ZARN_NOEXCEPT;
/* Library page sizes 100, 250, 500, 1000; 250 out of range. */
ZARN_CORE_API int zarn_library_page_size_option(uint64_t n) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_library_page_size_option_count(void) ZARN_NOEXCEPT;

/* ---- Other entries ---- */

/* The text as one CSV field: one line of valid UTF-8, an apostrophe before
 * a leading + - = @, double quotes around a text with a quote or a comma.
 * "" for a text longer than 32,768 bytes. */
ZARN_CORE_API const char* zarn_csv_quote_field(const char* text) ZARN_NOEXCEPT;

/* The crossfader position (clamped, NaN as 0) as deck B's share 0..1. */
ZARN_CORE_API double zarn_crossfader_deck_b_share(double position) ZARN_NOEXCEPT;

/* 1 when a background-music transition should begin: all three flags set,
 * finite numbers, and with t = transition seconds limited to 0..12 in ms:
 * 0 < t < duration, position < duration, position >= duration - t. */
ZARN_CORE_API int zarn_filler_transition_due(int first, int second, int third, double position_ms,
                                             double duration_ms, double transition_seconds) ZARN_NOEXCEPT;

/* 1 when the name must be redacted from a diagnostic report (it holds KEY,
 * TOKEN, SECRET, PASSWORD, PASS, CREDENTIAL or COOKIE in any case, or is
 * longer than 32,768 bytes), else 0. */
ZARN_CORE_API int zarn_is_sensitive_name(const char* name) ZARN_NOEXCEPT;

ZARN_EXTERN_C_END

#endif
