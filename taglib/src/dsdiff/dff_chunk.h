// DSDIFF chunks: a 4-byte id, a 64-bit big-endian body size, the body and
// a zero pad byte after an odd size. Headers are checked against their
// parent's extent before anything behind them is trusted.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "failure/outcome.h"
#include "lib/bytes.h"
#include "media/caller_stream.h"

namespace tagsmith::dff {

struct DffChunk {
    uint64_t start = 0;  // the 12-byte header
    uint64_t size = 0;   // body length, pad byte excluded
    std::array<uint8_t, 4> id{};

    bool is(std::string_view name) const { return name.size() == 4 && std::equal(id.begin(), id.end(), name.begin()); }
    uint64_t body() const { return start + 12; }
    uint64_t occupied() const { return 12 + size + (size & 1); }
};

using DffWarnings = std::vector<std::string>;

inline constexpr uint64_t kMaxBody = 16777216;
inline constexpr size_t kMaxChunksPerList = 65536;

// A repeating condition: at most 128 texts, each once.
void push_warning(DffWarnings& warnings, std::string text);

Outcome<Bytes> read_exact_at(const media::CallerStream& stream, uint64_t offset, uint64_t length);
Outcome<DffChunk> read_chunk_header(const media::CallerStream& stream, uint64_t position, uint64_t end, DffWarnings& warnings);
Outcome<std::vector<DffChunk>> read_chunk_list(const media::CallerStream& stream, uint64_t first, uint64_t end,
                                               DffWarnings& warnings);
Outcome<DffChunk> find_one_chunk(const std::vector<DffChunk>& list, std::string_view id);
Outcome<Bytes> read_chunk_body(const media::CallerStream& stream, const DffChunk& chunk);

// The id as text, bytes that are not UTF-8 replaced.
std::string id_text(const DffChunk& chunk);

Bytes encode_chunk(std::string_view id, ByteSpan body);

}  // namespace tagsmith::dff
