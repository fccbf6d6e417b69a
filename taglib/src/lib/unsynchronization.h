// Undoing ID3 unsynchronisation: the 00 that a writer put behind each FF
// that could look like an MPEG sync is dropped again.
#pragma once

#include "failure/outcome.h"
#include "lib/bytes.h"

namespace tagsmith::lib {

// "Ambiguous unsynchronization escape" for FF 00 before 01..DF, and
// "Unescaped synchronization in flagged ID3 data" for FF before E0..FF.
Outcome<Bytes> removeUnsynchronization(ByteSpan bytes);

}  // namespace tagsmith::lib
