// The parts of one MP3 file that a review reads: the leading tag as its
// header announces it, or the 128-byte ID3v1 tail. The file is opened
// read-only and never read whole, whatever its size.
#pragma once

#include <filesystem>

#include "failure/outcome.h"
#include "lib/bytes.h"
#include "zarn/platform/regular_file.h"

namespace zarn::tagsmith_tool {

class Mp3File {
public:
    // The total tag length (header included) that up to 10 first bytes announce, 0 for none.
    using HeaderRule = tagsmith::Outcome<uint64_t> (*)(tagsmith::ByteSpan);

    // Fails with the system's description of the error.
    static tagsmith::Outcome<Mp3File> open(const std::filesystem::path& path);

    // The first bytes extended to the length `rule` gives them; fewer when
    // the file ends early (the tag reader then names the truncation).
    tagsmith::Outcome<tagsmith::Bytes> leadingTag(HeaderRule rule);

    // The last 128 bytes, or the whole file when it is shorter.
    tagsmith::Outcome<tagsmith::Bytes> tail();

private:
    explicit Mp3File(platform::RegularFile file) : file_(std::move(file)) {}
    tagsmith::Outcome<tagsmith::Bytes> readFrom(uint64_t offset, uint64_t count);

    platform::RegularFile file_;
};

}  // namespace zarn::tagsmith_tool
