// A native Vorbis comment block as it stands in the file: the vendor text,
// the comments in file order with their names exactly as written, and the
// pictures with their picture information. Our own codec: TagLib's
// XiphComment upper-cases and sorts the names.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "failure/outcome.h"
#include "lib/bytes.h"
#include "media/media_tag.h"

namespace tagsmith::media {

struct VorbisPicture {
    Picture picture;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    uint32_t colours = 0;
};

struct VorbisComment {
    std::string name;
    std::string value;
};

struct VorbisCommentBlock {
    std::string vendor;
    std::vector<VorbisComment> comments;
    std::vector<VorbisPicture> pictures;
    Bytes trailer;  // bytes behind the comments (Opus keeps extra data there)
};

// The comment data (vendor, count, comments; little-endian lengths).
// METADATA_BLOCK_PICTURE comments become pictures when pictureComments is set.
Outcome<VorbisCommentBlock> parse_comment_data(ByteSpan data, bool pictureComments);
Bytes render_comment_data(const VorbisCommentBlock& block, bool pictureComments);

// The FLAC PICTURE block body (big-endian fields).
Outcome<VorbisPicture> parse_picture_block(ByteSpan body);
Bytes render_picture_block(const VorbisPicture& picture);

// Picture information computed from the image, as a new picture needs it.
Outcome<VorbisPicture> with_picture_information(const Picture& picture);

MediaTag generic_tag_of(const VorbisCommentBlock& block);

}  // namespace tagsmith::media
