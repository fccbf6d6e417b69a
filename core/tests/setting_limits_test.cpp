// The context-free setting entries: clamps, normalisers, tables, CSV
// quoting, redaction names and the background-music calculations.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "zarn/setting_limits.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

// The entries share one signature, int to int, so a single loop can check them at both bounds, one
// step outside and at the ends of the int range.
TEST(SettingLimits, IntegerClamps) {
    struct Case {
        const char* name;
        int (*clamp)(int);
        int low, high;
    };
    const std::vector<Case> cases = {
        {"font size", zarn_clamp_application_font_size, 11, 26},
        {"marquee speed", zarn_clamp_marquee_speed, 1, 120},
        {"bar thickness", zarn_clamp_progress_bar_thickness, 1, 12},
        {"marquee singers", zarn_clamp_marquee_singer_count, 1, 20},
        {"fade seconds", zarn_clamp_fade_seconds, 0, 30},
        {"jog seconds", zarn_clamp_jog_seconds, 1, 60},
        {"key semitones", zarn_clamp_key_semitones, -6, 6},
        {"port", zarn_clamp_port, 1, 65535},
        {"snapshot limit", zarn_clamp_statistics_snapshot_limit, 25, 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stepping outside the bounds cannot overflow here, because the limits in the table are
        // far from the ends of int.
        EXPECT_EQ(c.clamp(c.low - 1), c.low);
        EXPECT_EQ(c.clamp(c.low), c.low);
        EXPECT_EQ(c.clamp(c.high), c.high);
        EXPECT_EQ(c.clamp(c.high + 1), c.high);
        // The extremes catch a clamp that does arithmetic on its input, such as a subtraction that
        // would overflow, instead of comparing.
        EXPECT_EQ(c.clamp(std::numeric_limits<int>::min()), c.low);
        EXPECT_EQ(c.clamp(std::numeric_limits<int>::max()), c.high);
    }
    EXPECT_EQ(zarn_clamp_port(0), 1);
    EXPECT_EQ(zarn_clamp_port(70000), 65535);
    EXPECT_EQ(zarn_clamp_key_semitones(-7), -6);
}

TEST(SettingLimits, NumberClamps) {
    struct Case {
        const char* name;
        // The answer is computed while the table is being built, because these entries differ in
        // how many arguments they take.
        double answer, expected;
    };
    // A finite value out of range goes to the nearest bound, but NaN and infinity go to a default
    // instead. For the filler fade, 13 becomes the bound 12, while minus infinity becomes 4.
    // Volume and text field font size take their default from the second argument, so NaN with
    // fallback 0.5 gives 0.5.
    const std::vector<Case> cases = {
        {"shadow NaN", zarn_clamp_text_shadow_strength(kNaN), 0.72},
        {"shadow above", zarn_clamp_text_shadow_strength(2), 1},
        {"filler fade infinite", zarn_clamp_filler_fade_seconds(-kInf), 4},
        {"filler fade above", zarn_clamp_filler_fade_seconds(13), 12},
        {"crossfader NaN", zarn_clamp_filler_crossfader(kNaN), 0},
        {"crossfader below", zarn_clamp_filler_crossfader(-3), -1},
        {"lyric scale below", zarn_clamp_lyric_display_scale(0.5), 0.75},
        {"lyric scale NaN", zarn_clamp_lyric_display_scale(kNaN), 1},
        {"tempo above", zarn_clamp_tempo(2), 1.5},
        {"volume NaN takes the fallback", zarn_clamp_volume(kNaN, 0.5), 0.5},
        {"volume above", zarn_clamp_volume(1.2, 0.5), 1},
        {"font size infinite takes the preset", zarn_clamp_text_field_font_size(kInf, 58), 58},
        {"font size below", zarn_clamp_text_field_font_size(3, 58), 12},
        {"equaliser infinite", zarn_clamp_equalizer_gain_db(kInf), 0},
        {"equaliser above", zarn_clamp_equalizer_gain_db(15), 12},
        {"equaliser below", zarn_clamp_equalizer_gain_db(-15), -12},
    };
    for (const Case& c : cases) EXPECT_EQ(c.answer, c.expected) << c.name;

    struct Position {
        double value;
        int expected;
    };
    // Halves round up, so 2.5 gives 3 and 99.49 gives 99. The result is then held between 0 and
    // 10000, and NaN takes the second argument, 120.
    for (Position p : std::vector<Position>{{2.5, 3}, {-0.4, 0}, {12000, 10000}, {-2.5, 0}, {kNaN, 120}, {99.49, 99}})
        EXPECT_EQ(zarn_round_text_field_position(p.value, 120), p.expected) << p.value;
}

TEST(SettingLimits, TextNormalisers) {
    const std::string huge(40000, 'l');
    struct Case {
        const char* name;
        const char* (*normalise)(const char*);
        const char* text;
        const char* expected;
    };
    // Surrounding white space is ignored and short names match in either case, but "leftToRight"
    // has to be spelled exactly: "LeftToRight" falls back to the default. Unknown, over-long and
    // null directions get that same default. In a playlist name, control bytes turn into spaces,
    // and a broken last byte leaves no trailing space.
    const std::vector<Case> cases = {
        {"LTR with spaces", zarn_normalize_marquee_direction, "  LTR  ", "leftToRight"},
        {"left is an alias", zarn_normalize_marquee_direction, "Left", "rightToLeft"},
        {"exact leftToRight", zarn_normalize_marquee_direction, "leftToRight", "leftToRight"},
        {"LeftToRight is neither", zarn_normalize_marquee_direction, "LeftToRight", "rightToLeft"},
        {"over-long direction", zarn_normalize_marquee_direction, huge.c_str(), "rightToLeft"},
        {"null direction", zarn_normalize_marquee_direction, nullptr, "rightToLeft"},
        {"BOTTOM", zarn_normalize_progress_bar_position, "BOTTOM\n", "bottom"},
        {"middle", zarn_normalize_progress_bar_position, "middle", "top"},
        {"Linear", zarn_normalize_crossfader_curve, "Linear", "linear"},
        {"equalpower lower case", zarn_normalize_crossfader_curve, "equalpower", "equalPower"},
        {"Between Singers", zarn_normalize_filler_mode, "Between Singers", "between"},
        {"auto", zarn_normalize_filler_mode, "auto", "off"},
        {"Continuous", zarn_normalize_filler_mode, " Continuous", "continuous"},
        {"three spaces", zarn_normalize_playlist_name, "   ", "Default"},
        {"control bytes inside", zarn_normalize_playlist_name, "Late\tNight\x01Mix", "Late Night Mix"},
        {"broken UTF-8", zarn_normalize_playlist_name, "Caf\xC3", "Caf"},
    };
    for (const Case& c : cases) EXPECT_STREQ(c.normalise(c.text), c.expected) << c.name;

    std::string hundred;
    for (int i = 0; i < 100; ++i) hundred += static_cast<char>('a' + i % 26);
    EXPECT_EQ(std::string(zarn_normalize_playlist_name(hundred.c_str())), hundred.substr(0, 80));
    std::string accented;
    // The limit counts characters, not bytes: 200 letters of 2 bytes are cut to 80 letters, which
    // is 160 bytes. In the ASCII case above, 80 characters are also 80 bytes.
    for (int i = 0; i < 200; ++i) accented += "\xC3\xA9";  // 400 bytes of é
    EXPECT_EQ(std::string(zarn_normalize_playlist_name(accented.c_str())).size(), 160u) << "80 characters";
}

// A returned pointer must stay good while another normaliser runs on this thread and while the
// same one runs on another thread. No promise is tested for a second call of the same normaliser
// on the same thread, so callers should copy the text first.
TEST(SettingLimits, NormaliserBuffersArePerEntryAndThread) {
    const char* direction = zarn_normalize_marquee_direction("ltr");
    const char* mode = zarn_normalize_filler_mode("manual");
    std::string other;
    // The result is copied into a std::string inside the thread, since a buffer belonging to that
    // thread may not outlive it. The join makes the write to other visible before it is read.
    std::thread([&] { other = zarn_normalize_marquee_direction("rtl"); }).join();
    EXPECT_STREQ(direction, "leftToRight");
    EXPECT_STREQ(mode, "manual");
    EXPECT_EQ(other, "rightToLeft");
}

TEST(SettingLimits, Tables) {
    EXPECT_STREQ(zarn_music_extension(0), "mp3");
    EXPECT_STREQ(zarn_music_extension(9), "mov");
    // Index 9 is the last entry, and one past it gives an empty string instead of null, so a
    // caller can loop until it meets an empty text.
    EXPECT_STREQ(zarn_music_extension(10), "");
    EXPECT_STREQ(zarn_song_media_extension(12), "zip");
    EXPECT_STREQ(zarn_song_media_extension(13), "");
    EXPECT_STREQ(zarn_soundboard_extension(13), "webm");
    EXPECT_STREQ(zarn_soundboard_extension(UINT64_MAX), "") << "a negative index seen as unsigned";
    EXPECT_STREQ(zarn_startup_option_name(4), "--no-crash-dumps");
    EXPECT_EQ(zarn_default_text_field_font_size(0), 58);
    EXPECT_EQ(zarn_default_text_field_y(4), 440);
    EXPECT_EQ(zarn_default_text_field_x(5), 0);
    EXPECT_EQ(zarn_library_page_size_option(3), 1000);
    // An index past the four options gives 250 instead of reading beyond the table.
    EXPECT_EQ(zarn_library_page_size_option(7), 250);
    EXPECT_EQ(zarn_library_page_size_option_count(), 4);
    EXPECT_EQ(zarn_constant_zero(), 0);
    EXPECT_EQ(zarn_portable_settings_poll_interval_ms(), 2000);
    EXPECT_EQ(zarn_default_remote_queue_port(), 8080) << "needs no privilege on Linux";
    EXPECT_EQ(zarn_constant_ten(), 10);
    EXPECT_EQ(zarn_constant_thirteen(), 13);
    EXPECT_EQ(zarn_constant_fourteen(), 14);
    // 32 * 1024 * 1024 bytes, or 32 MiB.
    EXPECT_EQ(zarn_max_session_file_bytes(), 33554432);
    EXPECT_EQ(zarn_default_app_volume(), 0.85);
    EXPECT_STREQ(zarn_redacted_text(), "[redacted]");
}

TEST(SettingLimits, CsvQuoting) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // A field that a spreadsheet could take for a formula gets a leading apostrophe, even if
    // spaces come before the sign. A comma or a quote puts the field in quotes, with inner quotes
    // doubled. A line break becomes a space, so it needs no quoting.
    const std::vector<Case> cases = {
        {"=SUM(A1)", "'=SUM(A1)"}, {"  -3", "'  -3"},      {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""}, {"two\nlines", "two lines"}, {nullptr, ""},
        {"plain", "plain"},
    };
    for (const Case& c : cases) EXPECT_STREQ(zarn_csv_quote_field(c.text), c.expected) << (c.text ? c.text : "null");
    // An over-long field comes back empty, not cut short.
    std::string huge(32769, 'x');
    EXPECT_STREQ(zarn_csv_quote_field(huge.c_str()), "");
}

