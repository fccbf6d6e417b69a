/*
 * Works out two file paths as strings, without creating or checking anything on disk. A non-blank
 * ZARN_PORTABLE_SETTINGS_PATH outranks the standard folders for both, and a relative value is
 * resolved against the working directory.
 */
#include "startup/settings_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace zarn::qtquick {

namespace {

QString portableOverride() { return QString::fromLocal8Bit(qgetenv("ZARN_PORTABLE_SETTINGS_PATH")).trimmed(); }

// The order of the candidates is their priority. QStandardPaths returns an empty string for a
// location it cannot determine, and the next candidate then takes its place.
QString firstNonEmpty(std::initializer_list<QString> candidates) {
  for (const QString& candidate : candidates) {
    if (!candidate.isEmpty()) return candidate;
  }
  return {};
}

}  // namespace

QString portableSettingsPath() {
  const QString override = portableOverride();
  if (!override.isEmpty()) return QFileInfo(override).absoluteFilePath();
  const QString folder =
      firstNonEmpty({QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                     QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), QDir::tempPath()});
  return QDir(folder).filePath(QStringLiteral("Zarn/zarn.json"));
}

QString profileSecurityPath(const QString& folder) {
  const QString name = QStringLiteral("profile-security.zarn");
  const QString override = portableOverride();
  // An override of /data/show/zarn.json gives /data/show/profile-security.zarn, and `folder` is
  // not consulted.
  if (!override.isEmpty()) return QFileInfo(QFileInfo(override).absoluteFilePath()).dir().filePath(name);
  const QString base =
      firstNonEmpty({folder, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
                     QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation), QDir::homePath()});
  return QDir(base).filePath(name);
}

}  // namespace zarn::qtquick
