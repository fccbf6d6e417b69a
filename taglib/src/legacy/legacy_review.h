// The strict review of a leading tag that the ordinary reader refuses:
// ID3v2.2 layout, whole-tag or per-frame unsynchronisation, an extended
// header with padding size or CRC, the experimental flag, a footer, grouped
// frames and data length indicators. Every such structure is checked and,
// where it has a standard decoding, decoded into an ordinary tag at the
// target version, with notes of what normalisation removed or changed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "failure/outcome.h"
#include "lib/bytes.h"
#include "lib/parsed_id3_tag.h"

namespace tagsmith::legacy {

struct LegacyReview {
    lib::ParsedId3Tag tag;  // version 3 for an ID3v2.2 source; tagSize is the source container length
    std::vector<std::string> sourceFrameIds;
    std::vector<std::vector<std::string>> frameNormalization;  // notes per frame, in source order
    std::vector<std::string> normalizationNotes;               // tag-level notes, in the order they arose
    Bytes sourceBytes;                                         // the complete source container as received
    int sourceVersion = 0;
    uint8_t sourceFlags = 0;
};

// The buffer begins with the tag; bytes behind the container are ignored.
Outcome<LegacyReview> reviewTag(ByteSpan buffer);

}  // namespace tagsmith::legacy
