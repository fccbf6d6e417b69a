// The fixed 92-byte head of a DSF file ("DSD ", "fmt " and the "data"
// chunk header) and the ID3v2 tag its metadata pointer reaches. Whatever
// a rewrite could not keep byte for byte is a warning that makes the
// metadata read only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "failure/outcome.h"
#include "lib/bytes.h"
#include "media/caller_stream.h"

namespace tagsmith::dsf {

inline constexpr uint64_t kHeadLength = 92;
inline constexpr uint64_t kTotalSizeOffset = 12;  // then the metadata pointer at 20

struct DsfLayout {
    Bytes metadata;  // from the metadata pointer to the end; empty when the pointer is 0
    std::vector<std::string> warnings;
    uint64_t file_length = 0;
    uint64_t metadata_offset = 0;  // the pointer, or the data end where a new tag goes
    uint64_t tag_size = 0;         // the tag at the start of metadata; 0 without one
    bool read_only = false;
};

Outcome<DsfLayout> read_chunks(const media::CallerStream& stream);

Outcome<Bytes> read_at(const media::CallerStream& stream, uint64_t position, uint64_t count);

}  // namespace tagsmith::dsf
