// C entries of the setting limits: each forwards to the settings
// normalisers and adds the bounded text reading and its own result buffer.
#include <array>
#include <optional>
#include <string>

#include "context/entry_guard.h"
#include "settings/setting_normalizers.h"
#include "settings/setting_text.h"
#include "text/csv_field.h"
#include "zarn/setting_limits.h"
#include "zarn/settings.h"

using namespace zarn::core;

namespace {

// An entry's place in these tables is the number callers pass, so reordering or inserting changes
// what an existing index returns.
constexpr std::array<const char*, 10> kMusicExtensions = {"mp3", "m4a", "aac", "wav", "aif",
                                                          "aiff", "flac", "mp4", "m4v", "mov"};
constexpr std::array<const char*, 13> kSongMediaExtensions = {"avi", "flac", "m4a", "m4v", "mkv", "mov", "mp3",
                                                              "mp4", "ogg", "opus", "wav", "webm", "zip"};
constexpr std::array<const char*, 14> kSoundboardExtensions = {"mp3", "wav", "m4a", "aif", "aiff", "caf", "flac",
                                                               "ogg", "aac", "mp4", "m4v", "mov", "mkv", "webm"};
constexpr std::array<const char*, 5> kStartupOptions = {"--capabilities", "--debugging", "--diagnostic-dump",
                                                        "--crash-dumps", "--no-crash-dumps"};
// This table and the two below run in parallel: index n in each belongs to the same text field.
// Field 0 has size 58 at (120, 120), field 1 size 34 at (120, 230). A new field needs an entry in
// all three.
constexpr std::array<int, 5> kTextFieldFontSizes = {58, 34, 34, 34, 34};
constexpr std::array<int, 5> kTextFieldX = {120, 120, 120, 120, 120};
constexpr std::array<int, 5> kTextFieldY = {120, 230, 300, 370, 440};
constexpr std::array<int, 4> kLibraryPageSizes = {100, 250, 500, 1000};
// Also a regular option, so a caller cannot recognise a bad index by this answer and needs the
// option count for that.
constexpr int kPageSizeOutOfRange = 250;

template <typename T, size_t N>
T tableEntry(const std::array<T, N>& table, uint64_t n, T outOfRange) noexcept {
    // Compared at the full 64 bits before the cast, so a huge index cannot be narrowed into a
    // valid one where size_t is smaller.
    return n < N ? table[static_cast<size_t>(n)] : outOfRange;
}

// Reads the argument, applies the rule and keeps the answer in `buffer`,
// the calling entry's own per-thread buffer. An over-long text or any
// failure gives the fallback.
template <typename Rule>
const char* normalized(const char* text, std::string& buffer, const char* fallback, Rule&& rule) noexcept {
    // Everything that can throw has to stay inside this block: the function and the entries
    // calling it are noexcept, so an escaping exception would end the process.
    try {
        std::optional<std::string> argument = boundedText(text);
        // The buffer is left alone on this path, so text returned by an earlier call still stands.
        // The fallbacks passed in are string literals and do not depend on the buffer.
        if (!argument) return fallback;
        // Replaces the text of this entry's previous call on the same thread, so a pointer kept
        // from that call must no longer be used.
        buffer = rule(std::move(*argument));
        return buffer.c_str();
    } catch (...) {
        return fallback;
    }
}

}  // namespace

