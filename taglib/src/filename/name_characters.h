// The characters and stems that a file name on the workstation's disks
// cannot hold: controls, the nine characters Windows refuses, and the
// reserved device names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tagsmith::filename {

// U+0000 to U+001F and U+007F to U+009F.
bool isControlCharacter(uint32_t codePoint);
// Any control character in valid UTF-8 text.
bool hasControlCharacter(std::string_view text);
// A control character or one of " * / : < > ? \ |.
bool isReplacedCharacter(uint32_t codePoint);
// Each control or refused character replaced by "_"; as many characters as the text.
std::string clean_characters(std::string_view text);
// The name's part before its first full stop, less trailing white space, is
// CON, PRN, AUX, NUL, COM1-9 or LPT1-9 in any ASCII case.
bool hasReservedDeviceStem(std::string_view name);

}  // namespace tagsmith::filename
