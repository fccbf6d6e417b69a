// Paths between UTF-8 texts and the file system. Linux paths are bytes, so
// the conversion checks the UTF-8 and passes it through; names read from the
// file system are never rewritten (a backslash is a legal file-name byte
// here). Pure; any thread may call it.
#pragma once

#include <filesystem>
#include <string_view>

#include "zarn/platform/error.h"

namespace zarn::platform {

// The path of a UTF-8 text; refused (NotUtf8) when the text is not UTF-8.
Result<std::filesystem::path> nativePathFromUtf8(std::string_view text);

}  // namespace zarn::platform
