// How caller text becomes a name or text of the event state: control bytes
// become spaces and the white space at both ends goes, and invalid UTF-8 is
// repaired so that nothing the core later writes out (JSON, CSV, display
// text) carries a broken sequence.
#pragma once

#include <string>
#include <string_view>

namespace zarn::core {

// Every byte below 0x20 and 0x7F becomes a space; C-locale white space is
// trimmed at both ends. Bytes of 0x80 and above are unchanged.
std::string cleanTextField(std::string text);

// Each stray byte or malformed sequence becomes one space.
std::string repairedUtf8(std::string text);

// cleanTextField, then repairedUtf8: the stored form of singer names and
// the texts of songs added through the core.
inline std::string eventText(std::string text) { return repairedUtf8(cleanTextField(std::move(text))); }

// Space, tab, CR and LF trimmed at both ends; nothing inside changes.
std::string_view trimLineWhitespace(std::string_view text) noexcept;

// A karaoke provider code: trimmed, then 1 to 3 ASCII letters or digits
// with a-z upper-cased; anything else gives the empty text.
std::string normalizeProviderCode(std::string_view text);

}  // namespace zarn::core
