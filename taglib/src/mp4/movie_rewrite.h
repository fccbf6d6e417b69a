// The new bytes of the top-level box that holds the ilst (or of moov, where
// the file has none yet): the ilst replaced, free space used or added,
// enclosing box sizes and the chunk offsets behind a moved span updated.
// Fragmented files whose fragments would move are refused: their offsets
// are spread through the file.
#pragma once

#include <cstdint>
#include <vector>

#include "failure/outcome.h"
#include "lib/bytes.h"
#include "media/caller_stream.h"
#include "mp4/box_walk.h"

namespace tagsmith::ilst {

inline constexpr uint64_t kPreferredPadding = 1024;

struct MovieRewrite {
    uint64_t start = 0;
    uint64_t oldLength = 0;
    Bytes bytes;
    // Every stco/co64 entry of the new box, in order.
    std::vector<uint64_t> chunkOffsets;
};

Outcome<MovieRewrite> plan_movie_rewrite(const media::CallerStream& stream, const Mp4WalkFlags& walk,
                                         const Bytes& ilst);

// The stco and co64 entries of a moov box in memory, in order.
Outcome<std::vector<uint64_t>> chunk_offsets(ByteSpan movie);

}  // namespace tagsmith::ilst
