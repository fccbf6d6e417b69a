// The chapter records of a tag's CHAP and CTOC frames, in frame order. A
// frame that does not read gives a read-only fallback record instead of
// ending the listing.
#pragma once

#include <cstddef>
#include <vector>

#include "lib/parsed_id3_tag.h"
#include "structured/value.h"

namespace tagsmith::chapters {

// At most limit records; frames after the limit are not parsed. The
// fallback record is {"sourceIndex", "kind" ("chapter"/"toc"), "readOnly":
// true, "reason": the parse failure}.
std::vector<structured::Value> collect_chapter_frame_records(const lib::ParsedId3Tag& tag, size_t limit);

bool isChapterFrame(const lib::Id3FrameRecord& frame);

}  // namespace tagsmith::chapters
