/*
 * Settles which diagnostics this run has and writes the JSON reports that describe it.
 * runStartupDiagnostics drives the rest: it merges stored settings with the switches, keeps the
 * result in the file-wide keptFlags, and then either answers a report switch and ends the run or
 * writes the reports that the flags ask for. writeStartupReport reads keptFlags rather than
 * deciding again, so setDiagnosticsFlags has to run first or a report shows the defaults.
 */
#include "startup/startup_report.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSettings>
#include <QSysInfo>

#include "diagnostics/hardware_inventory.h"
#include "diagnostics/session_trace.h"
#include "platform/crash_record_filter.h"
#include "startup/startup_switch.h"
#include "zarn/platform/durable_file.h"
#include "zarn/platform/per_user_folder.h"

namespace zarn::qtquick {

namespace {

// Holds the struct's defaults until setDiagnosticsFlags runs. It has no lock, so writing and
// reading it belong on one thread.
DiagnosticsFlags keptFlags;

// Gives an empty string when no per-user temporary folder is available; writeStartupReport then
// writes nothing.
QString fallbackLogsDirectory() {
  // Never a fixed name in the shared temporary folder: another user could plant it.
  auto folder = platform::perUserTemporaryFolder();
  if (!folder) return {};
  const QString path = QDir(QString::fromStdString(folder->string())).filePath(QStringLiteral("Zarn/logs"));
  QDir().mkpath(path);
  return path;
}

}  // namespace

// Later steps override earlier ones: settings, then the debugging switch, then the crash switches.
// With the debugging and no-crash-dumps switches together the result is crashDumps false and the
// other two true.
DiagnosticsFlags decideDiagnosticsFlags(const QStringList& arguments) {
  QSettings settings;
  DiagnosticsFlags flags;
  // A setting that was never stored counts as on for crash dumps and off for the other two.
  flags.crashDumps = settings.value(QStringLiteral("diagnostics/crashDumpsEnabled"), true).toBool();
  flags.capabilitiesAtStartup = settings.value(QStringLiteral("diagnostics/capabilitiesAtStartup"), false).toBool();
  flags.debuggingMode = settings.value(QStringLiteral("diagnostics/debuggingMode"), false).toBool();
  if (hasStartupSwitch(arguments, StartupSwitch::debugging)) flags = {true, true, true};
  // Tested before its opposite, so when both crash switches are given the result is off.
  if (hasStartupSwitch(arguments, StartupSwitch::noCrashDumps)) {
    flags.crashDumps = false;
  } else if (hasStartupSwitch(arguments, StartupSwitch::crashDumps)) {
    flags.crashDumps = true;
  }
  return flags;
}

void setDiagnosticsFlags(const DiagnosticsFlags& flags) { keptFlags = flags; }

QString startupLogsDirectory() {
  const QString logs = applicationLogsDirectory();
  // mkpath also succeeds for a folder that already exists, so repeated calls keep giving the same
  // folder.
  if (!logs.isEmpty() && QDir().mkpath(logs)) return logs;
  return fallbackLogsDirectory();
}

// Both failures, no folder and a failed replace, give an empty path instead of an error, so the
// caller decides whether that matters.
QString writeStartupReport(const QString& kind, const QString& reason, qint64 exceptionCode) {
  const QString folder = startupLogsDirectory();
  if (folder.isEmpty()) return {};
  QJsonObject capabilities{{QStringLiteral("crashDumps"), keptFlags.crashDumps},
                           {QStringLiteral("debuggingMode"), keptFlags.debuggingMode},
                           {QStringLiteral("capabilitiesAtStartup"), keptFlags.capabilitiesAtStartup},
                           {QStringLiteral("commandLine"), QJsonArray::fromStringList(startupSwitchTexts())},
                           {QStringLiteral("logsDirectory"), folder},
                           {QStringLiteral("activeWindowsShell"), QStringLiteral("Qt Quick")},
                           {QStringLiteral("winUI"), false},
                           {QStringLiteral("juce"), false},
                           {QStringLiteral("hardware"), collectHardwareInventory()}};
  QJsonObject document{{QStringLiteral("kind"), kind},
                       {QStringLiteral("reason"), reason},
                       {QStringLiteral("generatedAt"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
                       {QStringLiteral("platform"), QSysInfo::prettyProductName()},
                       {QStringLiteral("shell"), QStringLiteral("Qt Quick")},
                       {QStringLiteral("processId"), QCoreApplication::applicationPid()},
                       {QStringLiteral("exceptionCode"), exceptionCode},
                       {QStringLiteral("arguments"), QJsonArray::fromStringList(QCoreApplication::arguments())},
                       {QStringLiteral("capabilities"), capabilities}};
  // The UTC stamp goes down to milliseconds, which keeps successive reports apart; two of the same
  // kind within one millisecond would share a name and the later would replace the earlier. The
  // two-argument arg() fills both places in one pass, so a percent sign in the kind is not
  // expanded.
  const QString name = QStringLiteral("zarn-%1-%2.json")
                           .arg(kind, QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")));
  const QString path = QDir(folder).filePath(name);
  const QByteArray bytes = QJsonDocument(document).toJson(QJsonDocument::Indented);
  if (!platform::replaceFile(QFile::encodeName(path).toStdString(),
                             std::string_view(bytes.constData(), bytes.size()))) {
    return {};
  }
  return path;
}

std::optional<int> runStartupDiagnostics(const QStringList& arguments) {
  const DiagnosticsFlags flags = decideDiagnosticsFlags(arguments);
  setDiagnosticsFlags(flags);
  // Installed before any report is written, so a crash while one is being collected is already
  // covered.
  if (flags.crashDumps) installCrashRecordFilter();
  // The order matters: the loop returns at the first match, so with both switches given only the
  // capabilities report is written.
  const std::pair<StartupSwitch, const char*> requested[] = {{StartupSwitch::capabilities, "capabilities"},
                                                             {StartupSwitch::diagnosticDump, "diagnostics"}};
  for (const auto& [value, kind] : requested) {
    if (!hasStartupSwitch(arguments, value)) continue;
    const QString path = writeStartupReport(QLatin1String(kind), QStringLiteral("command-line"), 0);
    // A report that was asked for but not written ends the process with 1; on success its path is
    // logged and the code is 0.
    if (path.isEmpty()) return 1;
    qInfo().noquote() << path;
    return 0;
  }
  // Unlike the requested reports, these results are ignored, so a failed write does not stop the
  // start. The debugging switch sets both flags and so yields two files.
  if (flags.debuggingMode) writeStartupReport(QStringLiteral("diagnostics"), QStringLiteral("debugging-startup"), 0);
  if (flags.capabilitiesAtStartup) {
    writeStartupReport(QStringLiteral("capabilities"),
                       flags.debuggingMode ? QStringLiteral("debugging-startup") : QStringLiteral("configured-startup"),
                       0);
  }
  return std::nullopt;
}

}  // namespace zarn::qtquick
