// UTF-8 facts the index store reports: where a text stops being UTF-8, and
// a text made presentable by replacing what is not.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zarn::indexer {

// The offset of the first byte that starts no valid UTF-8 sequence, or the
// text's length when it is valid.
size_t firstInvalidUtf8(std::string_view text) noexcept;
// The text with each byte that starts no valid sequence replaced by U+FFFD.
std::string lossyUtf8(std::string_view text);

}  // namespace zarn::indexer
