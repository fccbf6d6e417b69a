// A media file of the generic path as read through the stream: its
// container, the tag of its primary tag type when it has one, another tag
// to report when it has not (RIFF INFO of WAV files, AIFF text chunks, the ID3v1 tail of
// MPEG and AAC streams), and what the writers need to put tags back.
#pragma once

#include <optional>

#include "failure/outcome.h"
#include "media/caller_stream.h"
#include "media/container_probe.h"
#include "media/media_tag.h"
#include "media/id3v2_placement.h"
#include "media/vorbis_comment_block.h"

namespace tagsmith::media {

struct MediaFile {
    Container container = Container::Mpeg;
    TagType primaryType = TagType::Id3v2;
    std::optional<MediaTag> primary;
    std::optional<MediaTag> other;
    std::optional<VorbisCommentBlock> block;  // Vorbis-tagged containers
    std::optional<Id3Placement> id3;          // the others

    // The primary tag, else the other one, else none.
    const MediaTag* reported() const { return primary ? &*primary : other ? &*other : nullptr; }
};

Outcome<MediaFile> read_media_file(const CallerStream& stream, Container container);

}  // namespace tagsmith::media
