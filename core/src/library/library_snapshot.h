// An independent copy of the whole song library as rows of ready-made
// texts: raw fields, display texts and CSV fields. It never changes and
// does not refer to the context, so it is read without any lock.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "records/song.h"

namespace zarn::core {

enum LibrarySnapshotText : size_t {
    kSnapshotPath,
    kSnapshotFileName,
    kSnapshotArtist,
    kSnapshotTitle,
    kSnapshotFormat,
    kSnapshotCdgPath,
    kSnapshotDisplayPath,
    kSnapshotDisplayCdgPath,
    kSnapshotCsvPath,
    kSnapshotCsvFileName,
    kSnapshotCsvArtist,
    kSnapshotCsvTitle,
    kSnapshotCsvFormat,
    kSnapshotCsvCdgPath,
    kSnapshotTextCount,
};

using LibrarySnapshotRow = std::array<std::string, kSnapshotTextCount>;

// Throws when a text cannot be formed; no partial snapshot is returned.
std::vector<LibrarySnapshotRow> buildLibrarySnapshot(std::span<const Song> songs);

}  // namespace zarn::core

struct zarn_library_snapshot {
    std::vector<zarn::core::LibrarySnapshotRow> rows;
};
