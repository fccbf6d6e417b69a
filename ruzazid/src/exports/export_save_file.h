// Writing an exported file: the destination is resolved and checked again
// on the worker, just before the write (the folder may have changed since
// the operator chose it), then replaced in one step through a temporary
// beside it, so a failed export leaves whatever was there before.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace zarn::qtquick {

// What a job needs to check its destination: copies made on the GUI thread.
struct ExportDestination {
  QString path;
  QStringList mediaFolders;
  // Every song's media and CDG path.
  QStringList reservedPaths;
};

struct ExportWriteResult {
  bool ok = false;
  QString error;
};

ExportWriteResult saveExportFile(const ExportDestination& destination, const QByteArray& bytes);

}  // namespace zarn::qtquick
