// What the working argument list asks of this start: the self-run values,
// the diagnostic stream and the remote transport switches. Filled once by
// one pass over the list; a later argument for a switch overwrites an
// earlier one and an argument no switch matches is ignored.
#pragma once

#include <QString>
#include <QStringList>

namespace zarn::qtquick {

struct StartupOptions {
  QString themeSmokeMode;
  QString themeSmoke;
  QString windowModeSmoke;
  QString commandLabelSmoke = QStringLiteral("text");
  QString workflowSmoke;
  QString workflowScenario;
  QString mediaSmoke;
  QString mediaSmokeCdg;
  QString mediaSmokeAudio;
  QString mediaSmokeSecondaryAudio;
  QString mediaSmokeSyncStress;
  QString mediaSmokeRotationCount;
  QString mediaSmokeDurationSeconds;
  QString mediaSmokeSingerCount;
  bool mediaSmokeAdjustmentStress = false;
  QString mediaSmokeFillerFolder;
  QString mediaSmokeFillerCount;
  QString mediaSmokeFillerBetweenSeconds;
  QString mediaSmokeSinger;
  bool mediaSmokeFullPerformance = false;
  bool mediaSmokeResumeExisting = false;
  QString uiSmoke;
  QString audienceSmoke;
  int uiSmokeDelayMs = 1200;
  QString settingsSmokeSet;
  QString settingsSmokeExpect;
  QString settingsSearchSmoke;
  QString settingsSearchExpectedPane;
  QString settingsSearchExpectedAnchor;
  QString showSurface = QStringLiteral("main");
  QString recordingSmokeFormat = QStringLiteral("flac");
  bool recordingSmokeNoDevices = false;
  QString recordingSmoke;
  int recordingSmokeDurationSeconds = 10;
  QString updateCanarySmoke;
  bool showThemeEditor = false;
  bool diagnosticStream = false;
  bool diagnosticStreamOnly = false;
  // Below 0: no self-run preset the exit code.
  int presetExitCode = -1;
};

// Also applies "--remote-loopback" and "--remote-lan" to the environment,
// in argument order.
StartupOptions parseStartupOptions(const QStringList& arguments);

}  // namespace zarn::qtquick
