// Content tests for files whose extension does not say what they are. Each
// reads at most a few kilobytes from the start of a regular file; a file
// that cannot be opened or read is not recognised.
#pragma once

#include <filesystem>

namespace zarn::core {

// An ID3v2 tag followed by an MPEG frame header, or a frame header within
// the first 1,028 bytes.
bool looksLikeMp3(const std::filesystem::path& path);
// An MP4 file-type box of a known brand at the start.
bool looksLikeMp4(const std::filesystem::path& path);
// A size that is a multiple of 24 whose first 300 packets are mostly CD+G
// commands, some of them drawing instructions.
bool looksLikeCdg(const std::filesystem::path& path);

}  // namespace zarn::core
