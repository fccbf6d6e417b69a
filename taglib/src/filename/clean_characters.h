// File names built from tag text: characters no file system takes.
#pragma once

#include <string>
#include <string_view>

namespace tagsmith::filename {

// Control characters (U+0000-U+001F, U+007F-U+009F) and " * / : < > ? \ |
// become "_"; the result has as many characters as the text.
std::string clean_characters(std::string_view text);

}  // namespace tagsmith::filename
