// Text inside ID3v2 frames: decoding by the frame's encoding byte
// (0 Latin-1, 1 UTF-16 with byte-order mark, 2 UTF-16 big-endian, 3 UTF-8)
// and encoding the body of a text frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "failure/outcome.h"
#include "lib/bytes.h"

namespace tagsmith::lib {

// The text as UTF-8 without its trailing U+0000 characters; inner ones stay.
Outcome<std::string> decodeTextPayload(ByteSpan bytes, uint8_t encoding);

// decodeTextPayload, then White_Space trimmed at both ends. Empty bytes are
// the empty text in every encoding.
Outcome<std::string> decodeTrimmedText(ByteSpan bytes, uint8_t encoding);

// decodeTextPayload where UTF-16 text without a byte-order mark of its own
// takes the one the context bytes begin with; empty bytes are the empty text.
Outcome<std::string> decodeId3Text(ByteSpan bytes, uint8_t encoding, ByteSpan context);

// Encoded text cut at its first terminator: two zero bytes at an even offset
// for encodings 1 and 2 (an odd last byte is never scanned), one zero byte
// otherwise. Both parts view the input. "Missing text terminator" without one.
struct TerminatedText {
    ByteSpan text;
    ByteSpan rest;
};
Outcome<TerminatedText> splitAtTerminator(ByteSpan bytes, uint8_t encoding);

// The values of a user text (TXXX) frame, cut at terminators and decoded
// with decodeId3Text. A UTF-16 value without a byte-order mark borrows the
// description's. A final terminator adds no empty value; no bytes at all are
// one empty value. "Too many text values" past 65537 terminated values.
Outcome<std::vector<std::string>> decodeId3TextList(ByteSpan values, uint8_t encoding, ByteSpan description);

// Byte 3 and UTF-8 for version 4; byte 1, FF FE and UTF-16LE otherwise. No terminator.
Bytes encodeTextFrame(std::string_view text, int version);

// UTF-16 code units of an even number of bytes as UTF-8; nothing when a
// surrogate is unpaired.
std::optional<std::string> decodeUtf16Units(ByteSpan bytes, bool bigEndian);

// UTF-16 code units of a UTF-8 text, little-endian, surrogate pairs above U+FFFF.
void appendUtf16le(Bytes& out, std::string_view text);

}  // namespace tagsmith::lib
