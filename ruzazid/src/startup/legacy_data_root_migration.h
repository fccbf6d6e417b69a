// Copying one legacy data folder into place under the current identity:
// staged beside the target, every file verified against its source by
// size, modification time and SHA-256, then published with one rename.
// A failure leaves the legacy folder as it was and no staging behind.
#pragma once

#include <QString>

namespace zarn::qtquick {

// Entries (files and folders) one legacy folder may hold.
inline constexpr int kLegacyDataEntryLimit = 10000;

// True without copying when the folders are equal, the legacy folder is
// missing or the target already holds an entry. Refuses links, special
// files, more than the entry limit and a ".lock" file another process holds.
bool migrateLegacyDataRoot(const QString& legacyFolder, const QString& newFolder, QString* error);

}  // namespace zarn::qtquick
