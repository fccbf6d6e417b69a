// Content tests for files whose extension does not say what they are. Each
// reads at most a few kilobytes from the start of a regular file; a file
// that cannot be opened or read is not recognised.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "zarn/platform/directory_listing.h"
#include "zarn/platform/file_stamp.h"

namespace zarn::core {

// An ID3v2 tag followed by an MPEG frame header, or a frame header within
// the first 1,028 bytes.
bool looksLikeMp3(const std::filesystem::path& path);
// An MP4 file-type box of a known brand at the start.
bool looksLikeMp4(const std::filesystem::path& path);
// A size that is a multiple of 24 whose first 300 packets are mostly CD+G
// commands, some of them drawing instructions.
bool looksLikeCdg(const std::filesystem::path& path);

// The same tests over leading bytes already read, so one read serves all
// three: up to 7,200 bytes (300 CDG packets), of which the MP3 and MP4 tests
// look at the first 4,096.
struct LeadingBytes {
    std::string bytes;  // empty when the file could not be opened or read
    uint64_t size = 0;  // the whole file's size
    bool opened = false;
    platform::FileStamp stamp;  // of the file as opened
    // Whether `bytes` is the file's whole content as of `stamp`.
    bool whole() const noexcept { return opened && bytes.size() == size; }
};
LeadingBytes readLeadingBytes(const std::filesystem::path& path);
// Of a path a directory listing has just given as a regular file: the
// listing stands in for the look before the open (a final link is refused).
LeadingBytes readListedLeadingBytes(const std::filesystem::path& path);
// The same for the entry `name` of a folder kept open after its listing.
LeadingBytes readListedLeadingBytesAt(const platform::OpenDirectory& folder, const std::string& name);
bool looksLikeMp3Bytes(const LeadingBytes& leading);
bool looksLikeMp4Bytes(const LeadingBytes& leading);
bool looksLikeCdgBytes(const LeadingBytes& leading);

}  // namespace zarn::core
