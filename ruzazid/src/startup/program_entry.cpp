/*
 * Takes the process from its raw arguments to its exit code in stages, each able to return before
 * the next one is set up. Modes that need no GUI application come first, then the identity, the
 * settings migration and a pending repair notice, and finally the splash, the shell and the event
 * loop. Some steps run events before the main loop starts, so a quit request can land in the
 * middle of the start. The quit handler therefore shares a flag and a shell pointer with the rest
 * of the sequence.
 */
#include "startup/program_entry.h"

#include "appearance/application_font.h"
#include "audience/zarn_youtube_cart_view.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QSysInfo>
#include <QTimer>
#include <QTranslator>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>

#include "diagnostics/hardware_inventory.h"
#include "diagnostics/session_trace.h"
#include "platform/quit_signal_notifier.h"
#include "recovery/event_recovery_paths.h"
#include "registrations/static_registrations.h"
#include "shell/zarn_qt_quick_app.h"
#include "startup/interface_language.h"
#include "startup/profile_security_migration.h"
#include "startup/session_vault_modes.h"
#include "startup/settings_identity_migration.h"
#include "startup/startup_options.h"
#include "startup/startup_report.h"
#include "startup/structured_data_command.h"
#include "startup/update_test_modes.h"
#include "update/update_repair.h"

Q_LOGGING_CATEGORY(zarnStartup, "zarn.startup")

