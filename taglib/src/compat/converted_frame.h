// Writing ID3v2 frames and whole tags in the form a target version reads:
// the frame size is syncsafe in version 4 and plain big-endian in version 3.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "failure/outcome.h"
#include "lib/bytes.h"

namespace tagsmith::compat {

// An output frame as it goes into the converted tag: its id and its complete stored bytes.
struct ConvertedFrame {
    std::string id;
    Bytes stored;
};

// The id, the body length, the two flag bytes (status byte first) and the body.
Bytes encodeFrame(std::string_view id, ByteSpan body, uint16_t flags, int version);

// "ID3", version, revision 0, flags 0, the synchsafe body length, the body;
// no extended header, padding or footer. "Converted ID3 tag exceeds 16 MiB"
// for a body above 16,777,216 bytes.
Outcome<Bytes> buildTag(int version, ByteSpan body);

}  // namespace tagsmith::compat
