// Small arithmetic the core uses for safe sizing.
#include <algorithm>
#include <cstdint>

#include "zarn/record_admission.h"

namespace {
constexpr uint64_t kSaturated = UINT64_MAX;
}

// Computes a + b * c. Dividing first finds an overflow without causing one: b = 2^63 with c = 2
// exceeds the quotient and saturates.
extern "C" uint64_t zarn_lib_mul_add_saturating(uint64_t a, uint64_t b, uint64_t c) noexcept {
    if (c != 0 && b > kSaturated / c) return kSaturated;
    const uint64_t product = b * c;
    return a > kSaturated - product ? kSaturated : a + product;
}

// Both bounds are exclusive: exactly 134217728, or a single item, is not large.
extern "C" bool zarn_lib_is_large_multi(uint64_t a, uint64_t b) noexcept { return b > 134217728 && a > 1; }

// Zero becomes one, so the result lies between 1 and 512.
extern "C" uint64_t zarn_lib_clamp_workers(uint64_t n) noexcept { return n == 0 ? 1 : std::min<uint64_t>(n, 512); }

extern "C" bool zarn_lib_both_within_64k(uint64_t a, uint64_t b) noexcept { return a <= 65536 && b <= 65536; }

// The order of tests decides the verdict: read-only wins over whatever the other arguments say,
// and the timestamp format matters only for kind 1.
extern "C" uint32_t zarn_lib_embedded_lyric_verdict(uint32_t kind, uint32_t readOnly, uint32_t timestampFormat,
                                                    uint32_t contentType) noexcept {
    if (readOnly != 0) return 4;
    if (kind == 2) return 8;
    if (kind != 1) return 1;
    if (timestampFormat == 1) return 5;
    if (timestampFormat == 2) return contentType == 1 ? 1 : 7;
    return 6;
}

extern "C" uint64_t zarn_lib_max(uint64_t a, uint64_t b) noexcept { return std::max(a, b); }

// Stays at the maximum instead of wrapping to zero.
extern "C" uint64_t zarn_lib_increment_saturating(uint64_t a) noexcept { return a == kSaturated ? a : a + 1; }
