// An ID3v2 tag seen through the generic model, and the tag rewritten from
// the kinds an edit changed: untouched frames are copied byte for byte in
// their order, the changed kinds' frames follow.
#pragma once

#include "failure/outcome.h"
#include "lib/parsed_id3_tag.h"
#include "media/media_tag.h"

namespace tagsmith::media {

MediaTag generic_tag_of(const lib::ParsedId3Tag& tag);

// The complete new tag (header first). It keeps the old tag's length with
// padding where it fits, so the audio behind need not move.
Outcome<Bytes> rewrite_id3_tag(const lib::ParsedId3Tag& tag, const MediaTag& before, const MediaTag& after);

}  // namespace tagsmith::media
