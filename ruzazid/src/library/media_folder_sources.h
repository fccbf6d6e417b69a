// Media folder texts as the operator's sources hold them: normalised
// lexically (plain paths or local file URLs, nothing looked up on disk) and
// always compared exactly, letter case included. Pure functions.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

class QSettings;

namespace zarn::qtquick {

// Trimmed; a local file URL becomes its path.
QString localPathFromFolderText(const QString& text);
// The cleaned path of the text, or empty.
QString normalizeMediaFolderPath(const QString& text);
// Each text normalised, empties dropped, the first of equal results kept.
QStringList normalizeMediaFolderPaths(const QStringList& texts);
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
