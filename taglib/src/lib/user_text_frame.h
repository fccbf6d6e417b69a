// The decoded body of a user text (TXXX) frame: its description and its
// values joined with U+0000.
#pragma once

#include <string>

#include "failure/outcome.h"
#include "lib/parsed_id3_tag.h"

namespace tagsmith::lib {

struct UserTextFrame {
    std::string description;
    std::string values;
};

// "Empty user text", "Missing text terminator" after the description, or
// the text decoder's failure. Flags and identifier are not looked at.
Outcome<UserTextFrame> decodeTextValues(const Id3FrameRecord& frame);

}  // namespace tagsmith::lib
