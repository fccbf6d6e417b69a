// Our ilst codec: the items of an ilst box and the box for an item list.
// Items of one identity are delivered merged, values in file order.
#pragma once

#include "failure/outcome.h"
#include "lib/bytes.h"
#include "media/caller_stream.h"
#include "mp4/box_walk.h"
#include "mp4/mp4_item.h"

namespace tagsmith::ilst {

// The items of the content of an ilst box (header excluded).
Outcome<Mp4Items> decode_items(ByteSpan content);

// A whole ilst box, header included; values written with a zero locale.
Bytes encode_ilst(const Mp4Items& items);

// The file's items (empty without an ilst), bounds checked.
Outcome<Mp4Items> load_items(const media::CallerStream& stream);
// The same from a walk already made.
Outcome<Mp4Items> load_items(const media::CallerStream& stream, const Mp4WalkFlags& walk);

}  // namespace tagsmith::ilst