namespace zarn::qtquick {

namespace {

// QSettings and QStandardPaths build their locations from these names. The settings migration
// later swaps only the organisation, so the application name has to be in place before it runs.
void setIdentity() {
  QCoreApplication::setOrganizationName(QLatin1String(kCurrentOrganizationName));
  QCoreApplication::setOrganizationDomain(QLatin1String(kCurrentOrganizationDomain));
  QCoreApplication::setApplicationName(QLatin1String(kApplicationName));
}

// Called before writeStartRecord, so the variables are set when session.start is written. A switch
// that was not given leaves an inherited variable as it is.
void applyDiagnosticStream(const StartupOptions& options) {
  if (options.diagnosticStream) qputenv("ZARN_SESSION_TRACE_STDOUT", "1");
  if (options.diagnosticStreamOnly) qputenv("ZARN_SESSION_TRACE_STDOUT_ONLY", "1");
}

void writeStartRecord() {
  // The counts alone: neither the whole inventory nor FFmpeg's format lists are needed before anything plays.
  const HardwareCounts counts = collectHardwareCounts();
  writeSessionTraceEvent(QStringLiteral("session.start"),
                         {{QStringLiteral("appVersion"), QLatin1String(kTraceVersion)},
                          {QStringLiteral("qtVersion"), QLatin1String(qVersion())},
                          {QStringLiteral("platform"), QSysInfo::productType()},
                          {QStringLiteral("osVersion"), QSysInfo::productVersion()},
                          {QStringLiteral("kernelVersion"), QSysInfo::kernelVersion()},
                          {QStringLiteral("architecture"), QSysInfo::currentCpuArchitecture()},
                          {QStringLiteral("pid"), QCoreApplication::applicationPid()},
                          {QStringLiteral("backend"), QStringLiteral("ffmpeg")},
                          {QStringLiteral("audioOutputs"), counts.audioOutputs},
                          {QStringLiteral("audioInputs"), counts.audioInputs},
                          {QStringLiteral("videoDisplays"), counts.videoDisplays},
                          {QStringLiteral("videoInputs"), counts.videoInputs}});
  const QJsonObject route{{QStringLiteral("route"), QStringLiteral("startup")}};
  // A machine with 0 audio outputs and 1 display writes session.start followed by
  // hardware.audio.missing alone.
  if (counts.audioOutputs < 1) writeSessionTraceEvent(QStringLiteral("hardware.audio.missing"), route);
  if (counts.videoDisplays < 1) writeSessionTraceEvent(QStringLiteral("hardware.video.missing"), route);
}

void writeQuitRecord() { writeSessionTraceEvent(QStringLiteral("session.quit")); }

void writeStandardErrorLine(const QString& text) {
  const QByteArray line = text.toUtf8() + '\n';
  std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
  std::fflush(stderr);
}

// The repair notice stays until the operator closes it; the show never opens.
int showUpdateRepairNotice(const QString& message) {
  writeStandardErrorLine(message);
  QQmlApplicationEngine engine;
  engine.load(QUrl(QStringLiteral("qrc:/qt/qml/ZarnQtQuick/qml/UpdateRepairStartup.qml")));
  // Loading from qrc finishes within load(), so an empty root list means the QML failed. The event
  // loop is then skipped, as there would be no window to close, and the message is left on
  // standard error.
  auto* window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QWindow*>(engine.rootObjects().first());
  if (window) {
    window->setProperty("repairMessage", message);
    QGuiApplication::exec();
  }
  return 2;
}

// "--remote-port=" sets the port (the last one wins); "--remote-queue" starts the server afterwards.
void applyRemoteQueueSwitches(const QStringList& arguments, ZarnQtQuickOperatorState& operatorState) {
  bool start = false;
  const QString portPrefix = QStringLiteral("--remote-port=");
  // The start waits until the whole list is read, so in "--remote-queue --remote-port=9000" the
  // port is set before the server starts. A port that is not a number is passed on as 0.
  for (const QString& argument : arguments) {
    if (argument == QLatin1String("--remote-queue")) start = true;
    if (argument.startsWith(portPrefix))
      operatorState.setProperty("remoteQueuePort", argument.mid(portPrefix.size()).toInt());
  }
  if (!start) return;
  QMetaObject::invokeMethod(&operatorState, "startRemoteQueue");
  qInfo().noquote() << operatorState.property("remoteQueueStatus").toString();
}

// Gives the splash at most 50 ms to repaint before the next long step.
void setSplashStage(QQmlApplicationEngine& splash, const QString& stage, double progress) {
  // A splash that failed to load has no root object; the start then goes on without it.
  if (splash.rootObjects().isEmpty()) return;
  QObject* root = splash.rootObjects().first();
  root->setProperty("stage", stage);
  root->setProperty("progress", progress);
  QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void finishSplash(QQmlApplicationEngine& splash) {
  for (QObject* root : splash.rootObjects()) {
    QMetaObject::invokeMethod(root, "finishSplash");
    QEventLoop wait;
    // The main loop is not running yet, so a local one keeps events flowing for the time the QML
    // asks for. A missing property reads as 0 and waits 1 ms, because max(1, 0) is 1; a value of
    // 600 waits 600 ms.
    QTimer::singleShot(std::max(1, root->property("finishMilliseconds").toInt()), &wait, &QEventLoop::quit);
    wait.exec();
  }
}

// The first match wins. "--name=" with nothing after it returns an empty string, which still
// counts as given; only a missing switch returns nullopt.
std::optional<QString> argumentValue(const QStringList& arguments, const QString& prefix) {
  for (const QString& argument : arguments) {
    if (argument.startsWith(prefix)) return argument.mid(prefix.size());
  }
  return std::nullopt;
}

}  // namespace

int runProgramEntry(int argc, char** argv) {
  keepStaticRegistrations();
  const CommandModeResult structured = runStructuredDataCommand(argc, argv, kToolName, kDisplayVersion);
  if (structured.handled) return structured.exitCode;
  // Qt Multimedia picks its backend from this variable when it first loads, so it must be set
  // before any media object exists.
  qputenv("QT_MEDIA_BACKEND", "ffmpeg");
  for (int index = 1; index < argc; ++index) {
    constexpr std::string_view prefix = "--update-download-test=";
    // Reads argv directly because no application object exists yet. substr stops at the end of a
    // shorter argument, which then simply compares unequal.
    if (std::string_view(argv[index]).substr(0, prefix.size()) == prefix) {
      return runUpdateDownloadTest(argc, argv, QString::fromLocal8Bit(argv[index] + prefix.size()));
    }
  }

  // Only prepares the shared graphics contexts the video cart browser
  // needs; WebEngine and its processes start with the first cart.
  prepareYouTubeCartBrowser();
  QGuiApplication app(argc, argv);
  loadPreferredUiFont();
  // A quit request from the system ends even the repair notice through the
  // event loop; once the shell exists it skips the confirmations nobody could answer.
  ZarnQuitSignalNotifier quitSignals;
  // quit() does nothing for an event loop that starts later, so the flag remembers the request
  // until the end of the start. Both variables are captured by reference and outlive every loop
  // that can deliver the signal.
  bool systemQuit = false;
  ZarnQtQuickApp* liveShell = nullptr;
  QObject::connect(&quitSignals, &ZarnQuitSignalNotifier::quitRequested, &app, [&] {
    systemQuit = true;
    if (liveShell) {
      liveShell->finishQuit();
    } else {
      QCoreApplication::quit();
    }
  });
  for (const auto mode : {&runSessionVaultWorkerMode, &runSessionVaultWindowMode}) {
    const SessionVaultRun vault = mode(QCoreApplication::arguments().mid(1));
    if (vault.handled) return vault.exitCode;
  }
  setIdentity();
  QStringList arguments = QCoreApplication::arguments();
  // Appended at the end because parseStartupOptions lets a later switch replace an earlier one
  // with the same name.
  if (arguments.contains(QStringLiteral("--installation-check"))) arguments << installationCheckArguments();
  if (const auto root = argumentValue(arguments, QStringLiteral("--inspect-update-repair="))) {
    return runUpdateRepairInspection(*root);
  }
  const QString manualTest = QStringLiteral("--manual-update-test=");
  for (const QString& argument : std::as_const(arguments)) {
    if (argument.startsWith(manualTest) && !prepareManualUpdateTest(argument.mid(manualTest.size()))) return 2;
  }

  const StartupOptions options = parseStartupOptions(arguments);
  applyDiagnosticStream(options);

  // Only a run with a data root of its own skips the migration: with just the
  // portable settings moved, logs would fill the new data root and hide the
  // legacy data from every later start.
  const bool isolated = !qEnvironmentVariable("ZARN_UI_SMOKE_DATA_ROOT").trimmed().isEmpty();
  QString migrationError;
  if (!migrateSettingsIdentity(QString(), isolated, &migrationError)) {
    writeStandardErrorLine(migrationError);
    return 2;
  }
  // Placed after the identity migration, so profileSecurityPath resolves under the current
  // identity and finds a store that was just copied there.
  if (arguments.contains(QStringLiteral("--migrate-tessaly-identity"))) return runProfileSecurityMigration();

  // An installed translator must outlive its use, so it belongs to this function's scope. It goes
  // in before the repair notice so that the notice can be translated too.
  QTranslator translator;
  installInterfaceTranslator(translator);

  QString repairMessage;
  if (pendingUpdateRepairMessage(recovery::eventRecoveryFolder(), &repairMessage))
    return showUpdateRepairNotice(repairMessage);

  writeStartRecord();
  QObject::connect(&app, &QCoreApplication::aboutToQuit, &writeQuitRecord);

  if (const std::optional<int> code = runStartupDiagnostics(arguments)) return *code;

  QQmlApplicationEngine splash;
  splash.load(QUrl(QStringLiteral("qrc:/qt/qml/ZarnQtQuick/qml/StartupSplash.qml")));
  if (!splash.rootObjects().isEmpty()) {
    splash.rootObjects().first()->setProperty("appVersion", QLatin1String(kDisplayVersion));
    splash.rootObjects().first()->setProperty("appReleaseDate", QLatin1String(kReleaseDate));
  }
  setSplashStage(splash, QStringLiteral("Loading operator settings and recovery"), 0.38);
  std::optional<ZarnQtQuickApp> shell;
  // The hold is set before the shell is constructed, so it covers construction and load(); the
  // matching release follows the "Ready" stage.
  ZarnQtQuickOperatorState::holdQueuedMediaDecoding();
  shell.emplace();
  if (!splash.rootObjects().isEmpty()) {
    splash.rootObjects().first()->setProperty("animationMode", shell->operatorState().property("animationMode"));
  }
  setSplashStage(splash, QStringLiteral("Starting media and operator services"), 0.72);
  applyRemoteQueueSwitches(arguments, shell->operatorState());
  setSplashStage(splash, QStringLiteral("Opening operator workspace"), 0.92);
  if (!shell->load()) return 1;
  // Emitted after load(), since a signal sent before its receivers are connected is lost. The
  // parser lowercases the value, so "--show-surface=Updates" matches as well.
  if (options.showSurface == QLatin1String("updates")) emit shell->updateController().reviewRequested();
  setSplashStage(splash, QStringLiteral("Ready"), 1.0);
  qCInfo(zarnStartup) << "Ready";
  shell->operatorState().releaseQueuedMediaDecoding();
  // Set only once the shell has loaded, and before finishSplash, whose waiting loop can deliver a
  // quit request.
  liveShell = &*shell;
  finishSplash(splash);
  // A quit that came during the start must not leave a fresh event loop running.
  int exitCode = 0;
  if (systemQuit) {
    // aboutToQuit is emitted when the main loop ends; that loop is never entered on this path, so
    // the record is written by hand.
    writeQuitRecord();
    shell->finishQuit();
  } else {
    exitCode = app.exec();
  }
  // Cleared before the shell is destroyed, so a late quit request cannot reach a dead object.
  liveShell = nullptr;
  shell.reset();
  return exitCode;
}

}  // namespace zarn::qtquick