TEST(SettingLimits, SensitiveNames) {
    struct Case {
        const char* name;
        int expected;
    };
    // The name is made of the letter a alone and holds no sensitive word, so the answer 1 comes
    // from its length: a name too long to examine is treated as sensitive. Null and empty names
    // are not.
    const std::string huge(32769, 'a');
    const std::vector<Case> cases = {{"api_token", 1}, {"USERPASS", 1}, {"  cookie_jar ", 1}, {"PATH", 0},
                                     {"", 0},          {nullptr, 0},    {huge.c_str(), 1}};
    for (const Case& c : cases) EXPECT_EQ(zarn_is_sensitive_name(c.name), c.expected) << (c.name ? c.name : "null");
}

TEST(SettingLimits, BackgroundMusicCalculations) {
    EXPECT_EQ(zarn_crossfader_deck_b_share(-1), 0);
    EXPECT_EQ(zarn_crossfader_deck_b_share(0), 0.5);
    // Inputs beyond the ends are clamped, so 5 acts as 1 and gives the full share. NaN acts as the
    // centre, 0.5.
    EXPECT_EQ(zarn_crossfader_deck_b_share(5), 1);
    EXPECT_EQ(zarn_crossfader_deck_b_share(kNaN), 0.5);
    struct Case {
        const char* name;
        int first, second, third;
        double position, duration, seconds;
        int expected;
    };
    // Position and duration are in milliseconds, the transition in seconds. With 60000 and 4 s the
    // window opens at 56000, so 57000 is due and 55000 is not, and the end itself is outside. A
    // request of 20 s is cut to 12 s, which opens the window at 48000, between 47000 and 49000. A
    // 4 s transition on a 3000 ms track is not due.
    const std::vector<Case> cases = {
        {"inside the window", 1, 1, 1, 57000, 60000, 4, 1},
        {"before the window", 1, 1, 1, 55000, 60000, 4, 0},
        {"at the end", 1, 1, 1, 60000, 60000, 4, 0},
        {"one flag off", 1, 0, 1, 57000, 60000, 4, 0},
        {"20 s acts as 12 s", 1, 1, 1, 47000, 60000, 20, 0},
        {"20 s acts as 12 s, inside", 1, 1, 1, 49000, 60000, 20, 1},
        {"no transition time", 1, 1, 1, 59999, 60000, 0, 0},
        {"longer than the track", 1, 1, 1, 1000, 3000, 4, 0},
        {"NaN position", 1, 1, 1, kNaN, 60000, 4, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zarn_filler_transition_due(c.first, c.second, c.third, c.position, c.duration, c.seconds),
                  c.expected)
            << c.name;
}

}  // namespace
