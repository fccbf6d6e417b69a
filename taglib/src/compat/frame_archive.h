// The private archive of an original frame: a PRIV frame that other players
// ignore, holding the frame's stored bytes and the version of the tag it
// came from, so that a conversion back to that version can put it back
// byte for byte.
#pragma once

#include <optional>

#include "compat/converted_frame.h"
#include "lib/parsed_id3_tag.h"

namespace tagsmith::compat {

// Owner "org.zarn.soundbench.id3.original", its zero byte and "ZSB1".
inline constexpr std::string_view kArchivePrefix{"org.zarn.soundbench.id3.original\0ZSB1", 37};

// The PRIV frame, written for the target version with flags 0. An archive is
// written again as it is, never nested.
ConvertedFrame archiveFrame(const lib::Id3FrameRecord& frame, int sourceVersion, int targetVersion);

// The archived frame when this PRIV is an unflagged archive made in a tag of
// the target version whose bytes read as exactly one frame.
std::optional<lib::Id3FrameRecord> restoreArchivedFrame(const lib::Id3FrameRecord& frame, int targetVersion);

}  // namespace tagsmith::compat
