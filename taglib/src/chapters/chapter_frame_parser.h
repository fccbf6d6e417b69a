// One CHAP or CTOC frame read into a chapter record, and the sub-frames
// embedded in it. A frame that does not read gives the error text that the
// callers keep as the reason of a protected record.
#pragma once

#include <cstddef>
#include <string>

#include "failure/outcome.h"
#include "lib/bytes.h"
#include "lib/parsed_id3_tag.h"
#include "structured/value.h"

namespace tagsmith::chapters {

inline constexpr uint32_t kNoOffset = 0xFFFFFFFF;
inline constexpr size_t kMaxTitleBytes = 65536;

struct ChapterSubframes {
    std::string title;
    bool titlePresent = false;
    // Every sub-frame but the title, whole and in stored order, then any zero padding.
    Bytes extra;
};

// The readable record: sourceIndex, readOnly false, elementId, kind, the
// times and offsets (CHAP) or flags and children (CTOC), title,
// titlePresent, extraFrames (Base64).
Outcome<structured::Value> parse_frames(const lib::Id3FrameRecord& frame, size_t position, int version);

Outcome<ChapterSubframes> parse_subframes(ByteSpan bytes, int version);

// A title of at most 65536 UTF-8 bytes without NUL, else "Chapter title exceeds text bounds".
Status checkTitle(std::string_view title);

}  // namespace tagsmith::chapters
