/*
 * Builds a path from a text once its bytes pass the UTF-8 check.
 */
#include "zarn/platform/native_path.h"

#include "zarn/platform/utf8.h"

namespace zarn::platform {

Result<std::filesystem::path> nativePathFromUtf8(std::string_view text) {
    if (!isValidUtf8(text)) return Error::refused(Refusal::NotUtf8);
    return std::filesystem::path(text);
}

}  // namespace zarn::platform
