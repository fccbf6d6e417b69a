/*
 * Loads and saves the filler music settings in the native store and in a portable section that
 * keeps paths and the track index per platform. A reader copies the current settings, overlays the
 * source, then makes the track list and the playlist of the current name agree, and only
 * afterwards limits the index, which refers to the final list. On reading, a playlist stored under
 * the current name wins over the separate track list; on writing, the live tracks replace that
 * playlist. Equalizer gains travel only in the portable form, consumed tracks only in the native
 * one.
 */
#include "settings/background_music_settings.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QVariantList>

#include <cmath>
#include <limits>

#include "music/filler_playlists.h"
#include "settings/settings_store.h"
#include "zarn/setting_limits.h"

namespace zarn::qtquick {
namespace {

// Both readers pass this for the main volume, while the deck gains pass 1.0 in the same place.
constexpr double kDefaultVolume = 0.45;

// Reader and writer both build their names here, so key("volume") is "filler/volume" on either
// side.
QString key(const char* name) { return QStringLiteral("filler/") + QLatin1String(name); }

// The temporary UTF-8 bytes live until the end of the full expression, so the pointer stays valid
// while the result is copied into the QString.
QString fillerMode(const QString& text) { return QString::fromUtf8(zarn_normalize_filler_mode(text.toUtf8().constData())); }

QString crossfaderCurve(const QString& text) {
  return QString::fromUtf8(zarn_normalize_crossfader_curve(text.toUtf8().constData()));
}

// A missing key gives an empty set, not the current one, so reading a store without it clears the
// consumed tracks.
QSet<QString> storedSet(const QSettings& store, const QString& name) {
  const QStringList list = storedStringList(store, name, {});
  return QSet<QString>(list.cbegin(), list.cend());
}

// A QSet has no defined order, so equal sets may give differently ordered lists. The reader turns
// the list back into a set, where order does not matter.
QStringList setList(const QSet<QString>& set) { return QStringList(set.cbegin(), set.cend()); }

// Text that does not parse gives a null document, so damaged JSON reads like an empty object and
// adds no entries.
QJsonObject storedJsonObject(const QSettings& store, const QString& name) {
  const QJsonDocument document = QJsonDocument::fromJson(store.value(name).toByteArray());
  return document.isObject() ? document.object() : QJsonObject();
}

// Holds `tracks` in the playlist of the current name, one way or the other.
void reconcilePlaylists(FillerSettings& s) {
  const auto found = s.playlists.constFind(s.playlistName);
  // With the name "Default", tracks [c] and a stored "Default" of [a, b], the tracks become [a,
  // b]. An empty stored playlist wins as well and empties the tracks. Either way the map holds the
  // current name afterwards.
  if (found != s.playlists.cend()) {
    s.tracks = found.value();
  } else {
    s.playlists.insert(s.playlistName, s.tracks);
  }
}

// -1 means no track is current. With three tracks, index 7 becomes 2, and any negative index
// becomes -1.
int limitedIndex(int index, const QStringList& tracks) {
  if (tracks.isEmpty() || index < 0) return -1;
  return std::min(index, static_cast<int>(tracks.size()) - 1);
}

// Converting a double outside the range of int is undefined, so both ends are tested before the
// cast. A NaN fails both tests, so callers must rule it out first. 2.5 rounds to 3, and 1e12 gives
// the largest int, which limitedIndex() then brings down to the last track.
int saturatedInteger(double value) {
  constexpr double lowest = std::numeric_limits<int>::min();
  constexpr double highest = std::numeric_limits<int>::max();
  if (value <= lowest) return std::numeric_limits<int>::min();
  if (value >= highest) return std::numeric_limits<int>::max();
  return static_cast<int>(std::round(value));
}

// The portable form of one list: strings only, trimmed, accepted by the
// check, cleaned, at most the track limit.
QStringList portablePaths(const QJsonArray& array, const PortablePathCheck& pathCheck) {
  QStringList paths;
  for (const QJsonValue& element : array) {
    // The limit counts accepted paths, so rejected elements take no room from later ones.
    if (paths.size() >= kFillerTrackLimit) break;
    if (!element.isString()) continue;
    const QString path = element.toString().trimmed();
    // The check sees the trimmed path before cleaning; the cleaned form is what gets stored.
    if (pathCheck(path)) paths.append(QDir::cleanPath(path));
  }
  return paths;
}

// The per-platform object, else the legacy one when that is missing or
// empty.
QJsonObject platformObject(const QJsonObject& section, const char* byPlatform, const char* legacy,
                           const QString& platformKey) {
  const QJsonObject own = portableSection(portableSection(section, QString::fromLatin1(byPlatform)), platformKey);
  return own.isEmpty() ? portableSection(section, QString::fromLatin1(legacy)) : own;
}

QJsonArray jsonArray(const QStringList& paths) { return QJsonArray::fromStringList(paths); }

QJsonObject playlistMapObject(const FillerPlaylistMap& map) {
  QJsonObject object;
  for (auto it = map.cbegin(); it != map.cend(); ++it) object.insert(it.key(), jsonArray(it.value()));
  return object;
}

// Every playlist, the current one carrying the live tracks (as the array
// already built for them, so the largest list is converted once).
QJsonObject playlistsObject(const FillerSettings& s, const QJsonArray& tracks) {
  QJsonObject object;
  for (auto it = s.playlists.cbegin(); it != s.playlists.cend(); ++it) {
    // The map's copy of the current playlist may lag behind the live tracks, so it is left out
    // here. Adding the live list after the loop also covers a name the map does not hold yet.
    if (it.key() != s.playlistName) object.insert(it.key(), jsonArray(it.value()));
  }
  object.insert(s.playlistName, tracks);
  return object;
}

// QJsonObject keeps its members sorted by key, so equal contents give equal bytes in whatever
// order they were inserted, and unchanged playlists can be recognized as such.
QByteArray compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

QJsonArray gainArray(const QList<double>& gains) {
  QJsonArray array;
  for (double gain : gains) array.append(gain);
  return array;
}

// The existing list fixes the number of bands: surplus values are ignored, and missing or
// non-numeric ones leave their band alone. Gains [0, 0, 0] overlaid with [3, "x"] can change only
// the first band. An empty list stays empty.
void overlayGains(QList<double>& gains, const QJsonValue& value) {
  if (!value.isArray()) return;
  const QJsonArray array = value.toArray();
  const qsizetype count = std::min<qsizetype>(gains.size(), array.size());
  for (qsizetype band = 0; band < count; ++band) {
    if (array.at(band).isDouble()) gains[band] = zarn_clamp_equalizer_gain_db(array.at(band).toDouble());
  }
}

void takeBool(const QJsonObject& section, const char* member, bool& field) {
  if (const auto value = portableBool(section, QString::fromLatin1(member))) field = *value;
}

// Only an imported number is clamped; a missing one leaves the current fade as it is.
void takeFade(const QJsonObject& section, const char* member, double& field) {
  if (const auto value = portableFiniteNumber(section, QString::fromLatin1(member))) {
    field = zarn_clamp_filler_fade_seconds(*value);
  }
}

}  // namespace

// Keeps an unshuffled order only for playlists that exist, and in it only paths the playlist still
// holds, so tracks removed since then drop out. The playlists must therefore be loaded before this
// is called.
FillerPlaylistMap readUnshuffledPlaylists(const QJsonObject& object, const FillerPlaylistMap& playlists, int limit) {
  FillerPlaylistMap orders;
  int visited = 0;
  // Skipped members count as visited too, which bounds the work on a large object even if none of
  // its names match.
  for (auto it = object.constBegin(); it != object.constEnd() && visited < kFillerUnshuffledMemberLimit;
       ++it, ++visited) {
    const auto playlist = playlists.constFind(it.key().trimmed());
    if (playlist == playlists.cend() || !it.value().isArray()) continue;
    const QJsonArray array = it.value().toArray();
    // A set spares a scan of the whole playlist for each stored path.
    const QSet<QString> known(playlist.value().cbegin(), playlist.value().cend());
    QStringList kept;
    // Here the limit counts the elements looked at, not those kept: with limit 2, [unknown, a, b]
    // yields only a.
    const qsizetype count = std::min<qsizetype>(array.size(), limit);
    for (qsizetype i = 0; i < count; ++i) {
      if (!array.at(i).isString()) continue;
      // Cleaning before the lookup lets "/m/./a.mp3" match a playlist entry "/m/a.mp3".
      const QString path = QDir::cleanPath(array.at(i).toString().trimmed());
      if (known.contains(path)) kept.append(path);
    }
    // Stored under the playlist's own key, not the untrimmed one, and also when no path survived,
    // as an empty list.
    orders.insert(playlist.key(), kept);
  }
  return orders;
}

FillerSettings readFillerSettings(const QSettings& store, const FillerSettings& current) {
  FillerSettings s = current;
  s.tracks = storedStringList(store, key("tracks"), s.tracks);
  s.deckAConsumedTracks = storedSet(store, key("deckAConsumedTracks"));
  s.deckBConsumedTracks = storedSet(store, key("deckBConsumedTracks"));
  // Cut before the playlists are reconciled, because this list may be entered there as the current
  // playlist.
  if (s.tracks.size() > kFillerTrackLimit) s.tracks.resize(kFillerTrackLimit);
  s.playlistName = normalizeFillerPlaylistName(storedText(store, key("playlistName"), QStringLiteral("Default")));

  // Stored playlists are merged into the current ones, replacing those of the same name; the
  // portable reader replaces the whole map instead.
  const QJsonObject stored = storedJsonObject(store, key("playlistsJson"));
  for (auto it = stored.constBegin(); it != stored.constEnd(); ++it) {
    if (!it.value().isArray()) continue;
    QStringList paths;
    for (const QJsonValue& element : it.value().toArray()) {
      if (paths.size() >= kFillerTrackLimit) break;
      // An element that is not a string becomes empty text here and is dropped by the next test.
      // Relative paths are dropped because their meaning would change with the working directory.
      const QString path = element.toString();
      if (!path.isEmpty() && QDir::isAbsolutePath(path)) paths.append(path);
    }
    // Names are normalized as the current playlist name is, otherwise the lookup by that name
    // could miss its own playlist.
    s.playlists.insert(normalizeFillerPlaylistName(it.key()), paths);
  }
  reconcilePlaylists(s);
  // Has to follow the reconciliation, which may have swapped in a list of another length.
  s.currentIndex = limitedIndex(storedInt(store, key("currentIndex"), s.currentIndex), s.tracks);

  s.volume = zarn_clamp_volume(storedDouble(store, key("volume"), s.volume), kDefaultVolume);
  s.crossfader = zarn_clamp_filler_crossfader(storedDouble(store, key("crossfader"), s.crossfader));
  s.mode = fillerMode(storedText(store, key("mode"), s.mode));
  // Only "single", in any case, selects one deck; every other text means "dual".
  s.deckMode = storedText(store, key("deckMode"), s.deckMode).toLower() == QLatin1String("single")
                   ? QStringLiteral("single")
                   : QStringLiteral("dual");
  s.shuffle = storedBool(store, key("shuffle"), s.shuffle);
  s.deckAGain = zarn_clamp_volume(storedDouble(store, key("deckAGain"), s.deckAGain), 1.0);
  s.deckBGain = zarn_clamp_volume(storedDouble(store, key("deckBGain"), s.deckBGain), 1.0);
  s.fadeInSeconds = zarn_clamp_filler_fade_seconds(storedDouble(store, key("fadeInSeconds"), s.fadeInSeconds));
  s.fadeOutSeconds = zarn_clamp_filler_fade_seconds(storedDouble(store, key("fadeOutSeconds"), s.fadeOutSeconds));
  s.autoTransitionSeconds =
      zarn_clamp_filler_fade_seconds(storedDouble(store, key("autoTransitionSeconds"), s.autoTransitionSeconds));
  s.singlePlaylist = storedBool(store, key("singlePlaylist"), s.singlePlaylist);
  s.autoplayStartsOnDeckB = storedBool(store, key("autoplayStartsOnDeckB"), s.autoplayStartsOnDeckB);
  s.autoTransitionEnabled = storedBool(store, key("autoTransitionEnabled"), s.autoTransitionEnabled);
  s.deckAAutoFadeEnabled = storedBool(store, key("deckAAutoFadeEnabled"), s.deckAAutoFadeEnabled);
  s.deckBAutoFadeEnabled = storedBool(store, key("deckBAutoFadeEnabled"), s.deckBAutoFadeEnabled);
  s.trackBehavior = storedText(store, key("trackBehavior"), s.trackBehavior).compare(QLatin1String("delete"),
                                                                                       Qt::CaseInsensitive) == 0
                        ? QStringLiteral("delete")
                        : QStringLiteral("retain");
  s.crossfaderCurve = crossfaderCurve(storedText(store, key("crossfaderCurve"), s.crossfaderCurve));
  s.showDeckEqualizer = storedBool(store, key("showDeckEqualizer"), s.showDeckEqualizer);
  s.deckAEqualizerVisible = storedBool(store, key("deckAEqualizerVisible"), s.deckAEqualizerVisible);
  s.deckBEqualizerVisible = storedBool(store, key("deckBEqualizerVisible"), s.deckBEqualizerVisible);
  // Comes after the reconciliation so that the current playlist, which may only have been added
  // there, can keep its order too.
  s.unshuffledPlaylists =
      readUnshuffledPlaylists(storedJsonObject(store, key("unshuffledPlaylistsJson")), s.playlists, kFillerTrackLimit);
  return s;
}

void writeFillerSettings(QSettings& store, const FillerSettings& s) {
  // Taking a QVariant lets texts, numbers, lists and JSON bytes share one writer that adds the key
  // prefix.
  const auto write = [&store](const char* name, const QVariant& value) { writeSettingIfChanged(store, key(name), value); };
  write("tracks", s.tracks);
  write("deckAConsumedTracks", setList(s.deckAConsumedTracks));
  write("deckBConsumedTracks", setList(s.deckBConsumedTracks));
  write("playlistName", s.playlistName);
  // The live tracks are stored twice, under "tracks" and inside this map under the current name,
  // so both agree when the next read reconciles them.
  write("playlistsJson", compact(playlistsObject(s, jsonArray(s.tracks))));
  write("unshuffledPlaylistsJson", compact(playlistMapObject(s.unshuffledPlaylists)));
  write("currentIndex", s.currentIndex);
  write("volume", s.volume);
  write("crossfader", s.crossfader);
  write("mode", s.mode);
  write("deckMode", s.deckMode);
  write("shuffle", s.shuffle);
  write("deckAGain", s.deckAGain);
  write("deckBGain", s.deckBGain);
  write("fadeInSeconds", s.fadeInSeconds);
  write("fadeOutSeconds", s.fadeOutSeconds);
  write("autoTransitionSeconds", s.autoTransitionSeconds);
  write("autoTransitionEnabled", s.autoTransitionEnabled);
  write("singlePlaylist", s.singlePlaylist);
  write("autoplayStartsOnDeckB", s.autoplayStartsOnDeckB);
  write("deckAAutoFadeEnabled", s.deckAAutoFadeEnabled);
  write("deckBAutoFadeEnabled", s.deckBAutoFadeEnabled);
  write("trackBehavior", s.trackBehavior);
  write("crossfaderCurve", s.crossfaderCurve);
  write("showDeckEqualizer", s.showDeckEqualizer);
  write("deckAEqualizerVisible", s.deckAEqualizerVisible);
  write("deckBEqualizerVisible", s.deckBEqualizerVisible);
}

FillerSettings readFillerPortableSection(const QJsonObject& section, const QString& platformKey,
                                         const FillerSettings& current, const PortablePathCheck& pathCheck) {
  FillerSettings s = current;
  s.mode = fillerMode(portableString(section, QStringLiteral("mode")).value_or(s.mode));
  takeBool(section, "shuffle", s.shuffle);

  // The fraction "volume" outranks "volumePercent", which is read only when the former is not a
  // number: a percentage of 45 gives 0.45. A fraction that is not finite keeps the current volume
  // without trying the percentage.
  double volume = s.volume;
  const QJsonValue volumeValue = section.value(QStringLiteral("volume"));
  if (volumeValue.isDouble()) {
    if (std::isfinite(volumeValue.toDouble())) volume = volumeValue.toDouble();
  } else {
    volume = portableFiniteNumber(section, QStringLiteral("volumePercent")).value_or(s.volume * 100.0) / 100.0;
  }
  s.volume = zarn_clamp_volume(volume, kDefaultVolume);

  takeFade(section, "fadeInSeconds", s.fadeInSeconds);
  takeFade(section, "fadeOutSeconds", s.fadeOutSeconds);
  takeFade(section, "autoTransitionSeconds", s.autoTransitionSeconds);
  takeBool(section, "singlePlaylist", s.singlePlaylist);
  takeBool(section, "autoplayStartsOnDeckB", s.autoplayStartsOnDeckB);
  takeBool(section, "autoTransitionEnabled", s.autoTransitionEnabled);
  takeBool(section, "deckAAutoFadeEnabled", s.deckAAutoFadeEnabled);
  takeBool(section, "deckBAutoFadeEnabled", s.deckBAutoFadeEnabled);
  s.crossfaderCurve = crossfaderCurve(portableString(section, QStringLiteral("crossfaderCurve")).value_or(s.crossfaderCurve));
  takeBool(section, "showDeckEqualizer", s.showDeckEqualizer);
  takeBool(section, "deckAEqualizerVisible", s.deckAEqualizerVisible);
  takeBool(section, "deckBEqualizerVisible", s.deckBEqualizerVisible);
  overlayGains(s.deckAEqualizerGains, section.value(QStringLiteral("deckAEqualizerGains")));
  overlayGains(s.deckBEqualizerGains, section.value(QStringLiteral("deckBEqualizerGains")));

  const QJsonValue ownTracks =
      portableSection(section, QStringLiteral("tracksByPlatform")).value(platformKey);
  // An array for this platform counts even when it is empty and then clears the tracks. The shared
  // list replaces them only if some path passes the check, so a list made entirely of unusable
  // paths leaves the current tracks alone.
  if (ownTracks.isArray()) {
    s.tracks = portablePaths(ownTracks.toArray(), pathCheck);
  } else {
    const QStringList legacy = portablePaths(section.value(QStringLiteral("tracks")).toArray(), pathCheck);
    if (!legacy.isEmpty()) s.tracks = legacy;
  }

  const QJsonObject playlistObject = platformObject(section, "playlistsByPlatform", "playlists", platformKey);
  FillerPlaylistMap playlists;
  for (auto it = playlistObject.constBegin(); it != playlistObject.constEnd(); ++it) {
    if (it.value().isArray()) {
      playlists.insert(normalizeFillerPlaylistName(it.key()), portablePaths(it.value().toArray(), pathCheck));
    }
  }
  // The map is replaced as a whole, not merged, and only if the section held at least one array.
  // An empty array still counts as a playlist.
  if (!playlists.isEmpty()) s.playlists = playlists;

  s.playlistName =
      normalizeFillerPlaylistName(portableString(section, QStringLiteral("playlistName")).value_or(s.playlistName));
  // Checked against the playlists just taken over, so orders for replaced playlists do not
  // survive.
  s.unshuffledPlaylists = readUnshuffledPlaylists(
      platformObject(section, "unshuffledPlaylistsByPlatform", "unshuffledPlaylists", platformKey), s.playlists,
      kFillerTrackLimit);
  // The tracks read above give way if the section also has a playlist of the current name: tracks
  // [a] with "Default" as [a, b] end as [a, b].
  reconcilePlaylists(s);

  // The platform's own index outranks the shared one, and the current index remains if neither is
  // usable. An own index that is not finite does not fall through to the shared one.
  int index = s.currentIndex;
  const QJsonValue ownIndex = portableSection(section, QStringLiteral("currentIndexByPlatform")).value(platformKey);
  if (ownIndex.isDouble()) {
    if (std::isfinite(ownIndex.toDouble())) index = saturatedInteger(ownIndex.toDouble());
  } else if (const auto legacy = portableFiniteNumber(section, QStringLiteral("currentIndex"))) {
    index = saturatedInteger(*legacy);
  }
  s.currentIndex = limitedIndex(index, s.tracks);
  return s;
}

// Tracks and index are written both plainly and under the platform key, and the reader prefers the
// latter. Playlists and their unshuffled orders appear only under the key, and each of these
// objects holds this one platform alone.
QJsonObject writeFillerPortableSection(const FillerSettings& s, const QString& platformKey) {
  const QJsonArray tracks = jsonArray(s.tracks);
  // The percentage is rounded, so 0.456 goes out as 46. Reading back loses nothing by it, because
  // the exact "volume" beside it is preferred.
  return QJsonObject{
      {QStringLiteral("mode"), s.mode},
      {QStringLiteral("shuffle"), s.shuffle},
      {QStringLiteral("volume"), s.volume},
      {QStringLiteral("volumePercent"), static_cast<int>(std::round(s.volume * 100.0))},
      {QStringLiteral("fadeInSeconds"), s.fadeInSeconds},
      {QStringLiteral("fadeOutSeconds"), s.fadeOutSeconds},
      {QStringLiteral("autoTransitionSeconds"), s.autoTransitionSeconds},
      {QStringLiteral("autoTransitionEnabled"), s.autoTransitionEnabled},
      {QStringLiteral("autoplayStartsOnDeckB"), s.autoplayStartsOnDeckB},
      {QStringLiteral("singlePlaylist"), s.singlePlaylist},
      {QStringLiteral("deckAAutoFadeEnabled"), s.deckAAutoFadeEnabled},
      {QStringLiteral("deckBAutoFadeEnabled"), s.deckBAutoFadeEnabled},
      {QStringLiteral("crossfaderCurve"), s.crossfaderCurve},
      {QStringLiteral("showDeckEqualizer"), s.showDeckEqualizer},
      {QStringLiteral("deckAEqualizerVisible"), s.deckAEqualizerVisible},
      {QStringLiteral("deckBEqualizerVisible"), s.deckBEqualizerVisible},
      {QStringLiteral("deckAEqualizerGains"), gainArray(s.deckAEqualizerGains)},
      {QStringLiteral("deckBEqualizerGains"), gainArray(s.deckBEqualizerGains)},
      {QStringLiteral("tracks"), tracks},
      {QStringLiteral("tracksByPlatform"), QJsonObject{{platformKey, tracks}}},
      {QStringLiteral("currentIndex"), s.currentIndex},
      {QStringLiteral("currentIndexByPlatform"), QJsonObject{{platformKey, s.currentIndex}}},
      {QStringLiteral("playlistName"), s.playlistName},
      {QStringLiteral("playlistsByPlatform"), QJsonObject{{platformKey, playlistsObject(s, tracks)}}},
      {QStringLiteral("unshuffledPlaylistsByPlatform"),
       QJsonObject{{platformKey, playlistMapObject(s.unshuffledPlaylists)}}},
  };
}

}  // namespace zarn::qtquick
