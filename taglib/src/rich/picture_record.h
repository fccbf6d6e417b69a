// Pictures of an edit document: a new picture entry of "__artwork", the
// check that picture bytes are a PNG or JPEG the editors can preview (its
// dimensions from the PNG header or the first JPEG frame header), and
// whether the document's picture list differs from the inspected one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "failure/outcome.h"
#include "lib/bytes.h"
#include "structured/value.h"

namespace tagsmith::rich {

inline constexpr size_t kMaxPictureBytes = 8388608;
inline constexpr size_t kMaxPictureDescriptionBytes = 4096;
inline constexpr size_t kMaxPictureDataText = 12582912;

struct PictureRecord {
    std::string mime;
    uint8_t type = 0;  // ID3v2 picture type, 0-20
    std::string description;
    Bytes data;
};

// A complete new picture entry: "mime", "type", "description" and "data"
// (canonical Base64), checked in that order; the first failure is the result.
Outcome<PictureRecord> parse_picture_edit(const structured::Value& entry);

// The dimensions of a PNG (its header) or JPEG (its first frame header), and
// its bits per pixel (0 when the header does not say); nothing for any
// other MIME text or unreadable bytes.
struct PictureSize {
    uint64_t width = 0;
    uint64_t height = 0;
    uint32_t depth = 0;
};
std::optional<PictureSize> picture_size(ByteSpan data, const std::string& mime);

// "image/png" or "image/jpeg" (exactly), 1-4096 pixels a side and at most
// 16,000,000 pixels. Any other MIME text is false.
bool picture_within_bounds(ByteSpan data, const std::string& mime);

// The document's "__artwork" against the snapshot's "artwork" (absent is null).
bool artwork_edit_changes(const structured::Value& snapshot, const structured::Value& edits);

}  // namespace tagsmith::rich
