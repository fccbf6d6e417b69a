// A file opened for reading, lent to the tag library as its host stream.
// Write, set-length and flush are refused: the probe only reads.
#pragma once

#include <cstdint>

#include "zarn/platform/regular_file.h"

namespace zarn::core {

struct MediaFileStream {
    platform::RegularFile file;
    uint64_t position = 0;      // where the tag library reads next
    uint64_t filePosition = 0;  // where the descriptor stands
};

// A tagsmith_stream_fn over a MediaFileStream: 0 read, 2 seek (origin in
// `length`), 3 length; -1 for any failure, any other operation and any
// position that would be negative.
int64_t mediaFileStream(void* stream, uint32_t operation, int64_t offset, uint8_t* buffer,
                        uint64_t length) noexcept;

}  // namespace zarn::core
