// The arithmetic and word-list entries behind the settings normalisers.
#include <cmath>
#include <cstring>
#include <limits>

#include "boundary/view_check.h"
#include "zarn/settings.h"

using namespace zarn::core;

namespace {

// With views of 16 bytes, 2^59 of them make 2^63 bytes, so the size product below this limit still
// fits in 64 bits.
constexpr uint64_t kWordCountLimit = uint64_t{1} << 59;

// NaN fails both comparisons and passes through, so callers rule it out first. If the limits were
// crossed, max would win.
double limited(double value, double min, double max) noexcept {
    if (value < min) value = min;
    if (value > max) value = max;
    return value;
}

// A rate at which 0.45 x rate is exactly 20 Hz, so filter bounds never cross.
constexpr double kLowestUsableRate = 20.0 / 0.45;

double usableSampleRate(double rate) noexcept {
    // Unusable rates become 44100. The lowest accepted one is about 44.4 Hz.
    return std::isfinite(rate) && rate >= kLowestUsableRate ? rate : 44100.0;
}

double filterFrequency(double frequency, double rate, double factor) noexcept {
    double upper = usableSampleRate(rate) * factor;
    if (!std::isfinite(frequency)) frequency = 20.0;
    // At 44100 Hz and factor 0.45 the upper limit is 19845, so a frequency of 30000 comes back as
    // 19845.
    return limited(frequency, 20.0, upper);
}

}  // namespace

extern "C" int32_t zarn_lib_int_clamp(int32_t value, int32_t min, int32_t max) noexcept {
    if (value < min) value = min;
    if (value > max) value = max;
    return value;
}

extern "C" double zarn_lib_real_clamp(double value, double min, double max, double fallback) noexcept {
    return std::isfinite(value) ? limited(value, min, max) : fallback;
}

extern "C" int32_t zarn_lib_round_clamp(double value, int32_t fallback, int32_t min, int32_t max) noexcept {
    if (!std::isfinite(value)) return fallback;
    // Limited while still a double, because converting an out-of-range double to int32_t is
    // undefined behaviour.
    double rounded = limited(std::round(value), min, max);
    rounded = limited(rounded, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    return static_cast<int32_t>(rounded);
}

extern "C" double zarn_lib_unit_position(double value, double low, double high) noexcept {
    double position = (value - low) / (high - low);
    // Equal bounds with the value on them give 0/0, which ends here as 0. Otherwise equal bounds
    // give an infinity, limited to 0 or 1.
    if (std::isnan(position)) return 0.0;
    return limited(position, 0.0, 1.0);
}

extern "C" bool zarn_lib_time_window_test(uint32_t conditions, double position, double duration, double lead,
                                          double leadMin, double leadMax) noexcept {
    if ((conditions & 0x7u) != 0x7u) return false;
    if (!std::isfinite(position) || !std::isfinite(duration) || !std::isfinite(lead)) return false;
    double window = limited(lead, leadMin, leadMax) * 1000.0;
    // For a track of 180000 ms and a lead of 4 s the window is 4000 ms: due from 176000 up to, but
    // not including, 180000. A zero lead, or a track no longer than the window, is never due.
    return 0.0 < window && window < duration && position < duration && position >= duration - window;
}

extern "C" double zarn_lib_equalizer_gain(uint32_t mode, double a, double b) noexcept {
    switch (mode) {
        case ZARN_EQUALIZER_GAIN_DB:
            return std::isfinite(a) ? limited(a, -12.0, 12.0) : 0.0;
        case ZARN_EQUALIZER_GAIN_TO_SLIDER:
            // Maps -12 to 12 dB onto 0 to 1, so 6 dB gives 0.75; the next case turns 0.75 back
            // into 6 dB.
            return std::isfinite(a) ? (limited(a, -12.0, 12.0) + 12.0) / 24.0 : 0.5;
        case ZARN_EQUALIZER_SLIDER_TO_GAIN:
            return std::isfinite(a) ? limited(limited(a, 0.0, 1.0) * 24.0 - 12.0, -12.0, 12.0) : 0.0;
        case ZARN_EQUALIZER_SAMPLE_RATE:
            return usableSampleRate(a);
        case ZARN_EQUALIZER_FILTER_FREQUENCY:
            return filterFrequency(a, b, 0.45);
        case ZARN_EQUALIZER_SHELF_FREQUENCY:
            return filterFrequency(a, b, 0.46);
        default:
            return 0.0;
    }
}

extern "C" AdmissionResult zarn_lib_word_list_member(const char* text, uint64_t length, const ZarnByteView* words,
                                                     uint64_t count, uint32_t* isMember) noexcept {
    // The count is tested first, before it is multiplied in the last condition, where a huge count
    // could wrap to a small size.
    if (count >= kWordCountLimit || !slotWellFormed(isMember) || (words == nullptr && count != 0) ||
        !viewWellFormed(words, count * sizeof(ZarnByteView)))
        return refused(ZARN_REASON_INVALID_VIEW, 0, 0, count);
    if (!viewWellFormed(text, length)) return refused(ZARN_REASON_INVALID_VIEW, 0, 0, length);
    uint32_t found = 0;
    // The loop goes on after a match, so a malformed later word still refuses the call. The result
    // slot is written only once every view has passed.
    for (uint64_t i = 0; i < count; ++i) {
        const ZarnByteView& word = words[i];
        if (!viewWellFormed(word.data, word.length)) return refused(ZARN_REASON_INVALID_VIEW, i, 0, word.length);
        // Empty texts match by length alone, which keeps memcmp away from pointers that may be
        // null.
        if (found == 0 && word.length == length && (length == 0 || std::memcmp(word.data, text, length) == 0))
            found = 1;
    }
    *isMember = found;
    return admitted();
}
