// Crash-safe replacement of one small file: the bytes go to a temporary
// file beside the target, reach the disk, and are renamed over the target
// in one step, so a reader sees the old file or the new one, never half.
#pragma once

#include <filesystem>
#include <string_view>

namespace zarn::core {

// False when any step fails; the temporary file is then removed and the
// target left as it was. The temporary is never opened through a link and
// never a FIFO or device.
bool replaceFileAtomically(const std::filesystem::path& target, const std::filesystem::path& temporary,
                           std::string_view bytes) noexcept;

}  // namespace zarn::core
