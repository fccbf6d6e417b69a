#include "media/media_file.h"

#include "media/id3v2_binding.h"
#include "media/vorbis_comment_io.h"

namespace tagsmith::media {

Outcome<MediaFile> read_media_file(const CallerStream& stream, Container container) {
    MediaFile file;
    file.container = container;
    if (is_vorbis_tagged(container)) {
        auto block = read_vorbis_comments(stream, container);
        if (!block) return block.failure();
        file.primaryType = TagType::VorbisComments;
        file.primary = generic_tag_of(*block);
        file.block = std::move(*block);
        return file;
    }
    auto placement = read_id3_placement(stream, container);
    if (!placement) return placement.failure();
    if (placement->tag.tagSize > 0) file.primary = generic_tag_of(placement->tag);
    file.other = std::move(placement->riffInfo);
    placement->riffInfo.reset();
    file.id3 = std::move(*placement);
    return file;
}

}  // namespace tagsmith::media
