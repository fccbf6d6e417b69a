// The settings on the interface thread: the start-up read of every record
// from an INI of 10,000 keys, beside raw reads of the same keys in the same
// run (aim: within 1.5x); a save that changed nothing (aim: under 2 ms) and
// one after a change, with the INI flushed (aim: under 16 ms); applying a
// portable document near 1 MiB through the section readers (aim: under
// 16 ms). Each reports the worst iteration beside the mean.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>

#include <algorithm>
#include <memory>

#include "appearance/appearance_options.h"
#include "bench_application.h"
#include "settings/appearance_settings.h"
#include "settings/general_settings.h"
#include "settings/interface_settings.h"
#include "settings/media_folder_settings.h"
#include "settings/portable_members.h"
#include "settings/portable_settings_document.h"
#include "state/zarn_qt_quick_operator_state.h"

namespace {

using namespace zarn::qtquick;

constexpr int kStoreKeys = 10000;
// The size the filler in largeDocument() grows the text towards.
constexpr qsizetype kDocumentBytes = 1000 * 1000;

// The keys the four records read, as the INI holds them.
const QStringList& recordKeys() {
  static const QStringList keys = [] {
    QStringList list;
    for (const char* key :
         {"profile/name", "appearance/mode", "appearance/showChromeUponHover", "appearance/animationMode",
          "appearance/accentColor", "appearance/skinPreset", "appearance/themeBasePreset",
          "appearance/customSkinColors", "appearance/chromePreset", "appearance/chromeTrim",
          "appearance/chromeTexture", "appearance/chromeThickness", "appearance/chromeShading",
          "appearance/themeEffects", "appearance/themeComponentMetrics", "application/fontSize",
          "interface/panelControlFontSize", "interface/compactControlFontSize", "interface/controlHeight",
          "interface/controlWidthScale", "application/windowOpenMode", "application/dialogScreenIndex",
          "application/startupOpenWindows", "application/settingsPaneIndex", "application/commandLabelMode",
          "application/toolbarCommandLabelMode", "application/singerSongCountMode",
          "application/singerCommandLabelMode", "application/playbackCommandLabelMode",
          "application/fillerCommandLabelMode", "application/libraryCommandLabelMode",
          "layout/mainSingerColumnFraction", "layout/mainQueueColumnFraction", "layout/ruzazidPanelCollapsed",
          "layout/fillerPanelCollapsed", "layout/utilityPanelCollapsed", "library/fullRefreshAtStartup",
          "library/skipStartupIndex", "diagnostics/enabled", "diagnostics/crashDumpsEnabled",
          "diagnostics/capabilitiesAtStartup", "diagnostics/debuggingMode", "admin/passwordHash",
          "library/commonSearchCacheWordLimit", "application/showAreaLabels",
          "application/functionKeyHotbarVisibleAtStartup", "recovery/automaticallyLoadLastSession",
          "recovery/saveSessionOnQuit", "statistics/persistenceEnabled", "statistics/saveSingers",
          "statistics/saveSongs", "statistics/saveArtists", "statistics/snapshotLimit", "library/mediaFolder",
          "library/mediaFolders", "library/activeMediaFolders"}) {
      list.append(QString::fromLatin1(key));
    }
    return list;
  }();
  return keys;
}

// Fills the application's own store: the records' keys with values and
// enough other keys (lyric choices, shortcuts, aliases) to make 10,000.
void fillStore(int keys = kStoreKeys) {
  // Remembers the size last written, so benchmarks in a row with the same key count share one
  // fill, and a different count rebuilds the store.
  static int filled = 0;
  if (filled == keys) return;
  filled = keys;
  // A default QSettings finds its store through the application's names, so benchApplication()
  // must run first, as every caller does. clear() then empties that store.
  QSettings store;
  store.clear();
  const InterfaceSettings interface;
  writeInterfaceSettings(store, interface);
  writeGeneralSettings(store, GeneralSettings());
  AppearanceSettings appearance;
  appearance.customSkinColors = themePresetSkinColors(QStringLiteral("default"));
  writeAppearanceSettings(store, appearance);
  QStringList folders;
  for (int i = 0; i < 40; ++i) folders.append(QStringLiteral("/srv/karaoke/disc %1").arg(i));
  // All 40 folders are listed and the first 10 of them are passed as the last list.
  writeMediaFolderSettings(store, MediaFolderSettings{folders.first(), folders, folders.mid(0, 10)});
  // Starts from the number of keys the records already wrote, so the total comes to `keys`: after
  // 60 record keys, i runs from 60 to 9,999 and adds 9,940.
  for (int i = static_cast<int>(store.allKeys().size()); i < keys; ++i) {
    // The name is i in hexadecimal, padded to 64 digits: 255 becomes 62 zeros and ff.
    store.setValue(QStringLiteral("lyrics/records/%1").arg(i, 64, 16, QLatin1Char('0')),
                   QStringLiteral("{\"choice\":\"sylt\",\"index\":%1}").arg(i % 7));
  }
  // Writes the store out now, so no timed save has to flush the fill.
  store.sync();
}

AppearanceOptionIds optionIds() {
  return {themePresetIds(), skinPresetIds(), chromePresetIds(), chromeTrimIds(), chromeTextureIds()};
}

// The library reports a mean over the iterations, so each benchmark keeps its own maximum and
// hands it over here once the loop is done.
void reportWorst(benchmark::State& state, double worstMilliseconds) {
  state.counters["worst_ms"] = worstMilliseconds;
}

void BM_StartupRecordRead(benchmark::State& state) {
  benchApplication();
  fillStore();
  double worst = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    // Constructed inside the timed part, as in the raw read below, so opening the store counts
    // equally on both sides.
    const QSettings store;
    benchmark::DoNotOptimize(readInterfaceSettings(store, InterfaceSettings(), 1));
    benchmark::DoNotOptimize(readGeneralSettings(store, GeneralSettings()));
    // The option ids and the preset colours are built anew in each iteration, so they are part of
    // the measured read.
    benchmark::DoNotOptimize(readAppearanceSettings(store, AppearanceSettings(), optionIds(),
                                                    themePresetSkinColors(QStringLiteral("default"))));
    benchmark::DoNotOptimize(readMediaFolderSettings(store, MediaFolderSettings()));
    worst = std::max(worst, static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  reportWorst(state, worst);
}

void BM_RawValueReadOfTheSameKeys(benchmark::State& state) {
  benchApplication();
  fillStore();
  double worst = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    const QSettings store;
    for (const QString& key : recordKeys()) benchmark::DoNotOptimize(store.value(key));
    worst = std::max(worst, static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  reportWorst(state, worst);
}

// Opens up the operator state's saving and applying, and lets a benchmark change one field
// directly.
class SavingState : public ZarnQtQuickOperatorState {
 public:
  bool save(bool synchronous) { return saveSettings(synchronous); }
  void drainCompletions() { QCoreApplication::processEvents(); }
  // A change of one persisted value, without the save its setter makes.
  void changeSnapshotLimit(int limit) { statisticsSnapshotLimit_ = limit; }
  void apply(const QJsonObject& root) {
    applyPortableSettingsSections(readPortableSettingsSections(root), root,
                                  QString::fromLatin1(kPortablePlatformKey));
  }
};

SavingState& savingState(int keys = kStoreKeys) {
  benchApplication();
  fillStore(keys);
  // Created once, after the store is filled, and never deleted. A later call with another key
  // count refills the store beneath the same instance, so what one benchmark changes in it is
  // still there for the next.
  static auto* instance = new SavingState;
  return *instance;
}

void BM_SaveNothingChanged(benchmark::State& state) {
  SavingState& operatorState = savingState(static_cast<int>(state.range(0)));
  // Saves synchronously once before the loop, so the timed saves find nothing new to write.
  operatorState.save(true);
  double worst = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    benchmark::DoNotOptimize(operatorState.save(false));
    worst = std::max(worst, static_cast<double>(timer.nsecsElapsed()) / 1e6);
    state.PauseTiming();
    // Handles pending events with the clock stopped, so what one save leaves in the event queue
    // does not run into the next measurement.
    operatorState.drainCompletions();
    state.ResumeTiming();
  }
  reportWorst(state, worst);
}

void BM_SaveOneChangeWithSync(benchmark::State& state) {
  SavingState& operatorState = savingState(static_cast<int>(state.range(0)));
  double worst = 0;
  int limit = 25;
  for (auto _ : state) {
    state.PauseTiming();
    // Alternates 26, 25, 26, so each iteration sets a different value from the one before and the
    // save has a change to write.
    limit = limit == 25 ? 26 : 25;
    operatorState.changeSnapshotLimit(limit);
    operatorState.drainCompletions();
    state.ResumeTiming();
    QElapsedTimer timer;
    timer.start();
    // The synchronous save keeps the flush inside the measured time.
    benchmark::DoNotOptimize(operatorState.save(true));
    worst = std::max(worst, static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  reportWorst(state, worst);
}

// The same kind of change written and flushed by QSettings alone: the cost of the
// INI rewrite itself.
void BM_RawChangeWithSync(benchmark::State& state) {
  // Called for its side effects, the application and the filled store; the returned state is not
  // used.
  savingState(static_cast<int>(state.range(0)));
  int limit = 25;
  for (auto _ : state) {
    limit = limit == 25 ? 26 : 25;
    QSettings store;
    store.setValue(QStringLiteral("statistics/snapshotLimit"), limit);
    // Forces the write within this iteration, where QSettings could otherwise put it off.
    store.sync();
  }
}

// A document near 1 MiB: long folder lists, and the bulk in a section that
// no reader knows, as a newer version or a hand edit may leave.
const QByteArray& largeDocument() {
  static const QByteArray text = [] {
    QJsonArray folders;
    // The same 2,000 paths serve as both folder lists, so the known sections alone hold 4,000
    // strings.
    for (int i = 0; i < 2000; ++i) folders.append(QStringLiteral("/srv/karaoke/library/disc %1/").arg(i));
    QJsonObject root{{QStringLiteral("version"), 1},
                     {QStringLiteral("media"),
                      QJsonObject{{QStringLiteral("folders"), folders}, {QStringLiteral("activeFolders"), folders}}},
                     {QStringLiteral("application"), QJsonObject{{QStringLiteral("fontSize"), 15}}},
                     {QStringLiteral("appearance"), QJsonObject{{QStringLiteral("theme"), QStringLiteral("dark")}}}};
    QJsonObject future;
    int i = 0;
    // Measured before the filler is added, so the loop below only has to make up the difference.
    const qsizetype base = QJsonDocument(root).toJson(QJsonDocument::Indented).size();
    // Each member takes about 64 bytes indented.
    while (base + future.size() * 64 < kDocumentBytes) {
      // Eight spaces, a 14-byte quoted name, a colon and space, 38 bytes of quoted text, a comma
      // and a newline make 64. Names must stay unique, or size() would stop growing and the loop
      // would not end.
      future.insert(QStringLiteral("member%1").arg(i++, 6, 10, QLatin1Char('0')),
                    QStringLiteral("filler text of a member nobody reads"));
    }
    root.insert(QStringLiteral("future"), future);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
  }();
  return text;
}

void BM_ApplyLargePortableDocument(benchmark::State& state) {
  SavingState& operatorState = savingState();
  // Built before the loop, so making the text is not measured.
  const QByteArray& text = largeDocument();
  double worst = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    // Parsing is part of the measured time, together with reading the sections and applying them.
    const QJsonObject root = QJsonDocument::fromJson(text).object();
    operatorState.apply(root);
    worst = std::max(worst, static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  // Reports the real size, since the filler loop works from an estimate per member.
  state.counters["document_bytes"] = static_cast<double>(text.size());
  reportWorst(state, worst);
}

}  // namespace

// This benchmark, the raw read and the first save run all use 10,000 keys, so in this order they
// share one fill.
BENCHMARK(BM_StartupRecordRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawValueReadOfTheSameKeys)->Unit(benchmark::kMicrosecond);
// The store at 10,000 keys, and at 1,000 (the records, the shortcuts and
// some hundreds of remembered lyric choices).
BENCHMARK(BM_SaveNothingChanged)->Arg(kStoreKeys)->Arg(1000)->Unit(benchmark::kMicrosecond);
// The argument is the store's key count; going from 10,000 to 1,000 and back for the next
// benchmark refills the store each time.
BENCHMARK(BM_SaveOneChangeWithSync)->Arg(kStoreKeys)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawChangeWithSync)->Arg(kStoreKeys)->Arg(1000)->Unit(benchmark::kMillisecond);
// Applies its document to the instance the save benchmarks share, so registering it earlier would
// hand them a changed state.
BENCHMARK(BM_ApplyLargePortableDocument)->Unit(benchmark::kMillisecond);
