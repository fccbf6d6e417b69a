// The version and digest texts of update manifests and transaction
// records. Both allow one trailing LF, as a file written by a shell does.
#pragma once

#include <string_view>

namespace zarn::core {

// A classic "1.x.y" text or a dated "YYYY.M.x.y" text, every part decimal
// digits; strict texts also refuse a part with a leading zero.
bool isVersionText(std::string_view text, bool strict) noexcept;

// Exactly 64 digits 0-9 and a-f.
bool isSha256Text(std::string_view text) noexcept;

}  // namespace zarn::core
