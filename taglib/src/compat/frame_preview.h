// The preview text of a frame in a conversion report: its decoded texts, or
// its body length where there is no text to show. Cut to 65,536 characters
// so a report stays bounded whatever the frame holds.
#pragma once

#include <string>

#include "lib/parsed_id3_tag.h"

namespace tagsmith::compat {

inline constexpr size_t kPreviewCharacters = 65536;

struct FramePreview {
    std::string text;
    bool limited = false;  // the text was longer and has been cut
};

FramePreview previewFrame(const lib::Id3FrameRecord& frame);

}  // namespace tagsmith::compat
