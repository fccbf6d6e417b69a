// The tonight bar: eight chips that tell whether the show is ready to run,
// computed afresh from what the operator state holds at each read.
#pragma once

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace zarn::qtquick {

struct TonightBarInputs {
  QString profileName;
  QString venueName;  // empty when no venue is active
  int activeMediaFolders = 0;  // distinct, normalised
  int songCount = 0;
  bool mediaIndexing = false;
  QString mediaIndexProgressText;
  bool mediaPreflightRunning = false;
  int mediaPreflightIssues = 0;
  bool audioOutputs = false;  // the platform lists at least one device
  double appVolume = 0.0;     // 0 to 1
  QString audioOutputDeviceName;
  bool audienceVisible = false;
  bool audienceFullscreen = false;
  int audienceScreenIndex = 0;
  QStringList screenLabels;
  bool requestServerOn = false;
  bool recoveryAvailable = false;
  bool recoveryProtected = false;
  bool recoverySaveFailed = false;
  QString recoveryStatus;
  QString currentTitle;
  QString currentSinger;
  QString playbackStatus;
  int selectedSingerIndex = -1;
  bool selectedSingerReady = false;
  QString selectedSingerPreviewSinger;
};

// 0 "ok", 1 "error", 2 "busy", 3 "warn"; anything else "error".
QString tonightRowState(int code);

QVariantMap tonightBarRow(const QString& id, const QString& label, const QString& value, const QString& state,
                          const QString& target, const QString& fixTarget, const QString& fixLabel, bool fixVisible);

// The media chip's text, first rule that applies.
QString mediaRowValue(const TonightBarInputs& inputs);

// Identity, library, media, audio, audience, remote, recovery, next.
QVariantList tonightBarChecklist(const TonightBarInputs& inputs);

}  // namespace zarn::qtquick
