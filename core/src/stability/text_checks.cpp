// Checks made before texts are kept, and the small range checks of the ZIP
// inspection and the core's sizing.
#include <cstring>
#include <limits>

#include "boundary/view_check.h"
#include "text/utf8.h"
#include "zarn/parameters.h"

using namespace zarn::core;

namespace {
constexpr uint64_t kUntimedLyricsLimit = 65536;
constexpr uint64_t kZipEndRecordSize = 22;
constexpr uint64_t kZipArchiveLimit = 512ULL * 1024 * 1024;
constexpr uint64_t kEightMiB = 8ULL * 1024 * 1024;
}  // namespace

// Answers 0 for acceptable text and 1 for a refusal, the reverse of the bool check below. Empty
// text is refused here.
extern "C" int zarn_lib_untimed_lyrics_check(const char* text, uint64_t length) noexcept {
    if (text == nullptr || length == 0 || length > kUntimedLyricsLimit) return 1;
    if (!viewWellFormed(text, length)) return 1;
    // A zero byte is valid UTF-8, so the check below would not catch it.
    if (std::memchr(text, 0, length) != nullptr) return 1;
    return isValidUtf8(text, length) ? 0 : 1;
}

extern "C" bool zarn_lib_utf8_check(const char* text, uint64_t length) noexcept {
    // Zero length is accepted before the pointer is looked at.
    if (length == 0) return true;
    if (!viewWellFormed(text, length)) return false;
    return isValidUtf8(text, length);
}

extern "C" bool zarn_lib_zip_size_out_of_range(uint64_t n) noexcept {
    // Both limits are themselves in range: 22 and 536870912 give false.
    return n < kZipEndRecordSize || n > kZipArchiveLimit;
}

// The order test comes first because b - a would wrap to a huge number for a = 20, b = 10. A gap
// of exactly 12 gives false.
extern "C" bool zarn_lib_span_below_12(uint64_t a, uint64_t b) noexcept { return b < a || b - a < 12; }

extern "C" bool zarn_lib_span_below(uint64_t a, uint64_t b, uint64_t c) noexcept { return b < a || b - a < c; }

extern "C" bool zarn_lib_above_8mib(uint64_t n) noexcept { return n > kEightMiB; }

extern "C" uint64_t zarn_lib_add_saturating(uint64_t a, uint64_t b) noexcept {
    // Compared before adding, since max - b cannot wrap while a + b can.
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}
