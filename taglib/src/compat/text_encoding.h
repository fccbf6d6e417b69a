// Writing text in an ID3 text encoding for the version conversion, and the
// small reads and checks it makes over frames and value lists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compat/frame_draft.h"
#include "failure/outcome.h"
#include "lib/parsed_id3_tag.h"
#include "structured/value.h"

namespace tagsmith::compat {

// Encodings 0 (Latin-1), 1 (FF FE and UTF-16LE) and 3 (UTF-8); no terminator.
// Refuses "Text is not representable in Latin-1" or "Invalid encoding".
Outcome<Bytes> encodeText(uint8_t encoding, std::string_view text);
// encodeText and the terminator: 00 00 after UTF-16, 00 otherwise.
Outcome<Bytes> encodeTextTerminated(uint8_t encoding, std::string_view text);
// The target encoding byte, then encodeText: a one-value text frame body.
Outcome<Bytes> encodeTextBody(uint8_t targetEncoding, std::string_view text);

// The decoded text of the only unflagged frame with this id; nothing when
// there is none or more than one.
std::optional<Outcome<std::string>> singleFrameText(const std::vector<lib::Id3FrameRecord>& frames, std::string_view id);

std::vector<FrameDraft> tdrcFrameList(Bytes body);

// Every text exactly four ASCII digits (true for an empty list).
bool allFourDigitYears(const std::vector<std::string>& texts);

struct SlashValue {
    std::string text;
    size_t offset;
};
// The first text holding "/", with the offset of its first "/".
std::optional<SlashValue> firstSlashValue(const std::vector<std::string>& texts);

// The texts with the separator between them: U+0000 between the values of
// a v2.4 frame, "/" in a v2.3 credit, a line feed in a report preview.
std::string joinTexts(const std::vector<std::string>& texts, char separator);

// True when some present index, in decimal, names a member of resolutions.
bool anyIndexHasResolution(const std::vector<std::optional<size_t>>& indices, const structured::Value& resolutions);

}  // namespace tagsmith::compat
