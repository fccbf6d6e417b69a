// Where an export may write: the file path made from what the operator
// typed or picked, and the rule that keeps an export from overwriting a
// song or CDG file of the library. Reads path information only.
#pragma once

#include <QString>
#include <QStringList>

namespace zarn::qtquick {

// Trimmed; a local file address becomes its path; "." and the default
// extension appended when the name has no suffix; absolute and cleaned.
// Empty for empty input.
QString exportFilePath(const QString& pathOrUrl, const QString& defaultExtension);

// False for an empty path, and when the path, absolute and cleaned, equals
// (ignoring letter case) a non-empty entry absolute and cleaned. A
// destination that exists is also compared after resolving its links, so a
// link naming a song is refused too.
bool isExportFolderAllowed(const QString& path, const QStringList& reservedPaths);

enum class ExportDestinationVerdict { Allowed, MediaLibrary, NotRegularFile };

struct ResolvedExportDestination {
  ExportDestinationVerdict verdict = ExportDestinationVerdict::Allowed;
  // Where the bytes would land: links followed, folders canonical. Empty
  // when the folder does not exist (the write will fail).
  QString path;
};

// The file an export to `path` would really replace. A save file replaces
// what a link names, so the links are followed first: refused when the
// named or the resolved file is a song (isExportFolderAllowed), when a link
// leads into a media folder (a new name typed inside one stays allowed),
// and when something other than a regular file is there.
ResolvedExportDestination resolveExportDestination(const QString& path, const QStringList& mediaFolders,
                                                   const QStringList& reservedPaths);

// The status line of a refusal; empty for Allowed.
QString exportDestinationRefusalText(ExportDestinationVerdict verdict);

}  // namespace zarn::qtquick
