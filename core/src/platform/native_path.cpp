/*
 * Turns text into a path unchanged, but throws before building one if the bytes are not valid
 * UTF-8.
 */
#include "platform/native_path.h"

#include <system_error>

#include "text/utf8.h"

namespace zarn::core {

std::filesystem::path widePathFromUtf8(std::string_view text) {
    if (!isValidUtf8(text))
        throw std::system_error(std::make_error_code(std::errc::illegal_byte_sequence), "Path is not valid UTF-8");
    return std::filesystem::path(text);
}

}  // namespace zarn::core
