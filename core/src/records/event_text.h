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

// Invalid UTF-8 repaired (each stray byte or malformed sequence becomes one
// space), then cleanTextField: the stored form of singer names, titles and
// artists.
std::string eventText(std::string text);

// Space, tab, CR and LF trimmed at both ends; nothing inside changes.
std::string_view trimLineWhitespace(std::string_view text) noexcept;

}  // namespace zarn::core
