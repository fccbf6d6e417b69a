// The background music record on the interface thread with a 10,000-track
// current playlist and 100 playlists in all: its portable section written
// to JSON text and read back through the section reader, beside
// QJsonDocument serialising and parsing the same lists alone in the same
// run (aim: within 1.5x and under 16 ms); the section's size against the
// document's 1 MiB cap. And 4,096 remembered lyric choices exported from
// and imported into the native store.
#include <benchmark/benchmark.h>

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QTemporaryDir>

#include "bench_application.h"
#include "settings/background_music_settings.h"
#include "settings/embedded_lyric_choices.h"
#include "settings/portable_members.h"

namespace {

using namespace zarn::qtquick;

// Counts the current "Main" playlist too: the loop in largeRecord starts at 1 and adds the other
// 99.
constexpr int kPlaylists = 100;
// Kept small so that the current playlist dominates: the 99 other lists hold 99 x 20 = 1,980 paths
// between them.
constexpr int kOtherPlaylistTracks = 20;
constexpr double kDocumentCap = 1024.0 * 1024.0;

// Paths carry the playlist name as their folder, as in "/music/List 3/track 7.mp3", so no path
// occurs in two differently named lists.
QStringList trackList(const QString& playlist, int count) {
  QStringList tracks;
  tracks.reserve(count);
  for (int i = 0; i < count; ++i) tracks.append(QStringLiteral("/music/%1/track %2.mp3").arg(playlist).arg(i));
  return tracks;
}

// Built on the first call and then shared by the four section and list benchmarks. They call it
// before their timed loops, so building the record is not measured.
const FillerSettings& largeRecord() {
  static const FillerSettings record = [] {
    FillerSettings s;
    s.playlistName = QStringLiteral("Main");
    s.tracks = trackList(s.playlistName, kFillerTrackLimit);
    // The current list is held twice, as the tracks and again under its own name. With 10,000
    // tracks the record therefore writes 10,000 + 10,000 + 1,980 = 21,980 path strings, and
    // listsAlone writes the same number.
    s.playlists.insert(s.playlistName, s.tracks);
    for (int p = 1; p < kPlaylists; ++p) {
      const QString name = QStringLiteral("List %1").arg(p);
      s.playlists.insert(name, trackList(name, kOtherPlaylistTracks));
    }
    s.currentIndex = 42;
    return s;
  }();
  return record;
}

// The same lists as one plain object, without the record's rules.
QJsonObject listsAlone(const FillerSettings& s) {
  // Runs inside the timed write loop, so the reference pays for turning string lists into JSON
  // arrays just as the section writer does.
  QJsonObject playlists;
  for (auto it = s.playlists.cbegin(); it != s.playlists.cend(); ++it) {
    playlists.insert(it.key(), QJsonArray::fromStringList(it.value()));
  }
  return QJsonObject{{QStringLiteral("tracks"), QJsonArray::fromStringList(s.tracks)},
                     {QStringLiteral("playlists"), playlists}};
}

const QString& platformKey() {
  static const QString key = QString::fromLatin1(kPortablePlatformKey);
  return key;
}

// Each pass builds the section from the record and serialises it, so both steps are in the time.
// The record never changes, so the size kept from the last pass holds for every pass.
void BM_FillerSectionWrite(benchmark::State& state) {
  benchApplication();
  const FillerSettings& record = largeRecord();
  qsizetype bytes = 0;
  for (auto _ : state) {
    const QByteArray text =
        QJsonDocument(writeFillerPortableSection(record, platformKey())).toJson(QJsonDocument::Indented);
    bytes = text.size();
    benchmark::DoNotOptimize(text.constData());
  }
  state.counters["section_bytes"] = static_cast<double>(bytes);
  // A fraction of the cap, not a percentage: 524,288 bytes would give 0.5, and a value above 1
  // means the section is larger than 1 MiB.
  state.counters["of_cap"] = static_cast<double>(bytes) / kDocumentCap;
}

void BM_QJsonDocumentListsAloneWrite(benchmark::State& state) {
  benchApplication();
  const FillerSettings& record = largeRecord();
  for (auto _ : state) {
    const QByteArray text = QJsonDocument(listsAlone(record)).toJson(QJsonDocument::Indented);
    benchmark::DoNotOptimize(text.constData());
  }
}

void BM_FillerSectionRead(benchmark::State& state) {
  benchApplication();
  // The text is made once before the loop. toJson() indents by default, so the parser gets the
  // same layout that the write benchmark produces.
  const QByteArray text = QJsonDocument(writeFillerPortableSection(largeRecord(), platformKey())).toJson();
  for (auto _ : state) {
    const QJsonObject section = QJsonDocument::fromJson(text).object();
    benchmark::DoNotOptimize(readFillerPortableSection(section, platformKey(), FillerSettings{}, isPortableAbsolutePath));
  }
}

void BM_QJsonDocumentListsAloneRead(benchmark::State& state) {
  benchApplication();
  const QByteArray text = QJsonDocument(listsAlone(largeRecord())).toJson();
  for (auto _ : state) {
    const QJsonObject object = QJsonDocument::fromJson(text).object();
    // Parsing alone would leave the paths inside JSON values. Copying them out into string lists
    // and a map gives the reference the same kind of end result as the section reader.
    QStringList tracks;
    for (const QJsonValue& value : object.value(QStringLiteral("tracks")).toArray()) tracks.append(value.toString());
    QMap<QString, QStringList> playlists;
    const QJsonObject lists = object.value(QStringLiteral("playlists")).toObject();
    for (auto it = lists.constBegin(); it != lists.constEnd(); ++it) {
      QStringList paths;
      for (const QJsonValue& value : it.value().toArray()) paths.append(value.toString());
      playlists.insert(it.key(), paths);
    }
    benchmark::DoNotOptimize(tracks);
    benchmark::DoNotOptimize(playlists);
  }
}

QJsonObject lyricSelections() {
  QJsonObject selections;
  for (int i = 0; i < kLyricChoiceLimit; ++i) {
    // Each key is the SHA-256 of the decimal text of i, 64 hex digits long. Distinct numbers give
    // distinct keys, so no insert replaces an earlier one and the object reaches the full limit.
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::number(i), QCryptographicHash::Sha256).toHex());
    selections.insert(digest, QJsonObject{{QStringLiteral("kind"), QStringLiteral("synchronized")},
                                          {QStringLiteral("language"), QStringLiteral("en")},
                                          {QStringLiteral("description"), QStringLiteral("Lead vocal")}});
  }
  return selections;
}

