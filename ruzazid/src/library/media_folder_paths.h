// The one form in which media folder paths are kept: trimmed, a local file
// URL turned into its path, cleaned ("." and ".." segments, doubled and
// trailing separators). Backslashes are name bytes here and stay. Pure.
#pragma once

#include <QString>
#include <QStringList>

namespace zarn::qtquick {

QString normalizeMediaFolderPath(const QString& path);
// Each entry normalised; empty entries and later duplicates (compared
// exactly) dropped.
QStringList normalizeMediaFolderPaths(const QStringList& paths);

}  // namespace zarn::qtquick
