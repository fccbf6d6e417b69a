/*
 * Runs or prepares update checks apart from the normal start. Two modes redirect settings, data
 * and the manifest address through QSettings and environment variables, which must happen before
 * anything reads them. The download test then runs its own event loop to a verdict, while the
 * manual test only prepares the process and lets the start continue. The repair inspection instead
 * looks at an existing folder under a lock and prints what it could verify.
 */
#include "startup/update_test_modes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "startup/settings_identity_migration.h"
#include "startup/settings_paths.h"
#include "update/update_repair.h"
#include "update/zarn_update_controller.h"
#include "zarn/platform/durable_file.h"

namespace zarn::qtquick {

namespace {

// The path must begin with a slash, since nothing is put between host and path.
QString manifestAddress(const char* path) {
  return QStringLiteral("https://%1%2").arg(QLatin1String(ZARN_UPDATE_SERVICE_HOST), QLatin1String(path));
}

void setPathVariable(const char* name, const QString& path) { qputenv(name, path.toUtf8()); }

}  // namespace

// The event loop drives the controller: check, then test download, then verdict. An empty report
// path or a failed scratch folder gives 2 before any report is written.
int runUpdateDownloadTest(int argc, char** argv, const QString& reportPath) {
  QCoreApplication app(argc, argv);
  // Declared before the controller, so the folder is removed only after the controller is gone.
  QTemporaryDir scratch;
  if (reportPath.isEmpty() || !scratch.isValid()) return 2;
  QCoreApplication::setOrganizationName(QLatin1String(kCurrentOrganizationName));
  QCoreApplication::setOrganizationDomain(QLatin1String(kCurrentOrganizationDomain));
  QCoreApplication::setApplicationName(QStringLiteral("Zarn Update Download Test"));
  // The format and path must be set before the controller exists, so that default QSettings
  // objects land in the scratch folder and not in the user's own settings.
  QSettings::setDefaultFormat(QSettings::IniFormat);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, scratch.path());
  setPathVariable("ZARN_UI_SMOKE_DATA_ROOT", scratch.path());
  qputenv("ZARN_UPDATE_MANIFEST_URL", manifestAddress("/updates/stable/zarn-update.json").toUtf8());
  // Clears a value inherited from the environment; prepareManualUpdateTest sets this same variable
  // for its own mode.
  qunsetenv("ZARN_UPDATE_TEST_READY_ONLY");

  ZarnUpdateController controller;
  bool started = false;
  bool finished = false;
  // The first verdict wins: a later change signal or the timeout finds finished set and does
  // nothing. A passed test whose report cannot be written still exits with 2.
  const auto finish = [&](bool passed) {
    if (finished) return;
    finished = true;
    const QByteArray report =
        QStringLiteral("Passed=%1\n%2\n").arg(passed ? 1 : 0).arg(updateDiagnosticsText(controller)).toUtf8();
    const bool written = platform::replaceFile(QFile::encodeName(reportPath).toStdString(),
                                               std::string_view(report.constData(), report.size()))
                             .ok();
    QCoreApplication::exit(passed && written ? 0 : 2);
  };
  // Runs on every change and acts only when the controller is idle. The first idle moment with a
  // test available starts the download, the next one judges it; if the check ends with no test
  // available, started is still false and the run fails.
  QObject::connect(&controller, &ZarnUpdateController::changed, &app, [&] {
    if (controller.busy()) return;
    if (!started && controller.downloadTestAvailable()) {
      // Set before the call, so a change signalled from inside it cannot start a second download.
      started = true;
      controller.testUpdateDownload();
      return;
    }
    // The transport test keeps no package.
    finish(started && controller.phase() == QLatin1String("ready") && controller.downloadedPath().isEmpty());
  });
  // Queued until the event loop runs, because an exit requested before exec() would have no
  // effect.
  QTimer::singleShot(0, &controller, &ZarnUpdateController::checkForUpdates);
  // Gives up after 300000 ms, which is five minutes.
  QTimer::singleShot(300000, &app, [&] { finish(false); });
  return app.exec();
}

