// TAK streams: the metadata block chain checked (CRC-24 on protected
// blocks), where the audio ends, an ID3v1 tail, and the trailing APEv2 tag
// with the span it occupies.
#pragma once

#include <cstdint>

#include "ape/ape_tag.h"
#include "failure/outcome.h"
#include "lib/bytes.h"
#include "media/caller_stream.h"

namespace tagsmith::tak {

struct TakLayout {
    ape::ApeTagRecord tag;
    uint64_t ape_offset = 0;
    uint64_t ape_size = 0;
    uint64_t audio_end = 0;
    bool audio_end_known = false;
    bool id3v1_present = false;
};

// Exactly n bytes at offset; at most 16 MiB.
Outcome<Bytes> read_at(const media::CallerStream& stream, uint64_t offset, uint64_t n);

Outcome<TakLayout> read_layout(const media::CallerStream& stream);

// The tag rendered in place of [offset, offset + length).
Status write_tag(const media::CallerStream& stream, const ape::ApeTagRecord& tag, uint64_t offset, uint64_t length);

// RFC 4880 CRC-24.
uint32_t crc24(ByteSpan bytes);

}  // namespace tagsmith::tak
