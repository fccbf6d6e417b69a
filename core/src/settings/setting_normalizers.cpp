/*
 * Brings each setting value into its permitted range or spelling. Numeric rules pass their limits,
 * and a fallback for reals, to the zarn_lib arithmetic. Word rules trim the text, compare it with
 * the accepted words and otherwise give a default; several share isWordListMember, which turns a
 * refused check into a recorded rejection and an exception. The functions keep no state between
 * calls, so the order of calls does not matter.
 */
#include "settings/setting_normalizers.h"

#include <cmath>

#include "boundary/boundary_rejection.h"
#include "settings/boundary_admission_error.h"
#include "settings/setting_text.h"
#include "zarn/settings.h"

namespace zarn::core {
namespace {

// A UTF-8 character takes at most four bytes, so 80 characters fit in 320 bytes and the byte limit
// alone does not shorten a name within the character limit.
constexpr uint64_t kPlaylistNameBytes = 320;
constexpr uint64_t kPlaylistNameCharacters = 80;
constexpr double kFillerLeadMaxSeconds = 12.0;

}  // namespace

bool isWordListMember(std::string_view text, const std::vector<std::string_view>& words) {
    for (std::string_view word : words) {
        // Each word is passed as a list of one, so the search ends at the first match and later
        // words are not looked at. An empty list gives false.
        ZarnByteView view{word.data(), word.size()};
        uint32_t flag = 0;
        AdmissionResult result = zarn_lib_word_list_member(text.data(), text.size(), &view, 1, &flag);
        if (result.reason != ZARN_REASON_ACCEPTED) {
            recordBoundaryRejection(BoundaryTarget::WordListMember, result.reason, result.offset, text.size(),
                                    result.expected, result.actual);
            throwBoundaryAdmissionFailed();
        }
        // The flag has just two meanings, so a larger number is recorded as a rejection and
        // thrown, not read as a match.
        if (flag > 1) {
            recordBoundaryRejection(BoundaryTarget::WordListMember, ZARN_REASON_SIZE_LIMIT, 0, text.size(), 1, flag);
            throwBoundaryAdmissionFailed();
        }
        if (flag == 1) return true;
    }
    return false;
}

std::string normalizeSettingWord(std::string text, const std::vector<std::string_view>& words,
                                 std::string_view fallback) {
    text = lowercaseSettingText(trimSettingText(std::move(text)));
    // A match is byte-exact, so the lowered text already is the canonical spelling: " Bottom "
    // comes back as "bottom".
    if (isWordListMember(text, words)) return text;
    return std::string(fallback);
}

int32_t clampApplicationFontSize(int32_t value) { return zarn_lib_int_clamp(value, 11, 26); }
int32_t clampMarqueeSpeed(int32_t value) { return zarn_lib_int_clamp(value, 1, 120); }
int32_t clampProgressBarThickness(int32_t value) { return zarn_lib_int_clamp(value, 1, 12); }
int32_t clampMarqueeSingerCount(int32_t value) { return zarn_lib_int_clamp(value, 1, 20); }
int32_t clampFadeSeconds(int32_t value) { return zarn_lib_int_clamp(value, 0, 30); }
int32_t clampJogSeconds(int32_t value) { return zarn_lib_int_clamp(value, 1, 60); }
int32_t clampKeySemitones(int32_t value) { return zarn_lib_int_clamp(value, -6, 6); }
int32_t clampPort(int32_t value) { return zarn_lib_int_clamp(value, 1, 65535); }
int32_t clampStatisticsSnapshotLimit(int32_t value) { return zarn_lib_int_clamp(value, 25, 10000); }
int32_t clampScheduledAdDurationSeconds(int32_t value) { return zarn_lib_int_clamp(value, 5, 600); }
int32_t clampScheduledAdIntervalSeconds(int32_t value) { return zarn_lib_int_clamp(value, 10, 3600); }

// The last argument answers for NaN and the infinities. Where it is fixed it lies inside the
// range; volume and audience font size take it from the caller and return it unclamped.
double clampTextShadowStrength(double value) { return zarn_lib_real_clamp(value, 0.0, 1.0, 0.72); }
double clampFillerFadeSeconds(double value) { return zarn_lib_real_clamp(value, 0.0, 12.0, 4.0); }
double clampFillerCrossfader(double value) { return zarn_lib_real_clamp(value, -1.0, 1.0, 0.0); }
double clampLyricDisplayScale(double value) { return zarn_lib_real_clamp(value, 0.75, 1.5, 1.0); }
double clampPlaybackTempo(double value) { return zarn_lib_real_clamp(value, 0.5, 1.5, 1.0); }
double clampVolume(double value, double fallback) { return zarn_lib_real_clamp(value, 0.0, 1.0, fallback); }
double clampAudienceTextFontSize(double value, double fallback) {
    return zarn_lib_real_clamp(value, 12.0, 220.0, fallback);
}
// The third argument is not read in this mode. The limits of -12 to 12 dB sit in
// zarn_lib_equalizer_gain.
double clampEqualizerGainDb(double value) { return convertEqualizerGain(ZARN_EQUALIZER_GAIN_DB, value, 0.0); }

std::string normalizeMarqueeDirection(std::string text) {
    text = trimSettingText(std::move(text));
    if (text == "rightToLeft" || text == "leftToRight") return text;
    text = lowercaseSettingText(std::move(text));
    // The short words name the side moved to: "left" and "rtl" both give "rightToLeft". Unknown
    // text gives that too, so only the next line can yield the other direction once the exact
    // check has failed.
    if (text == "left" || text == "rtl" || text == "righttoleft") return "rightToLeft";
    if (text == "right" || text == "ltr" || text == "lefttoright") return "leftToRight";
    return "rightToLeft";
}

std::string normalizeProgressBarPosition(std::string text) {
    return normalizeSettingWord(std::move(text), {"top", "bottom"}, "top");
}

std::string normalizeCrossfaderCurve(std::string text) {
    text = trimSettingText(std::move(text));
    // Tested before lower-casing, which would lose the capital P. Other casings of the word reach
    // the same result through the fallback.
    if (text == "equalPower") return text;
    // "equalPower" is not lower case, so only "linear" can match here.
    return normalizeSettingWord(std::move(text), {"equalPower", "linear"}, "equalPower");
}

std::string normalizeFillerMode(std::string text) {
    text = lowercaseSettingText(trimSettingText(std::move(text)));
    // This longer spelling is not in the list below, so without this line it would turn into
    // "off".
    if (text == "between singers") return "between";
    if (isWordListMember(text, {"off", "manual", "between", "continuous", "after"})) return text;
    return "off";
}

std::string cleanFillerPlaylistName(std::string text) {
    text = cleanSettingTextToBytes(std::move(text), kPlaylistNameBytes);
    // The byte limit is applied first and the character limit second, at an offset counted in
    // characters so that the cut does not split one.
    text.resize(utf8CharOffset(text, kPlaylistNameCharacters));
    // Checked last, because cleaning can leave nothing of a text that was not empty.
    if (text.empty()) return "Default";
    return text;
}

double crossfaderMixFraction(double position) {
    // Clamping first sends a non-finite position to 0.0 and so to 0.5; passed directly, NaN would
    // give 0.0, one end of the range. A position of 0.5 gives 0.75.
    return zarn_lib_unit_position(clampFillerCrossfader(position), -1.0, 1.0);
}

bool fillerTransitionDue(bool first, bool second, bool third, double positionMs, double durationMs,
                         double leadSeconds) {
    // One bit per condition. The window test needs all three, a value of 7, so a single false
    // condition means not due.
    uint32_t conditions = (first ? 1u : 0u) | (second ? 2u : 0u) | (third ? 4u : 0u);
    return zarn_lib_time_window_test(conditions, positionMs, durationMs, leadSeconds, 0.0, kFillerLeadMaxSeconds);
}

double convertEqualizerGain(uint32_t mode, double a, double b) { return zarn_lib_equalizer_gain(mode, a, b); }

}  // namespace zarn::core
