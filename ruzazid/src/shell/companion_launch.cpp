/*
 * Maps a companion kind to its display name and file name, and starts that file from a given
 * folder, reporting the outcome as a result and a sentence.
 */
#include "shell/companion_launch.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace zarn::qtquick {

QString companionDisplayName(CompanionKind kind) {
  return kind == CompanionKind::Soundbench ? QStringLiteral("Zarn Soundbench") : QStringLiteral("Zarn Tideline");
}

QString companionExecutableName(CompanionKind kind) {
  return kind == CompanionKind::Soundbench ? QStringLiteral("zarn-soundbench") : QStringLiteral("zarn-tideline");
}

bool launchCompanion(CompanionKind kind, const QString& folder, QString* message) {
  const QString name = companionDisplayName(kind);
  const QFileInfo candidate(QDir(folder).filePath(companionExecutableName(kind)));
  QString text;
  bool launched = false;
  if (candidate.isFile() && candidate.isExecutable()) {
    // True means that the process was started, not that it went on to run well. It is detached, so
    // nothing here waits for it.
    launched = QProcess::startDetached(candidate.absoluteFilePath(), {}, candidate.absolutePath());
    text = launched ? QStringLiteral("Launched %1.").arg(name) : QStringLiteral("Could not launch %1.").arg(name);
  } else {
    text = QStringLiteral("%1 is not available. Install the full Zarn package with its companion apps.").arg(name);
  }
  // The message is optional; a null pointer leaves just the result.
  if (message != nullptr) *message = text;
  return launched;
}

}  // namespace zarn::qtquick
