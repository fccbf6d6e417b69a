// Reducers of the background-music settings changed one at a time: mixer,
// fades, flags, modes, labels, the deck equalisers and the music view.
// Numbers are clamped and texts normalised by the core's setting entries,
// so the settings file, the remote control and the interface share one
// rule; a number counts as changed from a difference of 1e-4. Pure.
#pragma once

#include <QList>
#include <QString>

#include "music/filler_state.h"

namespace zarn::qtquick {

struct FillerModePlan : FillerSettingPlan<QString> {
  bool isOff = false;  // stop both decks
};

struct FillerDeckModePlan : FillerSettingPlan<QString> {
  // Set when the result is "single": deck B idles at its start.
  bool idleDeckB = false;
  QString deckBStatus;
  double deckBPositionMilliseconds = 0;
  double deckBDurationMilliseconds = 0;
  bool activateB = false;
  bool rewindB = false;
  bool reschedulePreloads = false;
  bool moveCrossfader = false;
  double crossfader = 0;
};

struct FillerLabelModePlan : FillerSettingPlan<QString> {
  bool labelsChanged = false;
};

struct FillerEqualizerPlan {
  bool valid = false;
  bool changed = false;
  QList<double> gains;
  QList<double> processorGains;
  bool persist = false;
  QString message;
};

struct FillerViewCyclePlan {
  QString deckMode = QStringLiteral("dual");
  bool showDeckEqualizer = false;
  bool deckAEqualizerVisible = false;
  bool deckBEqualizerVisible = false;
  bool persist = true;
  QString message;
};

FillerSettingPlan<double> planFillerCrossfader(double current, double requested);
FillerSettingPlan<QString> planFillerCrossfaderCurve(const QString& current, const QString& requested);
FillerSettingPlan<double> planFillerVolume(double current, double requested);
QString fillerVolumeStatusText(double value);
FillerSettingPlan<double> planFillerDeckGain(double current, double requested);
FillerSettingPlan<double> planFillerFadeSeconds(double current, double requested);
FillerSettingPlan<bool> planFillerFlagChange(bool current, bool requested);
FillerModePlan planFillerMode(const QString& requested, const QString& current);
FillerDeckModePlan planFillerDeckMode(const QString& requested, const QString& current, const QString& statusA);
FillerSettingPlan<QString> planFillerTrackBehavior(const QString& current, const QString& requested);
FillerLabelModePlan planFillerCommandLabelMode(const QString& current, const QString& requested);

// The equaliser reducers take true for deck B.
FillerEqualizerPlan planFillerDeckEqualizerBandGain(bool isDeckB, const QList<double>& gains, int band,
                                                    double gainDb);
FillerEqualizerPlan planFillerDeckEqualizerReset(bool isDeckB, int bandCount);
// What the deck's processor applies: half of each displayed band gain.
QList<double> fillerEqualizerProcessorGains(const QList<double>& gains);

FillerSettingPlan<bool> planShowFillerDeckEqualizer(bool current, bool requested);
FillerViewCyclePlan planFillerDeckViewCycle(bool showDeckEqualizer, bool deckAVisible, bool deckBVisible);
FillerSettingPlan<bool> planFillerDialogVisibility(bool current, bool requested);

}  // namespace zarn::qtquick
