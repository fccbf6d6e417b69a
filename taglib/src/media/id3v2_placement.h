// Where the ID3v2 tag of an MPEG, AAC, WAV or AIFF file lives, and how a
// new one goes back: at the head of MPEG and AAC streams, in an "id3 " or
// "ID3 " chunk of RIFF and AIFF files (our own chunk walk; sizes are
// little-endian in RIFF, big-endian in AIFF). WAV files also give their
// RIFF INFO list, and AIFF files their text chunks, for files without an
// ID3v2 tag.
#pragma once

#include <optional>

#include "failure/outcome.h"
#include "lib/parsed_id3_tag.h"
#include "media/caller_stream.h"
#include "media/container_probe.h"
#include "media/media_tag.h"

namespace tagsmith::media {

struct Id3Placement {
    Container container = Container::Mpeg;
    // Leading tag: its bytes at 0. Chunk: the chunk header's offset and
    // its stored length with the pad byte; nothing when there is no chunk.
    std::optional<uint64_t> chunkOffset;
    uint64_t chunkStored = 0;
    uint64_t formEnd = 0;  // behind the RIFF or FORM chunk, as far as the file reaches
    uint64_t formSize = 0;
    lib::ParsedId3Tag tag;  // tagSize 0 when there is none
    std::optional<MediaTag> riffInfo;  // RIFF INFO or AIFF text chunks
};

Outcome<Id3Placement> read_id3_placement(const CallerStream& stream, Container container);

// Puts the new tag where the old one was (or where a new one belongs) and
// fixes the RIFF or FORM size.
Status write_id3_tag(const CallerStream& stream, const Id3Placement& placement, ByteSpan tag);

}  // namespace tagsmith::media
