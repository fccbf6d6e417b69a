// The audience record at its largest (128 ad slots, 32 overlay layers):
// one save and read through the record's conversions beside QSettings
// writing and reading the same keys directly; the slot list read beside
// parsing the same JSON array; and the overlay normalisation.
#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QTemporaryDir>

#include "audience/audience_settings.h"
#include "audience/audience_value_rules.h"
#include "audience/image_overlay.h"
#include "bench_application.h"

using namespace zarn::qtquick;

namespace {

// The remainders mix the slots: odd ones are overlays, every third is text, and every fifth is
// disabled, 26 of the 128. Durations run from 20 to 49 s. The maps deliberately carry no id, which
// the conversions below depend on.
QVariantList adMaps() {
  QVariantList maps;
  for (int i = 0; i < 128; ++i) {
    maps.append(QVariantMap{{"title", QStringLiteral("Ad %1").arg(i)},
                            {"text", QStringLiteral("Two for one until %1:00").arg(i % 24)},
                            {"placement", i % 2 ? "overlay" : "fullscreen"},
                            {"mediaType", i % 3 ? "image" : "text"},
                            {"mediaPath", QStringLiteral("/home/dj/Ads/ad-%1.png").arg(i)},
                            {"startTime", "18:00"},
                            {"endTime", "02:00"},
                            {"daysOfWeek", QVariantList{4, 5, 6}},
                            {"durationSeconds", 20 + i % 30},
                            {"enabled", i % 5 != 0}});
  }
  return maps;
}

// This is raw input with only some keys per layer, an x but no y for instance. Both users pass it
// through normalizedImageOverlay().
QVariantMap overlayMap() {
  QVariantList layers;
  for (int i = 0; i < 32; ++i) {
    layers.append(QVariantMap{{"id", QStringLiteral("layer-%1").arg(i)},
                              {"type", i % 2 ? "text" : "image"},
                              {"text", QStringLiteral("Layer text %1").arg(i)},
                              {"path", QStringLiteral("/home/dj/Branding/layer-%1.png").arg(i)},
                              {"x", i * 10},
                              {"fontSize", 30 + i},
                              {"color", "#abcdef"},
                              {"styles", QVariantMap{{"lyrics", QVariantMap{{"stanzaLead", 12}}}}}});
  }
  return {{"path", "/home/dj/Branding/logo.png"},
          {"styles", QVariantMap{{"background", QVariantMap{{"width", 90}}}, {"upNext", QVariantMap{{"textColor", "red"}}}}},
          {"layers", layers}};
}

// Starts from the presentation defaults and puts the large ad list and overlay on top. The
// conversions of both happen here, so callers build the record before their timed loop.
AudienceSettings fullRecord() {
  const AudiencePresentationDefaults d = defaultAudiencePresentation();
  AudienceSettings r;
  r.marqueeText = QStringLiteral("Welcome to Zarn");
  r.marqueeSpeed = d.marqueeSpeed;
  r.marqueeDirection = d.marqueeDirection;
  r.marqueeSingerCount = d.marqueeSingerCount;
  r.marqueeBackgroundColor = d.marqueeBackgroundColor;
  r.marqueeTextColor = d.marqueeTextColor;
  r.textFields = d.textFields;
  r.textFieldFontSizes = d.textFieldFontSizes;
  r.textFieldXPositions = d.textFieldXPositions;
  r.textFieldYPositions = d.textFieldYPositions;
  r.textColors = d.textColors;
  r.textBackgroundColors = d.textBackgroundColors;
  r.textBorderColors = d.textBorderColors;
  r.textShadowStrength = d.textShadowStrength;
  r.backgroundColor = d.backgroundColor;
  r.backgroundImagePath = QStringLiteral("/home/dj/Branding/back.png");
  r.lyricDisplayScale = d.lyricDisplayScale;
  r.lyricDisplayColor = d.lyricDisplayColor;
  r.operatorLyricsLightBackgroundColor = d.operatorLyricsLightBackgroundColor;
  r.operatorLyricsLightTextColor = d.operatorLyricsLightTextColor;
  r.operatorLyricsDarkBackgroundColor = d.operatorLyricsDarkBackgroundColor;
  r.progressBarColor = d.progressBarColor;
  r.progressBarThickness = d.progressBarThickness;
  r.progressBarPosition = d.progressBarPosition;
  r.scheduledAdIntervalSeconds = d.scheduledAdIntervalSeconds;
  r.scheduledAdDurationSeconds = d.scheduledAdDurationSeconds;
  r.scheduledAds = scheduledAudienceAdsFromVariantList(adMaps());
  r.imageOverlay = normalizedImageOverlay(overlayMap());
  r.singerLyricColors = defaultSingerLyricColors();
  r.textTransparencies = normalizedPercentList({}, 5);
  r.textFieldsEnabled = normalizedEnabledFlags({}, 5);
  return r;
}

// The keys and values a save writes, for the direct reference.
QList<QPair<QString, QVariant>> storedPairs(const AudienceSettings& r) {
  // Lets the record's own writer fill a scratch store and then lists what arrived, so the
  // reference follows along when the writer gains or loses a key. The folder is declared before
  // the settings and so outlives them, which matters because QSettings may still write when it is
  // destroyed.
  QTemporaryDir folder;
  QSettings settings(folder.filePath("pairs.ini"), QSettings::IniFormat);
  writeAudienceSettings(settings, r);
  QList<QPair<QString, QVariant>> pairs;
  for (const QString& key : settings.allKeys()) pairs.append({key, settings.value(key)});
  return pairs;
}

// One save as the operator state makes it: one value changed, every key
// written through the record (unchanged ones skipped), the file synced;
// then the start-up read of the same store.
void BM_AudienceSettingsSaveAndRead(benchmark::State& state) {
  benchApplication();
  QTemporaryDir folder;
  QSettings settings(folder.filePath("audience.ini"), QSettings::IniFormat);
  AudienceSettings record = fullRecord();
  // A separate record for the reader, so the speed changed in the loop does not reach it.
  const AudienceSettings base = fullRecord();
  // The first save has to write every key. Doing it before the loop leaves the timed saves with
  // one changed value each.
  writeAudienceSettings(settings, record);
  settings.sync();
  for (auto _ : state) {
    // Alternates between two values so that each pass has a real change to store: 36 becomes 37,
    // and 37 or anything else becomes 36.
    record.marqueeSpeed = record.marqueeSpeed == 36 ? 37 : 36;
    writeAudienceSettings(settings, record);
    // Without the sync QSettings would hold the change in memory and write it later, outside the
    // measured work.
    settings.sync();
    AudienceSettings read = readAudienceSettings(settings, base, 1);
    benchmark::DoNotOptimize(read);
  }
  state.SetLabel("per save and read");
}

// The same keys and values set directly, the file synced, and read back.
void BM_Reference_QSettingsSameKeys(benchmark::State& state) {
  benchApplication();
  QTemporaryDir folder;
  QSettings settings(folder.filePath("direct.ini"), QSettings::IniFormat);
  // The pairs are collected and stored once before timing, so this loop also starts from a file
  // that already holds every key.
  const auto pairs = storedPairs(fullRecord());
  for (const auto& pair : pairs) settings.setValue(pair.first, pair.second);
  settings.sync();
  int speed = 36;
  for (auto _ : state) {
    speed = speed == 36 ? 37 : 36;
    for (const auto& pair : pairs) {
      // Every key is set on each pass, and only the speed gets a new value. The key must match the
      // writer's spelling: if it matched no pair, the store would never change and the sync would
      // have nothing new to write.
      settings.setValue(pair.first, pair.first == QLatin1String("audience/marqueeSpeed") ? QVariant(speed) : pair.second);
    }
    settings.sync();
    // Counting the valid values gives the reads a result that is used.
    int valid = 0;
    for (const auto& pair : pairs) valid += settings.value(pair.first).isValid() ? 1 : 0;
    benchmark::DoNotOptimize(valid);
  }
}

// Maps as the settings store and the ad editor hand them: every slot with
// its id. Beside it, hand-made maps without ids, each hashed for its
// content id.
QVariantList storedAdMaps() {
  // The conversion to slots supplies the ids, and the trip through JSON text then yields maps with
  // the value types a parser produces, not the ints of adMaps().
  return QJsonDocument::fromJson(scheduledAudienceAdsToJson(scheduledAudienceAdsFromVariantList(adMaps()),
                                                            QJsonDocument::Compact))
      .array()
      .toVariantList();
}

QVariantList handMadeAdMaps() {
  // Takes the same trip through JSON text but skips the slot conversion, so the ids stay absent
  // while the value types still come from the parser.
  const QByteArray json = QJsonDocument(QJsonArray::fromVariantList(adMaps())).toJson(QJsonDocument::Compact);
  return QJsonDocument::fromJson(json).array().toVariantList();
}

// The maps are built by the caller before the loop, so only the conversion and the release of its
// result are timed.
void readAds(benchmark::State& state, const QVariantList& maps) {
  for (auto _ : state) {
    ScheduledAudienceAdList adSlots = scheduledAudienceAdsFromVariantList(maps);
    benchmark::DoNotOptimize(adSlots);
  }
}

void parseJson(benchmark::State& state, const QVariantList& maps) {
  // The array is encoded once before the loop, which leaves the bare parse as the yardstick for
  // readAds() on the same maps.
  const QByteArray json = QJsonDocument(QJsonArray::fromVariantList(maps)).toJson(QJsonDocument::Compact);
  for (auto _ : state) {
    QJsonDocument document = QJsonDocument::fromJson(json);
    benchmark::DoNotOptimize(document);
  }
}

// Each reading benchmark is followed by a parse of the same list, so the times are to be compared
// in pairs: with ids against with ids, without against without.
void BM_ScheduledAdsFromVariantList(benchmark::State& state) { readAds(state, storedAdMaps()); }
void BM_Reference_JsonParseSameArray(benchmark::State& state) { parseJson(state, storedAdMaps()); }
void BM_ScheduledAdsFromVariantListWithoutIds(benchmark::State& state) { readAds(state, handMadeAdMaps()); }
void BM_Reference_JsonParseSameArrayWithoutIds(benchmark::State& state) { parseJson(state, handMadeAdMaps()); }

void BM_NormalizedImageOverlay32Layers(benchmark::State& state) {
  // The result goes into a new map and the input stays as it was, so each pass normalises raw
  // layers and not ones already normalised.
  const QVariantMap overlay = overlayMap();
  for (auto _ : state) {
    QVariantMap normalized = normalizedImageOverlay(overlay);
    benchmark::DoNotOptimize(normalized);
  }
}

}  // namespace

// These two wait on the file system, which CPU time would leave out, so both are measured by the
// wall clock and remain comparable.
BENCHMARK(BM_AudienceSettingsSaveAndRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Reference_QSettingsSameKeys)->Unit(benchmark::kMillisecond)->UseRealTime();
// From here on the work is in memory only, and the default CPU time is enough.
BENCHMARK(BM_ScheduledAdsFromVariantList)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Reference_JsonParseSameArray)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScheduledAdsFromVariantListWithoutIds)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Reference_JsonParseSameArrayWithoutIds)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NormalizedImageOverlay32Layers)->Unit(benchmark::kMicrosecond);
