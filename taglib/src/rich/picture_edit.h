// New pictures of an edit document ("__artwork" entries) and whether the
// document's picture list differs from the inspected one.
#pragma once

#include <cstdint>
#include <string>

#include "failure/outcome.h"
#include "lib/bytes.h"
#include "structured/value.h"

namespace tagsmith::rich {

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
Outcome<PictureRecord> parsePictureEdit(const structured::Value& entry);

// The document's "__artwork" against the snapshot's "artwork" (absent is null).
bool artworkEditChanges(const structured::Value& snapshot, const structured::Value& edits);

}  // namespace tagsmith::rich
