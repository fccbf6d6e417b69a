// The rows, counts and checks of the operator's media folder sources, over
// the normalised form of library/media_folder_paths.h; folders are always
// compared exactly, letter case included. Pure functions.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

#include "library/media_folder_paths.h"

class QSettings;

namespace zarn::qtquick {

// Trimmed; a local file URL becomes its path (no cleaning).
QString localPathFromFolderText(const QString& text);
int countNormalizedMediaFolders(const QStringList& texts);

// One row per source: "index", "path", "name", "active", "primary".
QVariantList buildMediaFolderSourceRows(const QStringList& sources, const QStringList& active,
                                        const QString& mediaFolder);
// What the interface shows about the primary folder; empty when available.
QString mediaFolderAttentionTextFor(const QString& folder, bool available);
// The folders the watcher should hold after a location check.
QStringList watchedMediaFolderPaths(const QString& folder, const QStringList& active, bool available);

// The folders an event restore may find its media in, in order: the
// event's folder, the current one, then the three keys of each store.
QStringList collectRestoreMediaFolderCandidates(const QString& eventFolder, const QString& currentFolder,
                                                const QSettings* first, const QSettings* second,
                                                const QSettings* third);

}  // namespace zarn::qtquick