int runUpdateRepairInspection(const QString& value) {
  const QFileInfo folder(value);
  // A relative path, or one that does not exist, leaves root empty.
  const QString root = folder.isAbsolute() ? folder.canonicalFilePath() : QString();
  QString lockError;
  // Kept until the function returns, so the checks below all run under it.
  auto lock = acquireEventRepairLock(root, &lockError);
  QString dataError;
  const bool dataVerified = lock && verifyInterruptedUpdateData(root, &dataError);
  bool destinationsVerified = false;
  QString destinationsError;
  // Destinations are examined only after the data passed, using the previous data path from the
  // transaction record.
  if (dataVerified) {
    QJsonObject transaction;
    QString transactionError;
    readUpdateTransaction(root, &transaction, &transactionError);
    const QMap<QString, QString> destinations{
        {QStringLiteral("eventRecovery"), QDir(root).filePath(QStringLiteral("event-recovery.json"))},
        {QStringLiteral("portableSettings"), portableSettingsPath()},
        {QStringLiteral("profileSecurity"), profileSecurityPath()}};
    QSettings settings;
    destinationsVerified = verifyRetainedSourceLocations(
        transaction.value(QStringLiteral("previousDataPath")).toString(), destinations, settings, &destinationsError);
  }
  const QJsonObject line{{QStringLiteral("dataVerified"), dataVerified},
                         {QStringLiteral("applicationVerified"), false},
                         {QStringLiteral("applicationError"),
                          QStringLiteral("Native application repair verification is not available on this platform")},
                         {QStringLiteral("destinationsVerified"), destinationsVerified},
                         {QStringLiteral("destinationsError"), destinationsError},
                         {QStringLiteral("restored"), false},
                         {QStringLiteral("error"), lockError}};
  const QByteArray text = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
  std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
  std::fflush(stdout);
  // The destination result appears only in the printed line and does not change the exit code.
  return dataVerified ? 0 : 2;
}

// Every check comes before the first setting or variable is changed, so a refused folder leaves
// the process configuration as it was, though the folder itself may have been created.
bool prepareManualUpdateTest(const QString& value) {
  const QFileInfo folder(value);
  if (!folder.isAbsolute() || folder.isSymLink() || !QDir().mkpath(value)) return false;
  const QString root = QFileInfo(value).canonicalFilePath();
  if (root.isEmpty() || QFileInfo(root).isSymLink()) return false;
  // Limits the folder to its owner before settings and data are placed in it.
  if (!QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
    return false;
  }
  const QDir rootDir(root);
  QCoreApplication::setApplicationName(QStringLiteral("Zarn Manual Update Test"));
  QSettings::setDefaultFormat(QSettings::IniFormat);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, rootDir.filePath(QStringLiteral("settings")));
  setPathVariable("ZARN_UI_SMOKE_DATA_ROOT", rootDir.filePath(QStringLiteral("data")));
  setPathVariable("ZARN_PORTABLE_SETTINGS_PATH", rootDir.filePath(QStringLiteral("settings/zarn.json")));
  setPathVariable("ZARN_UPDATE_TEST_ROOT", root);
  qputenv("ZARN_UPDATE_TEST_READY_ONLY", "1");
  qputenv("ZARN_UPDATE_MANIFEST_URL", manifestAddress("/updates/private/zarn-update-test.json").toUtf8());
  qputenv("ZARN_REMOTE_LOOPBACK", "1");
  return true;
}

// The folder depends on the organization and application names, so those must be set before this
// is called.
QStringList installationCheckArguments() {
  const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
                             .filePath(QStringLiteral("diagnostics/installation-check"));
  return {QStringLiteral("--ui-smoke=") + QDir(folder).filePath(QStringLiteral("typography.png")),
          QStringLiteral("--show-surface=typography-preview"), QStringLiteral("--ui-smoke-delay=2200")};
}

}  // namespace zarn::qtquick
