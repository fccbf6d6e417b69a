// The whole background-music state of the operator state: the playlists,
// the two decks and the mixer. A plain value (implicitly shared lists, hash
// sets), so the reducers take it by copy and return plans; only the GUI
// thread holds the live copy.
#pragma once

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include "zarn/setting_limits.h"

namespace zarn::qtquick {

using FillerPlaylistTable = QMap<QString, QStringList>;
using FillerConsumedSet = QSet<QString>;

inline constexpr int fillerEqualizerBandCount = 15;

// Deck status texts.
inline QString fillerIdle() { return QStringLiteral("idle"); }
inline QString fillerPaused() { return QStringLiteral("paused"); }
inline QString fillerPlaying() { return QStringLiteral("playing"); }
inline QString fillerFadingIn() { return QStringLiteral("fadingIn"); }
inline QString fillerFadingOut() { return QStringLiteral("fadingOut"); }

struct FillerDeck {
  int index = -1;
  QString status = fillerIdle();
  double positionMilliseconds = 0;
  double durationMilliseconds = 0;
  double gain = zarn_default_unit_scale();
  bool autoFadeEnabled = true;
  bool useCrossfader = true;
  // Last started or paused by hand; blocks automatic transitions.
  bool manual = false;
  QList<double> equalizerGains = QList<double>(fillerEqualizerBandCount, 0.0);
  bool equalizerVisible = false;
  bool equalizerLocked = false;
};

// Defaults are those the operator state starts with before settings apply.
struct FillerState {
  QStringList tracks;
  QString playlistName = QString::fromUtf8(zarn_default_playlist_name());
  // Empty until the current playlist is first stored.
  FillerPlaylistTable playlists;
  FillerPlaylistTable unshuffledPlaylists;
  FillerConsumedSet consumedA;
  FillerConsumedSet consumedB;
  FillerDeck deckA;
  FillerDeck deckB;
  double volume = zarn_default_music_volume();
  double crossfader = zarn_default_filler_crossfader();
  QString crossfaderCurve = QStringLiteral("equalPower");
  double fadeInSeconds = 0;
  double fadeOutSeconds = 0;
  double autoTransitionSeconds = zarn_default_filler_auto_transition_seconds();
  bool autoTransitionEnabled = true;
  bool autoplayStartsOnDeckB = false;
  QString mode = QStringLiteral("off");
  QString deckMode = QStringLiteral("dual");
  bool shuffle = false;
  QString trackBehavior = QStringLiteral("retain");
  bool singlePlaylist = true;
  QString commandLabelMode = QStringLiteral("both");
  bool showDeckEqualizer = true;
  bool dialogVisible = false;
  bool panelCollapsed = false;
  bool automaticTransitionInProgress = false;
  bool transitionFromDeckA = false;
};

// The record of the simple setting reducers.
template <class T>
struct FillerSettingPlan {
  bool changed = false;
  T value{};
  bool persist = false;
  QString status;
};

}  // namespace zarn::qtquick
