/*
 * Hands the folder to the desktop as a file URL and, if Qt reports failure, starts xdg-open
 * detached when it is installed.
 */
#include "platform/local_folder_opener.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace zarn::qtquick {

void openLocalFolder(const QString& folder) {
  const QUrl url = QUrl::fromLocalFile(folder);
  if (QDesktopServices::openUrl(url)) return;
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (!opener.isEmpty()) QProcess::startDetached(opener, {url.toString()});
}

}  // namespace zarn::qtquick
