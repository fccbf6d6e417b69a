// UTF-16 texts that cross into the core from peers and the interface: view
// checks, Unicode white space, and the cleaning that makes a text safe to
// show on one line (control units out, white space trimmed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "text/unicode_white_space.h"
#include "zarn/text_view.h"

namespace zarn::core {

// A UTF-16 view: a count below 2^62, a pointer that is null only for an
// empty view, 2-byte aligned, and a byte range that does not wrap.
inline bool utf16ViewWellFormed(const char16_t* data, uint64_t count) noexcept {
    if (count >= (uint64_t{1} << 62)) return false;
    if (count == 0) return true;
    if (data == nullptr) return false;
    auto start = reinterpret_cast<uintptr_t>(data);
    if (start % alignof(char16_t) != 0) return false;
    return count * sizeof(char16_t) <= std::numeric_limits<uintptr_t>::max() - start;
}

inline std::u16string_view textOf(const Utf16View& v) noexcept {
    return std::u16string_view(v.data, static_cast<size_t>(v.count));
}

inline Utf16View viewOver(std::u16string_view s) noexcept { return Utf16View{s.data(), s.size()}; }

// Copies a view that a library entry handed back; one longer than a core
// string may hold, or null with a count, throws std::runtime_error with
// `invalidMessage`.
std::u16string copyReturnedText(const Utf16View& v, const char* invalidMessage);

// Every high surrogate followed by a low one and no low surrogate alone; a
// text cut inside a pair is therefore not well-formed.
bool isWellFormedUtf16(std::u16string_view text) noexcept;

// Unicode White_Space trimmed from both ends (every such character is one
// UTF-16 unit).
std::u16string_view trimUnicodeWhiteSpace(std::u16string_view text) noexcept;

inline bool isBlankUtf16(std::u16string_view text) noexcept { return trimUnicodeWhiteSpace(text).empty(); }

// Cleans `text` into `out`, which has room for text.size() units, and
// returns the count written: when the text is well-formed UTF-16 the units
// 0x00-0x08, 0x0B, 0x0C, 0x0E-0x1F and 0x7F are dropped (TAB, LF and CR
// stay; damaged text is left as it is), then Unicode white space is trimmed
// from both ends. Callers cut the text to its limit first.
size_t cleanUtf16Line(std::u16string_view text, char16_t* out) noexcept;

}  // namespace zarn::core
