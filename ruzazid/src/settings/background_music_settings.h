// The background music settings record: the current playlist with its
// tracks and position, every named playlist and its unshuffled order, the
// tracks each deck used up, the mixer, fades and automatic transition, the
// deck layout and the deck equalisers. Native group "filler"; portable
// section "filler", whose paths sit in per-platform maps. The deck gains
// have no native key here (the playback record keeps their native copy).
// Pure value functions.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QSettings>
#include <QString>
#include <QStringList>

#include "settings/portable_members.h"

namespace zarn::qtquick {

inline constexpr int kFillerTrackLimit = 10000;
inline constexpr int kFillerUnshuffledMemberLimit = 100;

using FillerPlaylistMap = QMap<QString, QStringList>;

struct FillerSettings {
  QStringList tracks;
  QSet<QString> deckAConsumedTracks;
  QSet<QString> deckBConsumedTracks;
  QString playlistName = QStringLiteral("Default");
  FillerPlaylistMap playlists;
  int currentIndex = -1;
  double volume = 0.45;
  double crossfader = 0.0;
  QString mode = QStringLiteral("off");
  QString deckMode = QStringLiteral("dual");
  bool shuffle = false;
  double deckAGain = 1.0;
  double deckBGain = 1.0;
  double fadeInSeconds = 0.0;
  double fadeOutSeconds = 0.0;
  double autoTransitionSeconds = 4.0;
  bool autoTransitionEnabled = true;
  bool deckAAutoFadeEnabled = true;
  bool deckBAutoFadeEnabled = true;
  QString trackBehavior = QStringLiteral("retain");
  QString crossfaderCurve = QStringLiteral("equalPower");
  bool showDeckEqualizer = true;
  bool deckAEqualizerVisible = true;
  bool deckBEqualizerVisible = true;
  QList<double> deckAEqualizerGains = QList<double>(15, 0.0);
  QList<double> deckBEqualizerGains = QList<double>(15, 0.0);
  FillerPlaylistMap unshuffledPlaylists;
  bool autoplayStartsOnDeckB = false;
  bool singlePlaylist = true;
};

// Both readers leave the playlists holding the current name with `tracks`
// as its list, and the index inside `tracks` or -1.
FillerSettings readFillerSettings(const QSettings& store, const FillerSettings& current);
void writeFillerSettings(QSettings& store, const FillerSettings& settings);

FillerSettings readFillerPortableSection(const QJsonObject& section, const QString& platformKey,
                                         const FillerSettings& current, const PortablePathCheck& pathCheck);
// The 25 members; the legacy "playlists" and "unshuffledPlaylists" are read
// only.
QJsonObject writeFillerPortableSection(const FillerSettings& settings, const QString& platformKey);

// The unshuffled orders of an object: its first 100 members, each the
// trimmed name of a known playlist with an array, of which the first
// `limit` elements count when they are strings; each trimmed and cleaned
// and kept when the playlist holds it.
FillerPlaylistMap readUnshuffledPlaylists(const QJsonObject& object, const FillerPlaylistMap& playlists, int limit);

}  // namespace zarn::qtquick
