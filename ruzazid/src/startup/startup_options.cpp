/*
 * Turns the argument list into a StartupOptions value in one pass. Each argument is tried against
 * the table of text switches first; if none takes it, the flag table and a chain of special cases
 * follow. Results are stored through pointers to members, so a plain new switch needs a table row
 * and a field but no new branch. Unknown arguments are ignored, and a repeated value switch keeps
 * its last value. The remote switches are the exception to the returned struct: they change the
 * process environment.
 */
#include "startup/startup_options.h"

#include <QFileInfo>
#include <algorithm>

namespace zarn::qtquick {

namespace {

enum class ValueForm { Raw, Trimmed, Absolute };

struct TextSwitch {
  const char* prefix;
  ValueForm form;
  QString StartupOptions::*member;
};

struct FlagSwitch {
  const char* text;
  bool StartupOptions::*member;
};

// The closing "=" keeps the prefixes apart: "--media-smoke-audio=x" does not start with
// "--media-smoke=", so the order of rows does not matter. A prefix without "=" could swallow
// longer switches listed after it.
const TextSwitch kTextSwitches[] = {
    {"--theme-smoke-mode=", ValueForm::Raw, &StartupOptions::themeSmokeMode},
    {"--theme-smoke=", ValueForm::Raw, &StartupOptions::themeSmoke},
    {"--window-mode-smoke=", ValueForm::Raw, &StartupOptions::windowModeSmoke},
    {"--command-label-smoke=", ValueForm::Trimmed, &StartupOptions::commandLabelSmoke},
    {"--workflow-smoke=", ValueForm::Absolute, &StartupOptions::workflowSmoke},
    {"--workflow-scenario=", ValueForm::Raw, &StartupOptions::workflowScenario},
    {"--media-smoke=", ValueForm::Absolute, &StartupOptions::mediaSmoke},
    {"--media-smoke-cdg=", ValueForm::Absolute, &StartupOptions::mediaSmokeCdg},
    {"--media-smoke-audio=", ValueForm::Absolute, &StartupOptions::mediaSmokeAudio},
    {"--media-smoke-secondary-audio=", ValueForm::Absolute, &StartupOptions::mediaSmokeSecondaryAudio},
    {"--media-smoke-sync-stress=", ValueForm::Trimmed, &StartupOptions::mediaSmokeSyncStress},
    {"--media-smoke-rotation-count=", ValueForm::Trimmed, &StartupOptions::mediaSmokeRotationCount},
    {"--media-smoke-duration-seconds=", ValueForm::Trimmed, &StartupOptions::mediaSmokeDurationSeconds},
    {"--media-smoke-singer-count=", ValueForm::Trimmed, &StartupOptions::mediaSmokeSingerCount},
    {"--media-smoke-filler-folder=", ValueForm::Absolute, &StartupOptions::mediaSmokeFillerFolder},
    {"--media-smoke-filler-count=", ValueForm::Trimmed, &StartupOptions::mediaSmokeFillerCount},
    {"--media-smoke-filler-between-seconds=", ValueForm::Trimmed, &StartupOptions::mediaSmokeFillerBetweenSeconds},
    {"--media-smoke-singer=", ValueForm::Trimmed, &StartupOptions::mediaSmokeSinger},
    {"--ui-smoke=", ValueForm::Absolute, &StartupOptions::uiSmoke},
    {"--audience-smoke=", ValueForm::Absolute, &StartupOptions::audienceSmoke},
    {"--settings-smoke-set=", ValueForm::Trimmed, &StartupOptions::settingsSmokeSet},
    {"--settings-smoke-expect=", ValueForm::Trimmed, &StartupOptions::settingsSmokeExpect},
    {"--settings-search-smoke=", ValueForm::Trimmed, &StartupOptions::settingsSearchSmoke},
    {"--settings-search-expected-pane=", ValueForm::Trimmed, &StartupOptions::settingsSearchExpectedPane},
    {"--settings-search-expected-anchor=", ValueForm::Trimmed, &StartupOptions::settingsSearchExpectedAnchor},
    {"--recording-smoke-format=", ValueForm::Raw, &StartupOptions::recordingSmokeFormat},
    {"--recording-smoke=", ValueForm::Absolute, &StartupOptions::recordingSmoke},
    {"--update-canary-smoke=", ValueForm::Absolute, &StartupOptions::updateCanarySmoke},
};

// Compared as whole arguments, so a flag with "=1" added does not match.
const FlagSwitch kFlagSwitches[] = {
    {"--media-smoke-adjustment-stress", &StartupOptions::mediaSmokeAdjustmentStress},
    {"--media-smoke-full-performance", &StartupOptions::mediaSmokeFullPerformance},
    {"--media-smoke-resume-existing", &StartupOptions::mediaSmokeResumeExisting},
    {"--recording-smoke-no-devices", &StartupOptions::recordingSmokeNoDevices},
};

QString formValue(const QString& value, ValueForm form) {
  switch (form) {
    case ValueForm::Raw:
      return value;
    case ValueForm::Trimmed:
      return value.trimmed();
    case ValueForm::Absolute:
      // Resolved against the working directory at parse time, so a later change of directory does
      // not move the path. Nothing checks that the file exists.
      return QFileInfo(value).absoluteFilePath();
  }
  return value;
}

// A value that is not a decimal number counts as 0 before the bounds apply.
int boundedNumber(const QString& value, int lowest, int highest) {
  bool ok = false;
  const qlonglong number = value.trimmed().toLongLong(&ok);
  // With bounds 250 and 15000, "abc" counts as 0 and gives 250, while "20000" gives 15000. The
  // clamp works on 64 bits, so the cast to int cannot overflow. A number too large even for 64
  // bits fails to parse and ends at the lowest bound.
  return static_cast<int>(std::clamp<qlonglong>(ok ? number : 0, lowest, highest));
}

// `value` is written only on a match, which lets the caller try one prefix after another with the
// same variable.
bool takeValue(const QString& argument, const char* prefix, QString& value) {
  const QString text = QLatin1String(prefix);
  if (!argument.startsWith(text, Qt::CaseSensitive)) return false;
  value = argument.mid(text.size());
  return true;
}

}  // namespace

StartupOptions parseStartupOptions(const QStringList& arguments) {
  StartupOptions options;
  // Set before the loop, so "--show-surface=" on the command line replaces it.
  if (qEnvironmentVariable("ZARN_UPDATE_TEST_READY_ONLY") == QLatin1String("1"))
    options.showSurface = QStringLiteral("updates");
  for (const QString& argument : arguments) {
    QString value;
    bool matched = false;
    for (const TextSwitch& entry : kTextSwitches) {
      if (takeValue(argument, entry.prefix, value)) {
        options.*entry.member = formValue(value, entry.form);
        matched = true;
        break;
      }
    }
    if (matched) continue;
    for (const FlagSwitch& entry : kFlagSwitches) {
      if (argument == QLatin1String(entry.text)) options.*entry.member = true;
    }
    if (takeValue(argument, "--ui-smoke-delay=", value)) {
      options.uiSmokeDelayMs = boundedNumber(value, 250, 15000);
    } else if (takeValue(argument, "--recording-smoke-duration-seconds=", value)) {
      options.recordingSmokeDurationSeconds = boundedNumber(value, 1, 3600);
    } else if (takeValue(argument, "--show-surface=", value)) {
      // Lowercased because callers compare with lowercase names such as "updates".
      options.showSurface = value.trimmed().toLower();
    } else if (argument == QLatin1String("--show-theme-editor")) {
      options.showThemeEditor = true;
      // A later "--show-surface=" changes the surface but leaves showThemeEditor set.
      options.showSurface = QStringLiteral("theme-editor");
    } else if (argument == QLatin1String("--remote-loopback")) {
      qputenv("ZARN_REMOTE_LOOPBACK", "1");
    } else if (argument == QLatin1String("--remote-lan")) {
      // Clears a loopback setting left by an earlier switch or inherited from the parent process.
      qunsetenv("ZARN_REMOTE_LOOPBACK");
      qputenv("ZARN_REMOTE_LAN", "1");
    } else if (argument == QLatin1String("--diagnostic-stream") || argument == QLatin1String("--diagnostics-stdout")) {
      options.diagnosticStream = true;
    } else if (argument == QLatin1String("--diagnostic-stream-only") ||
               argument == QLatin1String("--diagnostics-stdout-only")) {
      // The stream-only form implies the stream itself, so applyDiagnosticStream sets both
      // variables for it.
      options.diagnosticStream = true;
      options.diagnosticStreamOnly = true;
    }
  }
  return options;
}

}  // namespace zarn::qtquick
