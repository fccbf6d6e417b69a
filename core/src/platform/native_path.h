// Paths between the core's UTF-8 texts and the file system. Linux paths are
// bytes, so the conversion checks the UTF-8 and passes it through; names
// read from the file system are never rewritten (a backslash is a legal
// file-name byte here).
#pragma once

#include <filesystem>
#include <string_view>

namespace zarn::core {

// Throws std::system_error (illegal byte sequence) when the text is not UTF-8.
std::filesystem::path widePathFromUtf8(std::string_view text);

}  // namespace zarn::core
