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

}  // namespace zarn::qtquick
