// Content tests for files whose extension does not say what they are. Each
// reads at most a few kilobytes from the start of a regular file; a file
// that cannot be opened or read is not recognised.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace zarn::core {

// An ID3v2 tag followed by an MPEG frame header, or a frame header within
// the first 1,028 bytes.
bool looksLikeMp3(const std::filesystem::path& path);
// An MP4 file-type box of a known brand at the start.
bool looksLikeMp4(const std::filesystem::path& path);
// A size that is a multiple of 24 whose first 300 packets are mostly CD+G
// commands, some of them drawing instructions.
bool looksLikeCdg(const std::filesystem::path& path);

// The same tests over leading bytes already read, so one read serves both.
inline constexpr uint64_t kMediaLeadingBytes = 4096;
std::string readLeadingBytes(const std::filesystem::path& path, uint64_t limit = kMediaLeadingBytes);
bool looksLikeMp3Bytes(std::string_view leading);
bool looksLikeMp4Bytes(std::string_view leading);

}  // namespace zarn::core
