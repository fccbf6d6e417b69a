// The MP4 box walk: every box header checked against its parent, the one
// ilst found and its item children checked for data our codec cannot
// reproduce byte for byte.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "failure/outcome.h"
#include "lib/bytes.h"
#include "media/caller_stream.h"

namespace tagsmith::ilst {

struct Mp4BoxHeader {
    uint64_t content_start = 0;
    std::array<uint8_t, 4> box_type{};
    uint64_t box_end = 0;

    bool is(const char (&type)[5]) const;
};

struct Mp4WalkFlags {
    bool ilst_found = false;
    bool unmodeled_data = false;
    // Where the ilst box lies, header included, once found.
    uint64_t ilst_start = 0;
    uint64_t ilst_end = 0;
};

inline constexpr uint64_t kMaxIlstBytes = 16777216;
inline constexpr uint64_t kMaxBoxHeaders = 65536;

// Big-endian fields of box headers and payloads.
void append_be(Bytes& out, uint64_t value, size_t width);
uint64_t read_be(const uint8_t* bytes, size_t width);

// The header of the box at start from its first 8 (or 16, with a
// largesize) bytes, inside the parent range [start, end). Shared by the
// stream walk and the in-memory movie box rewrite.
Outcome<Mp4BoxHeader> decode_box_header(ByteSpan head, uint64_t start, uint64_t end);

Outcome<Mp4BoxHeader> read_box_header(const media::CallerStream& stream, uint64_t start, uint64_t end,
                                      uint64_t& headers);
Status read_ilst(const media::CallerStream& stream, uint64_t start, uint64_t end, int depth, uint64_t& headers,
                 Mp4WalkFlags& flags);

// A whole-file walk with a fresh counter and flags.
Outcome<Mp4WalkFlags> walk_file(const media::CallerStream& stream);

}  // namespace tagsmith::ilst
