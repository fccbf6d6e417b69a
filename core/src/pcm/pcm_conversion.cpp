/*
 * Converts raw PCM samples of one, two or four bytes to floats between -1 and 1, and offers small
 * numeric and limit helpers through a C interface. The conversion checks width, counts, alignment
 * and both buffers before it writes, so an answer of 0 leaves the destination untouched. The C++
 * functions at the end wrap the C ones, turning the answer into a bool or recording a rejection
 * for a value that gets clamped.
 */
#include "pcm/pcm_conversion.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "boundary/boundary_rejection.h"
#include "boundary/view_check.h"
#include "zarn/pcm.h"

using namespace zarn::core;

namespace {

// At 2^62 samples the four-byte floats would need 2^64 bytes, which wraps to 0 in 64 bits; staying
// below keeps the byte count exact.
constexpr uint64_t kSampleCountLimit = uint64_t{1} << 62;
// 2^64 is exact as a double, while the largest uint64_t is not and would round up to it.
constexpr double kTwoTo64 = 18446744073709551616.0;

// Unsigned samples are centred on 128: 0 gives -1, 128 gives 0 and 255 gives 0.9921875.
inline float fromUnsigned8(const unsigned char* p) noexcept { return (static_cast<float>(p[0]) - 128.0f) / 128.0f; }

// Building the value from bytes, low byte first, works on any host byte order and at unaligned
// addresses. Bytes 00 80 form -32768 and give -1.
inline float fromSigned16(const unsigned char* p) noexcept {
    auto x = static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
    return static_cast<float>(x) / 32768.0f;
}

inline float fromSigned32(const unsigned char* p) noexcept {
    auto x = static_cast<int32_t>(uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) |
                                  (uint32_t{p[3]} << 24));
    // A float cannot hold all 31 bits, so the largest sample, 2147483647, rounds to exactly 1.
    return static_cast<float>(static_cast<double>(x) / 2147483648.0);
}

// Blocks of eight let the compiler vectorise; the tail goes one at a time.
template <float (*convert)(const unsigned char*), unsigned width>
void convertAll(const unsigned char* source, float* destination, uint64_t count) noexcept {
    uint64_t i = 0;
    // Since i never passes count, the subtraction cannot wrap. A count of 19 runs two blocks for
    // samples 0 to 15 and leaves 16 to 18 to the tail.
    for (; count - i >= 8; i += 8)
        for (unsigned k = 0; k < 8; ++k) destination[i + k] = convert(source + (i + k) * width);
    for (; i < count; ++i) destination[i] = convert(source + i * width);
}

}  // namespace

extern "C" int zarn_lib_pcm_convert_float(const void* source, uint64_t sourceBytes, uint32_t bytesPerSample,
                                          float* destination, uint64_t sampleCount) noexcept {
    if (bytesPerSample != 1 && bytesPerSample != 2 && bytesPerSample != 4) return 0;
    if (sampleCount >= kSampleCountLimit) return 0;
    // The quotient alone would accept a partial sample: 5 bytes of width 2 divide to 2, and only
    // the remainder of 1 shows the stray byte.
    if (sourceBytes / bytesPerSample != sampleCount || sourceBytes % bytesPerSample != 0) return 0;
    if (reinterpret_cast<uintptr_t>(destination) % alignof(float) != 0) return 0;
    const uint64_t destinationBytes = sampleCount * sizeof(float);
    if (!viewWellFormed(source, sourceBytes) || !viewWellFormed(destination, destinationBytes)) return 0;
    // Converting in place would destroy input, because one float written for a one-byte sample
    // covers four source bytes.
    if (viewsOverlap(source, sourceBytes, destination, destinationBytes)) return 0;
    const auto* bytes = static_cast<const unsigned char*>(source);
    switch (bytesPerSample) {
        case 1:
            convertAll<fromUnsigned8, 1>(bytes, destination, sampleCount);
            break;
        case 2:
            convertAll<fromSigned16, 2>(bytes, destination, sampleCount);
            break;
        default:
            convertAll<fromSigned32, 4>(bytes, destination, sampleCount);
            break;
    }
    return 1;
}

extern "C" uint64_t zarn_lib_round_unsigned(double value) noexcept {
    // Infinity gives 0 here, not the maximum; only finite values are clamped below.
    if (!std::isfinite(value) || !(value > 0.0)) return 0;
    double rounded = std::round(value);
    // This must come before the cast, as converting a double outside the target range is
    // undefined. Halves round away from zero, so 2.5 gives 3.
    if (rounded >= kTwoTo64) return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(rounded);
}

extern "C" double zarn_lib_bytes_per_second(uint64_t count, double milliseconds) noexcept {
    // The negated comparison also catches NaN, along with zero and negative times.
    if (!(milliseconds > 0.0)) return 0.0;
    return static_cast<double>(count) / (milliseconds / 1000.0);
}

extern "C" uint32_t zarn_lib_scan_limit_status(uint64_t value, uint64_t valueLimit, uint64_t count,
                                               uint64_t countLimit) noexcept {
    // The value is judged first, so 1 wins when both limits are hit. A value equal to its limit
    // passes, but a count equal to its limit already gives 3.
    if (value > valueLimit) return 1;
    return count < countLimit ? 0 : 3;
}

extern "C" bool zarn_lib_below_limit(uint64_t count, uint64_t limit) noexcept { return count < limit; }

// Several bits may be set, and the order of the tests decides which reason is answered: 0x120
// gives 6, not 5.
extern "C" int32_t zarn_lib_install_block_reason(int32_t conditions) noexcept {
    auto bits = static_cast<uint32_t>(conditions);
    if (bits & 0x001u) return 1;
    if (bits & 0x002u) return 2;
    if (bits & 0x004u) return 3;
    if (bits & 0x018u) return 4;
    if (bits & 0x100u) return 6;  // recording is examined before playback
    if (bits & 0x0E0u) return 5;
    return 0;
}

namespace zarn::core {

bool convertPcmToFloat(std::string_view source, uint32_t bytesPerSample, std::span<float> destination) {
    return zarn_lib_pcm_convert_float(source.data(), source.size(), bytesPerSample, destination.data(),
                                      destination.size()) == 1;
}

uint64_t roundUnsigned(double value) {
    // Only finite values that the call below clamps are recorded; NaN, infinity and negative
    // values become 0 without a record.
    if (std::isfinite(value) && value >= kTwoTo64)
        recordBoundaryRejection(BoundaryTarget::RoundedUnsigned, ZARN_REASON_OUT_OF_RANGE, 0, 0,
                                std::numeric_limits<uint64_t>::max(), 0);
    return zarn_lib_round_unsigned(value);
}

}  // namespace zarn::core
