// The last stage of an MP4 edit: write the staged item list only when it
// changed and the source holds nothing we cannot reproduce, then prove by
// reading back that the file holds exactly the staged items and chunk
// offsets.
#pragma once

#include "failure/outcome.h"
#include "media/caller_stream.h"
#include "mp4/box_walk.h"
#include "mp4/mp4_item.h"
#include "structured/value.h"

namespace tagsmith::ilst {

inline constexpr const char* kReadbackMismatch = "MP4 native atom readback mismatch; staged stream must not be published";

Outcome<structured::Value> commit(const media::CallerStream& stream, const Mp4WalkFlags& walk, const Mp4Items& staged,
                                  const Mp4Items& original);

}  // namespace tagsmith::ilst
