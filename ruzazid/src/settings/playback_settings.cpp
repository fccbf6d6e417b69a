/*
 * Moves the playback record between memory, the native store and the portable JSON sections. Flags
 * and status colours are driven by tables whose rows join a native key, a portable member and a
 * pointer to the field, so the same row serves both readers and both writers; the other fields are
 * spelled out in each function. A reader copies the given defaults and replaces what its source
 * supplies, passing numbers through clamps. The writers do not clamp. Tempo, the equalizer gains
 * and the band lock exist only in the native form, and the output device has a portable section of
 * its own.
 */
#include "settings/playback_settings.h"

#include <QJsonArray>
#include <QVariantList>

#include <array>
#include <cmath>

#include "appearance/hex_color.h"
#include "audio/equalizer_gains.h"
#include "rotation/rotation_insert_mode.h"
#include "settings/portable_members.h"
#include "settings/settings_store.h"
#include "zarn/setting_limits.h"

namespace zarn::qtquick {
namespace {

// Handed to zarn_clamp_volume as second argument for the music volume in both readers. The app and
// soundboard volumes pass their own current value there instead.
constexpr double kDefaultMusicVolume = 0.85;

// `key` is the native settings path and `member` the name in the portable section. Both are
// storage formats: changing either text cuts the field off from values already saved under it.
struct BoolEntry {
  const char* key;
  const char* member;
  bool PlaybackSettings::*field;
};

// The array size has to match the rows. One row too many does not compile, but one too few leaves
// an entry with null texts and a null field pointer, which the loops would then use.
const std::array<BoolEntry, 3> kProtectionFlags{{
    {"application/quitProtection", "quitProtectionEnabled", &PlaybackSettings::quitProtectionEnabled},
    {"application/showProfileChooserAtStartup", "showProfileChooserAtStartup",
     &PlaybackSettings::showProfileChooserAtStartup},
    {"playback/moveSingerOnStart", "moveSingerToBottomWhenLive", &PlaybackSettings::moveSingerToBottomWhenLive},
}};

// The tables group fields by where the loops handle them, not by key group: crossfade sits here
// with a "playback/" key among the "workflow/" ones.
const std::array<BoolEntry, 4> kWorkflowFlags{{
    {"workflow/autoOpenSongPicker", "autoOpenSongPickerAfterSingerAdd",
     &PlaybackSettings::autoOpenSongPickerAfterSingerAdd},
    {"workflow/closeSongPickerAfterQueue", "closeSongPickerAfterQueue", &PlaybackSettings::closeSongPickerAfterQueue},
    {"workflow/titleCaseSingerNames", "titleCaseSingerNames", &PlaybackSettings::titleCaseSingerNames},
    {"playback/crossfadeEnabled", "crossfadeEnabled", &PlaybackSettings::crossfadeEnabled},
}};

const std::array<BoolEntry, 2> kEqualizerFlags{{
    {"equalizer/profilesPersist", "equalizerProfilesPersist", &PlaybackSettings::equalizerProfilesPersist},
    {"equalizer/resetOnProfileChange", "equalizerResetOnProfileChange",
     &PlaybackSettings::equalizerResetOnProfileChange},
}};

// `fallback` goes to normalizedHexColor along with the text read, so it is a fixed colour from the
// table and not the colour the record held before.
struct ColorEntry {
  const char* key;
  const char* member;
  QString PlaybackSettings::*field;
  const char* fallback;
};

const std::array<ColorEntry, 4> kColors{{
    {"playback/cautionColor", "cautionColor", &PlaybackSettings::playbackCautionColor, "#D29922"},
    {"playback/goColor", "goColor", &PlaybackSettings::playbackGoColor, "#18A957"},
    {"playback/noGoColor", "noGoColor", &PlaybackSettings::playbackNoGoColor, "#D33F3F"},
    {"playback/hotColor", "hotColor", &PlaybackSettings::playbackHotColor, "#D33F3F"},
}};

// The comparison is exact, so "None" or a word with a space around it is not recognised and both
// readers treat it as unknown.
bool isProtectionWord(const QString& text) {
  return text == QLatin1String("none") || text == QLatin1String("confirmation") ||
         text == QLatin1String("doubleClick");
}

// Bounds both the skip length and the seconds the gap killer keeps: 12 becomes 10 and -3 becomes
// 0.
int clampSkipSeconds(int value) { return std::clamp(value, 0, 10); }

// The stored list (the INI gives texts back) over the bands, as far as both
// reach.
void overlayStoredGains(QList<double>& gains, const QVariant& stored) {
  // A missing key arrives as an invalid variant, which gives an empty list, so the loop does not
  // run and the gains stay as they were.
  const QVariantList values = stored.toList();
  // The shorter length wins, so the number of bands never changes here. With ten bands and three
  // stored values, bands 0 to 2 are replaced and the other seven keep their gain.
  const qsizetype count = std::min(gains.size(), values.size());
  for (qsizetype band = 0; band < count; ++band) {
    // A text such as "3.5" converts to its number; one that does not convert counts as 0.0.
    gains[band] = zarn_clamp_equalizer_gain_db(values.at(band).toDouble());
  }
}

// A member for which portableBool gives no value leaves the field alone, so a partial document
// changes only what it names.
void takeBool(const QJsonObject& section, const char* member, bool& field) {
  if (const auto value = portableBool(section, QString::fromLatin1(member))) field = *value;
}

// Rounding matters because the product can fall just short: 0.29 * 100.0 is slightly below 29, and
// a plain cast would give 28.
int percentOf(double volume) { return static_cast<int>(std::round(volume * 100.0)); }

// A number member, else the percent member (default: the current value),
// divided by 100.
double portableVolume(const QJsonObject& section, const char* member, const char* percentMember, double current) {
  // The type decides, not mere presence: a "musicVolume" holding text is passed over and the
  // percent member gets its turn.
  if (section.value(QString::fromLatin1(member)).isDouble()) {
    return section.value(QString::fromLatin1(member)).toDouble();
  }
  // A percent of 70 gives 0.7. With neither member usable the current value is scaled up and down
  // again and so comes back, apart from possible rounding in the last digits. The callers do the
  // clamping.
  return portableFiniteNumber(section, QString::fromLatin1(percentMember)).value_or(current * 100.0) / 100.0;
}

}  // namespace

// Each read passes the field's present value as its default, so the copy made first decides what a
// missing key means. The order matters where one field leans on another, as the start-up master
// volume does on the music volume.
PlaybackSettings readPlaybackSettings(const QSettings& store, const PlaybackSettings& defaults) {
  PlaybackSettings s = defaults;
  s.playbackTempo = zarn_clamp_tempo(storedDouble(store, QStringLiteral("playback/tempo"), s.playbackTempo));
  s.playbackKeySemitones =
      zarn_clamp_key_semitones(storedInt(store, QStringLiteral("playback/keySemitones"), s.playbackKeySemitones));
  s.appVolume = zarn_clamp_volume(storedDouble(store, QStringLiteral("playback/appVolume"), s.appVolume), s.appVolume);
  s.soundboardVolume = zarn_clamp_volume(
      storedDouble(store, QStringLiteral("soundboard/volume"), s.soundboardVolume), s.soundboardVolume);
  s.musicVolume = zarn_clamp_volume(storedDouble(store, QStringLiteral("playback/musicVolume"), s.musicVolume),
                                    kDefaultMusicVolume);
  s.audioOutputDeviceId = storedText(store, QStringLiteral("audio/outputDeviceId"), s.audioOutputDeviceId).trimmed();

  const QString masterKey = QStringLiteral("playback/masterVolumeAtStartup");
  if (store.contains(masterKey)) {
    bool converts = false;
    const double stored = store.value(masterKey).toDouble(&converts);
    // Only a value that converts to a number replaces the default. The second argument is the
    // music volume read just above, so that read has to stay ahead of this one.
    if (converts) s.masterVolumeAtStartup = zarn_clamp_volume(stored, s.musicVolume);
  }

  s.jogSeconds = zarn_clamp_jog_seconds(storedInt(store, QStringLiteral("playback/jogSeconds"), s.jogSeconds));
  s.ruzazidSkipSeconds =
      clampSkipSeconds(storedInt(store, QStringLiteral("playback/ruzazidSkipSeconds"), s.ruzazidSkipSeconds));
  s.gapKillerEnabled = storedBool(store, QStringLiteral("playback/gapKillerEnabled"), s.gapKillerEnabled);
  s.gapKillerKeepSeconds =
      clampSkipSeconds(storedInt(store, QStringLiteral("playback/gapKillerKeepSeconds"), s.gapKillerKeepSeconds));
  s.showRemainingTime = storedBool(store, QStringLiteral("playback/showRemainingTime"), s.showRemainingTime);

  // An unknown word keeps the protection the operator has: switching it
  // off would let one stray click stop a singer.
  const QString protection = storedText(store, QStringLiteral("playback/startStopProtection"), s.startStopProtection);
  if (isProtectionWord(protection)) s.startStopProtection = protection;

  s.overrideStatusColors = storedBool(store, QStringLiteral("playback/overrideStatusColors"), s.overrideStatusColors);
  for (const ColorEntry& entry : kColors) {
    // With no stored colour the record's own default goes through the same normalising, so the
    // field holds that function's result either way.
    s.*entry.field = normalizedHexColor(storedText(store, QString::fromLatin1(entry.key), s.*entry.field),
                                        QString::fromLatin1(entry.fallback));
  }
  for (const BoolEntry& entry : kProtectionFlags) {
    s.*entry.field = storedBool(store, QString::fromLatin1(entry.key), s.*entry.field);
  }
  s.singerRotationInsertMode = normalizedRotationInsertMode(
      storedText(store, QStringLiteral("workflow/singerRotationInsertMode"), s.singerRotationInsertMode));
  s.queueRemovesLoadedSongs =
      storedBool(store, QStringLiteral("playback/queueRemovesLoadedSongs"), s.queueRemovesLoadedSongs);

  const QString safetyKey = QStringLiteral("playback/safetyMode");
  const QString proModeKey = QStringLiteral("playback/proMode");
  // The newer key wins when both exist. The older one has the opposite sense, so a stored
  // "proMode" of true gives a safety mode of false; its default is inverted as well, so that the
  // outer negation restores the current value.
  if (store.contains(safetyKey)) {
    s.safetyMode = storedBool(store, safetyKey, s.safetyMode);
  } else if (store.contains(proModeKey)) {
    s.safetyMode = !storedBool(store, proModeKey, !s.safetyMode);
  }

  for (const BoolEntry& entry : kWorkflowFlags) {
    s.*entry.field = storedBool(store, QString::fromLatin1(entry.key), s.*entry.field);
  }
  s.introFadeSeconds =
      zarn_clamp_fade_seconds(storedInt(store, QStringLiteral("playback/introFadeSeconds"), s.introFadeSeconds));
  s.outroFadeSeconds =
      zarn_clamp_fade_seconds(storedInt(store, QStringLiteral("playback/outroFadeSeconds"), s.outroFadeSeconds));
  for (const BoolEntry& entry : kEqualizerFlags) {
    s.*entry.field = storedBool(store, QString::fromLatin1(entry.key), s.*entry.field);
  }
  s.equalizerBandsLocked = storedBool(store, QStringLiteral("equalizer/bandsLocked"), s.equalizerBandsLocked);

  overlayStoredGains(s.equalizerGains, store.value(QStringLiteral("equalizer/gains")));
  overlayStoredGains(s.fillerDeckAEqualizerGains, store.value(QStringLiteral("equalizer/fillerDeckAGains")));
  overlayStoredGains(s.fillerDeckBEqualizerGains, store.value(QStringLiteral("equalizer/fillerDeckBGains")));
  return s;
}

// Values go out as the record holds them. Limits are applied when they are read back, so a number
// out of range set in memory is stored as such.
void writePlaybackSettings(QSettings& store, const PlaybackSettings& s) {
  const auto write = [&store](const char* key, const QVariant& value) {
    writeSettingIfChanged(store, QString::fromLatin1(key), value);
  };
  write("playback/tempo", s.playbackTempo);
  write("playback/keySemitones", s.playbackKeySemitones);
  write("playback/appVolume", s.appVolume);
  write("soundboard/volume", s.soundboardVolume);
  write("playback/musicVolume", s.musicVolume);
  write("playback/masterVolumeAtStartup", s.masterVolumeAtStartup);
  write("audio/outputDeviceId", s.audioOutputDeviceId);
  write("playback/jogSeconds", s.jogSeconds);
  write("playback/ruzazidSkipSeconds", s.ruzazidSkipSeconds);
  write("playback/gapKillerEnabled", s.gapKillerEnabled);
  write("playback/gapKillerKeepSeconds", s.gapKillerKeepSeconds);
  write("playback/showRemainingTime", s.showRemainingTime);
  write("playback/startStopProtection", s.startStopProtection);
  write("playback/overrideStatusColors", s.overrideStatusColors);
  for (const ColorEntry& entry : kColors) write(entry.key, s.*entry.field);
  for (const BoolEntry& entry : kProtectionFlags) write(entry.key, s.*entry.field);
  write("workflow/singerRotationInsertMode", s.singerRotationInsertMode);
  write("playback/queueRemovesLoadedSongs", s.queueRemovesLoadedSongs);
  // Only the newer key is written. Once it exists the reader no longer looks at
  // "playback/proMode", so an old value left in the store has no effect.
  write("playback/safetyMode", s.safetyMode);
  for (const BoolEntry& entry : kWorkflowFlags) write(entry.key, s.*entry.field);
  write("playback/introFadeSeconds", s.introFadeSeconds);
  write("playback/outroFadeSeconds", s.outroFadeSeconds);
  for (const BoolEntry& entry : kEqualizerFlags) write(entry.key, s.*entry.field);
  write("equalizer/bandsLocked", s.equalizerBandsLocked);
  write("equalizer/gains", variantsFromGains(s.equalizerGains));
  write("equalizer/fillerDeckAGains", variantsFromGains(s.fillerDeckAEqualizerGains));
  write("equalizer/fillerDeckBGains", variantsFromGains(s.fillerDeckBEqualizerGains));
  // Stored as false whatever the record holds. The filler decks have gain lists of their own,
  // written just above, and readPlaybackSettings does not consult this key.
  write("equalizer/appliesToFiller", false);
}

// The device id comes from `audio` and everything else from `playback`. Fields without a portable
// member, such as the tempo and the equalizer gains, keep the values from `defaults`.
PlaybackSettings readPlaybackPortableSection(const QJsonObject& playback, const QJsonObject& audio,
                                             const PlaybackSettings& defaults) {
  PlaybackSettings s = defaults;
  // Returns an optional, so a given 0 can be told from a missing member: a fade of 0 is taken, an
  // absent one leaves the field.
  const auto integer = [&playback](const char* member) {
    return portableInteger(playback, QString::fromLatin1(member));
  };

  // A known word wins. Otherwise the older yes/no member decides, true giving "doubleClick" and
  // false "none"; with neither, the current protection stays. The word must be tried first because
  // "confirmation" has no yes/no form: the writer puts false beside it, which alone would read
  // back as "none".
  const std::optional<QString> protection = portableString(playback, QStringLiteral("startStopProtection"));
  if (protection && isProtectionWord(*protection)) {
    s.startStopProtection = *protection;
  } else if (const auto doubleClick = portableBool(playback, QStringLiteral("doubleClickRequiredForPlayStop"))) {
    s.startStopProtection = *doubleClick ? QStringLiteral("doubleClick") : QStringLiteral("none");
  }

  for (const ColorEntry& entry : kColors) {
    s.*entry.field = normalizedHexColor(portableString(playback, QString::fromLatin1(entry.member)).value_or(s.*entry.field),
                                        QString::fromLatin1(entry.fallback));
  }
  s.singerRotationInsertMode = normalizedRotationInsertMode(
      portableString(playback, QStringLiteral("singerRotationInsertMode")).value_or(s.singerRotationInsertMode));

  // Presence decides here, so a "safetyMode" without a usable value keeps the current setting and
  // "proMode" is still ignored.
  if (playback.contains(QStringLiteral("safetyMode"))) {
    takeBool(playback, "safetyMode", s.safetyMode);
  } else {
    // Without "proMode" the two negations cancel and the current safety mode is kept.
    s.safetyMode = !portableBool(playback, QStringLiteral("proMode")).value_or(!s.safetyMode);
  }

  s.musicVolume =
      zarn_clamp_volume(portableVolume(playback, "musicVolume", "musicVolumePercent", s.musicVolume), kDefaultMusicVolume);
  s.appVolume = zarn_clamp_volume(portableVolume(playback, "appVolume", "appVolumePercent", s.appVolume), s.appVolume);
  // The soundboard and master volumes have no percent member, so a missing or unusable number
  // simply leaves them unchanged.
  if (const auto volume = portableFiniteNumber(playback, QStringLiteral("soundboardVolume"))) {
    s.soundboardVolume = zarn_clamp_volume(*volume, s.soundboardVolume);
  }
  if (const auto volume = portableFiniteNumber(playback, QStringLiteral("masterVolumeAtStartup"))) {
    // Unlike the native reader, this passes the field's own value as second argument, not the
    // music volume.
    s.masterVolumeAtStartup = zarn_clamp_volume(*volume, s.masterVolumeAtStartup);
  }
  s.audioOutputDeviceId =
      portableString(audio, QStringLiteral("outputDeviceId")).value_or(s.audioOutputDeviceId).trimmed();

  if (const auto value = integer("jogSeconds")) s.jogSeconds = zarn_clamp_jog_seconds(*value);
  if (const auto value = integer("ruzazidSkipSeconds")) s.ruzazidSkipSeconds = clampSkipSeconds(*value);
  if (const auto value = integer("gapKillerKeepSeconds")) s.gapKillerKeepSeconds = clampSkipSeconds(*value);
  if (const auto value = integer("playbackKeySemitones")) s.playbackKeySemitones = zarn_clamp_key_semitones(*value);
  if (const auto value = integer("introFadeSeconds")) s.introFadeSeconds = zarn_clamp_fade_seconds(*value);
  if (const auto value = integer("outroFadeSeconds")) s.outroFadeSeconds = zarn_clamp_fade_seconds(*value);

  takeBool(playback, "gapKillerEnabled", s.gapKillerEnabled);
  takeBool(playback, "showRemainingTime", s.showRemainingTime);
  takeBool(playback, "overrideStatusColors", s.overrideStatusColors);
  takeBool(playback, "queueRemovesLoadedSongs", s.queueRemovesLoadedSongs);
  // All three flag tables are read from the one playback section, although their native keys are
  // spread over several groups.
  for (const BoolEntry& entry : kProtectionFlags) takeBool(playback, entry.member, s.*entry.field);
  for (const BoolEntry& entry : kWorkflowFlags) takeBool(playback, entry.member, s.*entry.field);
  for (const BoolEntry& entry : kEqualizerFlags) takeBool(playback, entry.member, s.*entry.field);
  return s;
}

// Some values are written in two forms: a music volume of 0.854 also gives a percent of 85, and
// the protection word also gives a yes/no member. readPlaybackPortableSection prefers the fuller
// form, so the rounded or narrowed one does not reduce what it reads back.
QJsonObject writePlaybackPortableSection(const PlaybackSettings& s) {
  QJsonObject section{
      {QStringLiteral("playbackKeySemitones"), s.playbackKeySemitones},
      {QStringLiteral("appVolume"), s.appVolume},
      {QStringLiteral("appVolumePercent"), percentOf(s.appVolume)},
      {QStringLiteral("soundboardVolume"), s.soundboardVolume},
      {QStringLiteral("musicVolume"), s.musicVolume},
      {QStringLiteral("musicVolumePercent"), percentOf(s.musicVolume)},
      {QStringLiteral("masterVolumeAtStartup"), s.masterVolumeAtStartup},
      {QStringLiteral("jogSeconds"), s.jogSeconds},
      {QStringLiteral("ruzazidSkipSeconds"), s.ruzazidSkipSeconds},
      {QStringLiteral("gapKillerEnabled"), s.gapKillerEnabled},
      {QStringLiteral("gapKillerKeepSeconds"), s.gapKillerKeepSeconds},
      {QStringLiteral("showRemainingTime"), s.showRemainingTime},
      {QStringLiteral("startStopProtection"), s.startStopProtection},
      {QStringLiteral("doubleClickRequiredForPlayStop"), s.startStopProtection == QLatin1String("doubleClick")},
      {QStringLiteral("overrideStatusColors"), s.overrideStatusColors},
      {QStringLiteral("singerRotationInsertMode"), s.singerRotationInsertMode},
      {QStringLiteral("queueRemovesLoadedSongs"), s.queueRemovesLoadedSongs},
      {QStringLiteral("safetyMode"), s.safetyMode},
      {QStringLiteral("introFadeSeconds"), s.introFadeSeconds},
      {QStringLiteral("outroFadeSeconds"), s.outroFadeSeconds},
  };
  // insert() replaces a member of the same name, so a table row must not reuse a name from the
  // list above or from another row, or it would silently overwrite that value.
  for (const ColorEntry& entry : kColors) section.insert(QString::fromLatin1(entry.member), s.*entry.field);
  for (const BoolEntry& entry : kProtectionFlags) section.insert(QString::fromLatin1(entry.member), s.*entry.field);
  for (const BoolEntry& entry : kWorkflowFlags) section.insert(QString::fromLatin1(entry.member), s.*entry.field);
  for (const BoolEntry& entry : kEqualizerFlags) section.insert(QString::fromLatin1(entry.member), s.*entry.field);
  return section;
}

// Kept apart from the playback section because readPlaybackPortableSection expects the device id
// in its second argument.
QJsonObject writeAudioPortableSection(const PlaybackSettings& s) {
  return QJsonObject{{QStringLiteral("outputDeviceId"), s.audioOutputDeviceId}};
}

}  // namespace zarn::qtquick
