// The paths stored in the track table, resolved the one way both the
// builder and the loader use, so that the two agree.
#pragma once

#include <string>
#include <string_view>

#include "store/index_result.h"

namespace zarn::indexer {

// An absolute stored path stays, a relative one is joined to `base`; then
// "." and ".." are resolved lexically, without touching the file system.
// Empty stays empty. Refuses a path that is not UTF-8 or not a valid field.
IndexResult<std::string> resolve_index_path(std::string_view base, std::string_view text);

// The file name of a path without its folder and its last extension (a
// leading dot starts no extension); empty when the path ends in no name.
std::string_view file_stem(std::string_view path) noexcept;
// The text after the file name's last dot, or empty.
std::string_view file_extension(std::string_view path) noexcept;

}  // namespace zarn::indexer
