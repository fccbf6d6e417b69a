// Messages that more than one lyric parser reports. Every message is static
// text: the entry hands it out as a view valid for the life of the program.
#pragma once

namespace zarn::core::lyrics {

inline constexpr const char* kInputTooLarge = "Lyric input exceeds byte limit";
inline constexpr const char* kNotUtf8 = "Lyrics require decoded UTF-8 without NUL";
inline constexpr const char* kLineTooLong = "Lyric line exceeds limit";
inline constexpr const char* kInvalidNumber = "Invalid lyric number";
inline constexpr const char* kInvalidKind = "Invalid lyric parser kind";
inline constexpr const char* kAbiRange = "Invalid lyric ABI range";
inline constexpr const char* kInternalFault = "Lyric parser failed internally";

}  // namespace zarn::core::lyrics
