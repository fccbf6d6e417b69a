// Which module owns a file: the signatures of the first 16 bytes, then
// TagLib's content probes, with our own ADTS test (TagLib 1.13 has none).
#pragma once

#include <optional>
#include <string>

#include "failure/outcome.h"
#include "media/caller_stream.h"

namespace tagsmith::media {

enum class Container {
    Asf,
    Dsdiff,
    Caf,
    Dsf,
    Tak,
    Mp4,
    Ape,
    Mpc,
    WavPack,
    Flac,
    Vorbis,
    Opus,
    Speex,
    Wav,
    Aiff,
    Aac,
    Mpeg,
};

// The container's name as documents report it ("Flac", "Mpeg", ...).
const char* container_name(Container container);
bool is_vorbis_tagged(Container container);
bool is_ape_tagged(Container container);

// The signature rows need no more than the first 16 bytes; nothing when none matches.
std::optional<Container> match_signature(ByteSpan first16);

// TagLib's probes and ours over the whole stream. The stream's failure
// text when the host fails; "Unsupported media file" when nothing reads it.
Outcome<Container> probe_container(const CallerStream& stream);

// An ADTS frame header at the start, and the next frame's sync behind it
// when the bytes reach that far.
bool looks_like_adts(ByteSpan bytes);

}  // namespace tagsmith::media