QString lyricStorePath() {
  // Static, so every call returns the same path and the folder lasts until the program ends.
  // Import and export share this one file, which is why each removes it before filling it.
  static QTemporaryDir folder;
  return folder.filePath(QStringLiteral("lyrics.conf"));
}

void BM_LyricChoicesImport(benchmark::State& state) {
  benchApplication();
  const QJsonObject selections = lyricSelections();
  for (auto _ : state) {
    // Removing the old file and opening the store are kept out of the time. Without the removal,
    // later passes would import over entries that already exist.
    state.PauseTiming();
    QFile::remove(lyricStorePath());
    QSettings store(lyricStorePath(), QSettings::IniFormat);
    state.ResumeTiming();
    // The store is destroyed at the end of the loop body, with the clock running again. QSettings
    // writes pending changes in its destructor, so the time includes saving the file.
    benchmark::DoNotOptimize(importLyricSelections(store, selections));
  }
}

void BM_LyricChoicesExport(benchmark::State& state) {
  benchApplication();
  {
    // The block closes the filling store before the reading one opens, so its entries have been
    // written to the file by then.
    QFile::remove(lyricStorePath());
    QSettings store(lyricStorePath(), QSettings::IniFormat);
    importLyricSelections(store, lyricSelections());
  }
  const QSettings store(lyricStorePath(), QSettings::IniFormat);
  for (auto _ : state) benchmark::DoNotOptimize(exportLyricSelections(store));
}

}  // namespace

// Each section benchmark is registered right before its reference, so the 1.5x aim can be checked
// on neighbouring rows of the output.
BENCHMARK(BM_FillerSectionWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QJsonDocumentListsAloneWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillerSectionRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QJsonDocumentListsAloneRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LyricChoicesImport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LyricChoicesExport)->Unit(benchmark::kMillisecond);
