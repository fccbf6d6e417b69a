/*
 * Collects what the legacy identity points at, returns to the current identity and then fills the
 * current locations. QSettings and QStandardPaths follow QCoreApplication's process-wide names, so
 * the point at which the names are switched decides which store a call touches. Folders are copied
 * first, settings are merged next and the completion flag comes last, so a failure before that
 * point lets the next start try again.
 */
#include "startup/settings_identity_migration.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>
#include <array>
#include <optional>

#include "startup/legacy_data_root_migration.h"
#include "zarn/platform/exclusive_lock.h"

namespace zarn::qtquick {

namespace {

const QString kCompletionKey = QStringLiteral("migration/tessalyIdentityV2");
constexpr std::array<QStandardPaths::StandardLocation, 3> kDataLocations = {
    QStandardPaths::AppDataLocation, QStandardPaths::AppLocalDataLocation, QStandardPaths::AppConfigLocation};

void useCurrentIdentity() {
  QCoreApplication::setOrganizationName(QLatin1String(kCurrentOrganizationName));
  QCoreApplication::setOrganizationDomain(QLatin1String(kCurrentOrganizationDomain));
}

bool migrationDone() { return QSettings().value(kCompletionKey, false).toBool(); }

bool fail(QString* error, const QString& text) {
  if (error) *error = text;
  return false;
}

}  // namespace

bool migrateSettingsIdentity(const QString& legacyDomain, bool skip, QString* error) {
  useCurrentIdentity();
  if (skip || migrationDone()) return true;

  QCoreApplication::setOrganizationName(QLatin1String(kLegacyOrganizationName));
  QCoreApplication::setOrganizationDomain(legacyDomain);
  QMap<QString, QVariant> legacyValues;
  std::array<QString, kDataLocations.size()> legacyFolders;
  bool legacyReadable = true;
  {
    // Opened and read while the legacy names are in force; the block closes this store before the
    // names change back.
    QSettings legacy;
    for (const QString& key : legacy.allKeys()) legacyValues.insert(key, legacy.value(key));
    legacyReadable = legacy.status() == QSettings::NoError;
    for (size_t index = 0; index < kDataLocations.size(); ++index) {
      legacyFolders[index] = QStandardPaths::writableLocation(kDataLocations[index]);
    }
  }
  // Restored ahead of the status check, so the failure return also leaves the current identity in
  // force.
  useCurrentIdentity();
  if (!legacyReadable) return fail(error, QStringLiteral("Cannot read legacy settings."));
  if (migrationDone()) return true;

  const QString settingsFolder = QFileInfo(QSettings().fileName()).absolutePath();
  if (!QDir().mkpath(settingsFolder)) return fail(error, QStringLiteral("Cannot create settings directory."));
  const QString lockName = QCoreApplication::applicationName() + QStringLiteral(".tessaly-migration.lock");
  auto lock =
      platform::ExclusiveLock::tryAcquire(QFile::encodeName(QDir(settingsFolder).filePath(lockName)).toStdString());
  if (!lock) return fail(error, QStringLiteral("Another identity migration is active."));

  // A retry passes over targets that already hold an entry. The same rule covers Linux, where
  // AppDataLocation and AppLocalDataLocation are one path.
  for (size_t index = 0; index < kDataLocations.size(); ++index) {
    if (!migrateLegacyDataRoot(legacyFolders[index], QStandardPaths::writableLocation(kDataLocations[index]), error)) {
      return false;
    }
  }

  QSettings current;
  for (auto entry = legacyValues.cbegin(); entry != legacyValues.cend(); ++entry) {
    // The current store wins: if it has "theme" as dark and the legacy store has light, dark
    // stays.
    if (!current.contains(entry.key())) current.setValue(entry.key(), entry.value());
  }
  current.sync();
  if (current.status() != QSettings::NoError) return fail(error, QStringLiteral("Cannot persist migrated settings."));
  // Written only after the merged values have been synced without error, so the flag never vouches
  // for settings that failed to save.
  current.setValue(kCompletionKey, true);
  current.sync();
  if (current.status() != QSettings::NoError) return fail(error, QStringLiteral("Cannot persist migration receipt."));
  return true;
}

}  // namespace zarn::qtquick
