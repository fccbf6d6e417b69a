// The playback settings record: tempo and key, the four volumes, the output
// device, jog and skip, the gap killer, start/stop protection, the status
// colours, quit protection, the rotation workflow switches, Safety Mode,
// karaoke fades and the equalisers. Native keys in several groups
// ("playback", "audio", "application", "workflow", "soundboard",
// "equalizer"); portable sections "playback" and "audio". Tempo, the band
// lock and the gain lists stay out of the portable document. Pure value
// functions.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QSettings>
#include <QString>

namespace zarn::qtquick {

inline constexpr int kPlaybackEqualizerBands = 15;

struct PlaybackSettings {
  double playbackTempo = 1.0;
  int playbackKeySemitones = 0;
  double appVolume = 0.8;
  double soundboardVolume = 1.0;
  double musicVolume = 0.85;
  double masterVolumeAtStartup = 0.85;
  QString audioOutputDeviceId;
  int jogSeconds = 5;
  int ruzazidSkipSeconds = 3;
  bool gapKillerEnabled = false;
  int gapKillerKeepSeconds = 1;
  bool showRemainingTime = false;
  QString startStopProtection = QStringLiteral("doubleClick");
  bool overrideStatusColors = true;
  QString playbackCautionColor = QStringLiteral("#D29922");
  QString playbackGoColor = QStringLiteral("#18A957");
  QString playbackNoGoColor = QStringLiteral("#D33F3F");
  QString playbackHotColor = QStringLiteral("#D33F3F");
  bool quitProtectionEnabled = true;
  bool showProfileChooserAtStartup = true;
  bool moveSingerToBottomWhenLive = false;
  QString singerRotationInsertMode = QStringLiteral("half");
  bool queueRemovesLoadedSongs = true;
  bool safetyMode = true;
  bool autoOpenSongPickerAfterSingerAdd = true;
  bool closeSongPickerAfterQueue = true;
  bool titleCaseSingerNames = true;
  bool crossfadeEnabled = false;
  int introFadeSeconds = 0;
  int outroFadeSeconds = 0;
  bool equalizerProfilesPersist = true;
  bool equalizerResetOnProfileChange = false;
  bool equalizerBandsLocked = false;
  QList<double> equalizerGains = QList<double>(kPlaybackEqualizerBands, 0.0);
  QList<double> fillerDeckAEqualizerGains = QList<double>(kPlaybackEqualizerBands, 0.0);
  QList<double> fillerDeckBEqualizerGains = QList<double>(kPlaybackEqualizerBands, 0.0);
};

// A stored start/stop protection other than the three words keeps the
// current one. The deck equaliser gains come back from their native copy,
// which the portable "filler" section may then replace.
PlaybackSettings readPlaybackSettings(const QSettings& store, const PlaybackSettings& defaults);
// Every key, and "equalizer/appliesToFiller" as false.
void writePlaybackSettings(QSettings& store, const PlaybackSettings& settings);

PlaybackSettings readPlaybackPortableSection(const QJsonObject& playback, const QJsonObject& audio,
                                             const PlaybackSettings& defaults);
// The 33 members of "playback", with the derived protection flag and the
// two percent volumes.
QJsonObject writePlaybackPortableSection(const PlaybackSettings& settings);
// "outputDeviceId" alone.
QJsonObject writeAudioPortableSection(const PlaybackSettings& settings);

}  // namespace zarn::qtquick