extern "C" {

// The limits are set in the normalisers, not here. A value outside them comes back as the nearest
// limit: a font size of 40 gives 26 and one of 5 gives 11.
int zarn_clamp_application_font_size(int value) noexcept { return clampApplicationFontSize(value); }
int zarn_clamp_marquee_speed(int value) noexcept { return clampMarqueeSpeed(value); }
int zarn_clamp_progress_bar_thickness(int value) noexcept { return clampProgressBarThickness(value); }
int zarn_clamp_marquee_singer_count(int value) noexcept { return clampMarqueeSingerCount(value); }
int zarn_clamp_fade_seconds(int value) noexcept { return clampFadeSeconds(value); }
int zarn_clamp_jog_seconds(int value) noexcept { return clampJogSeconds(value); }
int zarn_clamp_key_semitones(int value) noexcept { return clampKeySemitones(value); }
int zarn_clamp_port(int value) noexcept { return clampPort(value); }
int zarn_clamp_statistics_snapshot_limit(int value) noexcept { return clampStatisticsSnapshotLimit(value); }

// For these, NaN and both infinities give a fallback and not a limit: a tempo of 3.0 becomes 1.5,
// but an infinite one becomes 1.0.
double zarn_clamp_text_shadow_strength(double value) noexcept { return clampTextShadowStrength(value); }
double zarn_clamp_filler_fade_seconds(double value) noexcept { return clampFillerFadeSeconds(value); }
double zarn_clamp_filler_crossfader(double value) noexcept { return clampFillerCrossfader(value); }
double zarn_clamp_lyric_display_scale(double value) noexcept { return clampLyricDisplayScale(value); }
double zarn_clamp_tempo(double value) noexcept { return clampPlaybackTempo(value); }
// The caller's fallback is returned as it is, without clamping, so it must already lie within 0 to
// 1. The font size entry below treats its fallback the same way.
double zarn_clamp_volume(double value, double fallback) noexcept { return clampVolume(value, fallback); }
double zarn_clamp_text_field_font_size(double value, double fallback) noexcept {
    return clampAudienceTextFontSize(value, fallback);
}
double zarn_clamp_equalizer_gain_db(double value) noexcept { return clampEqualizerGainDb(value); }

// Rounds to the nearest whole number, halves away from zero, then limits to 0 to 10000: 12.5 gives
// 13 and -3 gives 0. A value that is not finite gives the fallback unclamped.
int zarn_round_text_field_position(double value, int fallback) noexcept {
    return zarn_lib_round_clamp(value, fallback, 0, 10000);
}

// Stricter than normalizeMarqueeDirection, which takes the long words in any case. Here
// "LeftToRight" ends as "rightToLeft", while " LTR " is trimmed, passes the check for the long
// words and still becomes "leftToRight".
const char* zarn_normalize_marquee_direction(const char* text) noexcept {
    // One buffer per entry and thread: results of different entries can be held side by side, but
    // a second call to the same entry replaces its first result.
    thread_local std::string buffer;
    return normalized(text, buffer, "rightToLeft", [](std::string value) -> std::string {
        // Only the exact spellings of the two words count; "LeftToRight" is
        // neither exact nor one of the short aliases.
        value = trimSettingText(std::move(value));
        if (value != "rightToLeft" && value != "leftToRight") {
            std::string lower = lowercaseSettingText(value);
            if (lower == "righttoleft" || lower == "lefttoright") return "rightToLeft";
        }
        return normalizeMarqueeDirection(std::move(value));
    });
}

const char* zarn_normalize_progress_bar_position(const char* text) noexcept {
    thread_local std::string buffer;
    return normalized(text, buffer, "top", normalizeProgressBarPosition);
}

const char* zarn_normalize_crossfader_curve(const char* text) noexcept {
    thread_local std::string buffer;
    return normalized(text, buffer, "equalPower", normalizeCrossfaderCurve);
}

const char* zarn_normalize_filler_mode(const char* text) noexcept {
    thread_local std::string buffer;
    return normalized(text, buffer, "off", normalizeFillerMode);
}

// Takes free text and not a fixed word: the name is cleaned and cut to 80 characters, and
// "Default" stands in when nothing is left.
const char* zarn_normalize_playlist_name(const char* text) noexcept {
    thread_local std::string buffer;
    return normalized(text, buffer, "Default", cleanFillerPlaylistName);
}

int zarn_constant_zero(void) noexcept { return 0; }
int zarn_constant_one(void) noexcept { return 1; }
int zarn_constant_five(void) noexcept { return 5; }
int zarn_constant_ten(void) noexcept { return 10; }
int zarn_constant_thirteen(void) noexcept { return 13; }
int zarn_constant_fourteen(void) noexcept { return 14; }
int zarn_event_recovery_schema_version(void) noexcept { return 2; }
int zarn_recent_history_window(void) noexcept { return 25; }
int zarn_constant_fifty(void) noexcept { return 50; }
// Ports below 1024 need privilege on Linux.
int zarn_default_remote_queue_port(void) noexcept { return 8080; }
// Lies inside the 1 to 120 range of clampMarqueeSpeed; a default outside its clamp would change on
// the first pass through it.
int zarn_default_marquee_speed(void) noexcept { return 36; }
int zarn_max_guest_query_length(void) noexcept { return 120; }
int zarn_audience_window_min_height(void) noexcept { return 180; }
int zarn_max_search_results(void) noexcept { return 250; }
int zarn_search_page_rows(void) noexcept { return 256; }
int zarn_audience_window_min_width(void) noexcept { return 320; }
int zarn_default_statistics_snapshot_limit(void) noexcept { return 500; }
int zarn_marquee_text_max_length(void) noexcept { return 512; }
int zarn_max_request_target_bytes(void) noexcept { return 2048; }
int zarn_constant_two_thousand(void) noexcept { return 2000; }
int zarn_portable_settings_poll_interval_ms(void) noexcept { return 2000; }
int zarn_max_favorite_text_length(void) noexcept { return 4096; }
int zarn_lyrics_sync_limit_ms(void) noexcept { return 5000; }
int zarn_max_list_entries(void) noexcept { return 10000; }
int zarn_connection_timeout_seconds(void) noexcept { return 30; }
int zarn_constant_sixty_four(void) noexcept { return 64; }
int zarn_max_control_request_bytes(void) noexcept { return 65536; }
int zarn_remote_read_buffer_bytes(void) noexcept { return 131072; }
// The file and image limits from here on are whole binary sizes: 1, 32, 64 and 256 MiB.
int zarn_max_settings_file_bytes(void) noexcept { return 1048576; }
int zarn_max_session_file_bytes(void) noexcept { return 33554432; }
int zarn_max_image_bytes(void) noexcept { return 67108864; }
int zarn_max_recovery_archive_bytes(void) noexcept { return 268435456; }
double zarn_default_filler_crossfader(void) noexcept { return 0.0; }
double zarn_default_music_volume(void) noexcept { return 0.45; }
// Equals the fallback in clampTextShadowStrength. The crossfader, transition seconds, direction,
// bar position and playlist name defaults here likewise repeat literals used by the normalisers,
// so both places have to change together.
double zarn_default_text_shadow_strength(void) noexcept { return 0.72; }
double zarn_default_app_volume(void) noexcept { return 0.85; }
double zarn_default_unit_scale(void) noexcept { return 1.0; }
double zarn_default_filler_auto_transition_seconds(void) noexcept { return 4.0; }
const char* zarn_default_marquee_direction(void) noexcept { return "rightToLeft"; }
const char* zarn_default_progress_bar_position(void) noexcept { return "top"; }
const char* zarn_default_playlist_name(void) noexcept { return "Default"; }
const char* zarn_redacted_text(void) noexcept { return "[redacted]"; }

const char* zarn_music_extension(uint64_t n) noexcept { return tableEntry(kMusicExtensions, n, ""); }
const char* zarn_song_media_extension(uint64_t n) noexcept { return tableEntry(kSongMediaExtensions, n, ""); }
const char* zarn_soundboard_extension(uint64_t n) noexcept { return tableEntry(kSoundboardExtensions, n, ""); }
const char* zarn_startup_option_name(uint64_t n) noexcept { return tableEntry(kStartupOptions, n, ""); }
// An index of 5 or more gives 0 in these three entries, which is not a value found in the tables.
int zarn_default_text_field_font_size(uint64_t n) noexcept { return tableEntry(kTextFieldFontSizes, n, 0); }
int zarn_default_text_field_x(uint64_t n) noexcept { return tableEntry(kTextFieldX, n, 0); }
int zarn_default_text_field_y(uint64_t n) noexcept { return tableEntry(kTextFieldY, n, 0); }
int zarn_library_page_size_option(uint64_t n) noexcept {
    return tableEntry(kLibraryPageSizes, n, kPageSizeOutOfRange);
}
// Taken from the table itself, so it follows when options are added; valid indexes run from 0 to
// one less than this.
int zarn_library_page_size_option_count(void) noexcept { return static_cast<int>(kLibraryPageSizes.size()); }

// Each call reuses the same buffer, so a caller building a row must copy one quoted field before
// asking for the next.
const char* zarn_csv_quote_field(const char* text) noexcept {
    thread_local std::string buffer;
    return normalized(text, buffer, "", encodeCsvField);
}

// Position -1 gives 0, 0 gives 0.5 and 1 gives 1. A position that is not finite counts as the
// centre.
double zarn_crossfader_deck_b_share(double position) noexcept { return crossfaderMixFraction(position); }

int zarn_filler_transition_due(int first, int second, int third, double position_ms, double duration_ms,
                               double transition_seconds) noexcept {
    // Any nonzero flag counts as true. Positions are in milliseconds but the transition length is
    // in seconds.
    return fillerTransitionDue(first != 0, second != 0, third != 0, position_ms, duration_ms, transition_seconds)
               ? 1
               : 0;
}

int zarn_is_sensitive_name(const char* name) noexcept {
    try {
        std::optional<std::string> text = boundedText(name);
        // Unlike the text entries, a failure here leans to the strict side: a name that cannot be
        // read, or whose check throws, is reported as sensitive.
        if (!text) return 1;
        return isSensitiveSettingName(std::move(*text)) ? 1 : 0;
    } catch (...) {
        return 1;
    }
}

}  // extern "C"
