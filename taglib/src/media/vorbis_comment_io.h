// Reading and writing the Vorbis comment block of FLAC (our own metadata
// block walk) and of Ogg Vorbis, Opus and Speex (the comment packet, paged
// by TagLib's Ogg writer).
#pragma once

#include "failure/outcome.h"
#include "media/caller_stream.h"
#include "media/container_probe.h"
#include "media/vorbis_comment_block.h"

namespace tagsmith::media {

inline constexpr const char* kInspectionBounds = "Embedded artwork exceeds 64 pictures/16 MiB inspection bounds";

// Rewinds, then reads the block; "Not a Vorbis-tagged container" for any
// other container. Pictures beyond the inspection bounds stop the read.
Outcome<VorbisCommentBlock> read_vorbis_comments(const CallerStream& stream, Container container);

// Rewrites the container's comment structure in its standard form: for
// FLAC one VORBIS_COMMENT block, the PICTURE blocks and padding that keeps
// the metadata length where it fits; for Ogg the comment packet.
Status write_vorbis_comments(const CallerStream& stream, Container container, const VorbisCommentBlock& block);

}  // namespace tagsmith::media
