// Chapter byte offsets after a rewrite of metadata in front of the audio:
// the audio moved, and so must every CHAP start and end offset
// (0xFFFFFFFF means "no offset"). Both refuse chapter frames they cannot
// read safely, so that no offset is left stale silently.
#pragma once

#include <cstdint>
#include <vector>

#include "failure/outcome.h"
#include "lib/bytes.h"
#include "lib/parsed_id3_tag.h"

namespace tagsmith::chapters {

// A leading tag: every offset moves by the change of the tag's total size.
// On a refusal newTag may be partly changed and must be discarded.
Status relocate_offsets(const lib::ParsedId3Tag& original, Bytes& newTag);

// A sound data chunk of the original DSDIFF file: where its identifier
// begins and the size of its data.
struct SoundExtent {
    uint64_t position = 0;
    uint64_t size = 0;
};

// A span of the original file that the DSDIFF writer replaced.
struct ReplacedSpan {
    uint64_t position = 0;
    uint64_t oldLength = 0;
    uint64_t newLength = 0;
};

// The ID3 chunk of a DSDIFF file: every offset must lie in a sound payload
// and moves by the size changes of the spans replaced in front of it.
Status relocate_dff_offsets(Bytes& newTag, const std::vector<SoundExtent>& sound, const std::vector<ReplacedSpan>& replaced);

}  // namespace tagsmith::chapters
