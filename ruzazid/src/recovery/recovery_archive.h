// Copies the saved event into a dated, verified archive folder before it is
// replaced or removed, and keeps the archives folder within its limits.
#pragma once

#include <QString>

#include "recovery/event_recovery_paths.h"

namespace zarn::recovery {

inline constexpr int kRecoveryArchiveLimit = 50;
inline constexpr qint64 kRecoveryArchiveByteLimit = 268435456;

// "recovery-<ms>-<uuid>" holding the main file, the backup when there is
// one and "manifest.json"; true only once it is whole under its name.
bool archiveRecoveryFiles(const EventRecoveryPaths& paths, int maxArchives, qint64 maxBytes, QString& archiveName);

}  // namespace zarn::recovery
