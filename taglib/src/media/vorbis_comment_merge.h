// Bringing a native Vorbis comment block into step with an edited generic
// tag, and the custom-comment edits. Every comment the edit did not touch
// keeps its name, spelling and place.
#pragma once

#include "failure/outcome.h"
#include "media/media_tag.h"
#include "media/vorbis_comment_block.h"
#include "structured/value.h"

namespace tagsmith::media {

// Fails only when picture information of a new picture cannot be found.
Status merge_vorbis_comments(VorbisCommentBlock& block, const MediaTag& before, const MediaTag& after);

// The __custom object applied to the block's comments.
Status validate_custom_edits(VorbisCommentBlock& block, const structured::Value& custom);

// The comment block's size estimate against its 16 MiB bound.
Status check_vorbis_size(const VorbisCommentBlock& block);

}  // namespace tagsmith::media
