// The start-up capability and diagnostics reports: small JSON files in the
// logs folder that tell support staff how this installation was started
// and what it can do. Interface thread, during start-up only.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace zarn::qtquick {

struct DiagnosticsFlags {
  bool crashDumps = true;
  bool capabilitiesAtStartup = false;
  bool debuggingMode = false;
};

// The settings' flags with the switches applied ("--no-crash-dumps" wins).
DiagnosticsFlags decideDiagnosticsFlags(const QStringList& arguments);
// Kept for the report writer.
void setDiagnosticsFlags(const DiagnosticsFlags& flags);

// The data root's logs folder, or a private fallback when that cannot be made.
QString startupLogsDirectory();

// "zarn-<kind>-<stamp>.json" replaced durably; its path, or empty when not written.
QString writeStartupReport(const QString& kind, const QString& reason, qint64 exceptionCode);

// The diagnostics step of the start: decides and keeps the flags, installs
// the crash records, answers the two report switches and writes the
// reports the flags ask for. Gives the exit code when the process must end.
std::optional<int> runStartupDiagnostics(const QStringList& arguments);

}  // namespace zarn::qtquick
