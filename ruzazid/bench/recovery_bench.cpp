// Event recovery at the largest night, 10,000 singers with 20,000 queued
// and 20,000 played songs (about 12 MB), and at a typical one: one save
// through the writer (aim: within 2x of one fsynced atomic write of the
// same bytes, the reference beside it); the capture on the interface
// thread (aim: under 2 ms); and a restore's rebuild over a 100,000-song
// index (aim: within 1.5x of importing the index alone, beside it).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <atomic>
#include <memory>

#include "bench_application.h"
#include "index_fixture.h"
#include "recovery/event_document_writer.h"
#include "recovery/event_recovery_document.h"
#include "recovery/event_recovery_paths.h"
#include "recovery/recovery_files.h"
#include "recovery/recovery_rebuild.h"
#include "recovery/zarn_recovery_writer.h"
#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/core.h"
#include "zarn/history.h"
#include "zarn/rotation.h"
#include "zarn/snapshot.h"

using namespace zarn::recovery;

namespace {

struct NightSize {
  int singers;
  int queued;
  int played;
};
constexpr NightSize kLargest{10000, 20000, 20000};
constexpr NightSize kTypical{40, 60, 80};
constexpr int kSongs = 2000;

bool fillNight(zarn_core* core, const NightSize& size) {
  for (int n = 0; n < kSongs; ++n) {
    const QByteArray path = "/media/karaoke/Artist " + QByteArray::number(n) + " - Song " + QByteArray::number(n) + ".mp3";
    if (zarn_core_add_song(core, path.constData(), "Song Title", "Artist Name", "MP3") <= 0) return false;
  }
  for (int n = 0; n < size.singers; ++n) {
    const QByteArray name = "Singer " + QByteArray::number(n);
    if (zarn_core_add_singer(core, name.constData()) <= 0) return false;
  }
  for (int n = 0; n < size.queued; ++n)
    if (zarn_core_enqueue_for_singer(core, n % kSongs + 1, n % size.singers + 1) <= 0) return false;
  for (int n = 0; n < size.played; ++n) {
    const QByteArray name = "Singer " + QByteArray::number(n % size.singers);
    if (zarn_core_restore_history_entry(core, n % kSongs + 1, n % size.singers + 1, name.constData(),
                                        1.7e12 + n * 1000.0) == 0)
      return false;
  }
  return true;
}

EventInput inputFor(zarn_core* core) {
  EventInput input;
  input.snapshot = shareEventSnapshot(zarn_core_capture_event_snapshot(core));
  input.base = QJsonObject{{QStringLiteral("schemaVersion"), kEventSchemaVersion},
                           {QStringLiteral("mediaFolder"), QStringLiteral("/media/karaoke")},
                           {QStringLiteral("currentArchive"), QJsonObject()}};
  return input;
}

struct Night {
  zarn_core* core = zarn_core_create();
  explicit Night(const NightSize& size) : filled(fillNight(core, size)) {}
  ~Night() { zarn_core_free(core); }
  bool filled;
};

// One save as the writer makes it: document built and checked, the old
// file kept as the backup, the new one written, each flushed with its folder.
void BM_RecoverySave(benchmark::State& state, NightSize size) {
  benchApplication();
  Night night(size);
  QTemporaryDir folder;
  if (!night.filled || !folder.isValid()) return state.SkipWithError("could not fill the night");
  const EventRecoveryPaths paths = eventRecoveryPaths(folder.path());
  ZarnRecoveryWriter writer(paths.mainFile, paths.backupFile, {});
  // The first save also takes the restore points; later ones find them.
  writer.submitEvent(inputFor(night.core), false);
  if (!writer.waitForLastResult().ok) return state.SkipWithError("first save failed");
  for (auto _ : state) {
    // The capture is the interface thread's share, timed on its own below.
    state.PauseTiming();
    EventInput input = inputFor(night.core);
    state.ResumeTiming();
    writer.submitEvent(std::move(input), false);
    if (!writer.waitForLastResult().ok) return state.SkipWithError("save failed");
  }
  state.counters["bytes"] = static_cast<double>(QFileInfo(paths.mainFile).size());
}

// The reference: one fsynced atomic write of the bytes the save wrote.
void BM_AtomicWriteReference(benchmark::State& state, NightSize size) {
  benchApplication();
  Night night(size);
  QTemporaryDir folder;
  if (!night.filled || !folder.isValid()) return state.SkipWithError("could not fill the night");
  const QByteArray bytes = QJsonDocument(buildEventDocument(inputFor(night.core))).toJson(QJsonDocument::Compact);
  const QString path = QDir(folder.path()).filePath(QStringLiteral("event-recovery.json"));
  for (auto _ : state) {
    if (!writeRecoveryFileAtomically(path, bytes)) return state.SkipWithError("write failed");
  }
  state.counters["bytes"] = static_cast<double>(bytes.size());
}

BENCHMARK_CAPTURE(BM_RecoverySave, largest, kLargest)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_AtomicWriteReference, largest, kLargest)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RecoverySave, typical, kTypical)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_AtomicWriteReference, typical, kTypical)->Unit(benchmark::kMillisecond)->UseRealTime();

// The interface thread's share of an autosave at the largest night: the
// snapshot capture and the base keys, handed to the writer.
class CaptureState : public zarn::qtquick::ZarnQtQuickOperatorState {
 public:
  bool fill() { return fillNight(core(), kLargest); }
  void autosave() {
    autosaving_ = true;
    saveEventRecovery();
    autosaving_ = false;
  }
  void finish() { flushRecoveryWriter(false); }
  // Why an autosave would write nothing: a restore or a protected event.
  QString blocked() const {
    if (restoringEvent_) return QStringLiteral("restoring");
    if (recoveryProtected_) return QStringLiteral("protected: ") + recoveryStatus_;
    return {};
  }
  quint64 submitted() const { return lastSubmittedRecoverySequence_; }
};

void BM_RecoveryCaptureOnInterfaceThread(benchmark::State& state) {
  benchApplication();
  // A data folder of its own: no night saved by the other benchmarks to
  // restore first.
  QTemporaryDir dataRoot;
  const QByteArray sharedRoot = qgetenv("ZARN_UI_SMOKE_DATA_ROOT");
  qputenv("ZARN_UI_SMOKE_DATA_ROOT", dataRoot.path().toUtf8());
  auto operatorState = std::make_unique<CaptureState>();
  qputenv("ZARN_UI_SMOKE_DATA_ROOT", sharedRoot);
  if (!operatorState->fill()) return state.SkipWithError("could not fill the night");
  if (!operatorState->blocked().isEmpty()) return state.SkipWithError(operatorState->blocked().toStdString().c_str());
  const quint64 before = operatorState->submitted();
  for (auto _ : state) {
    operatorState->autosave();
    // Autosaves come at least 750 ms apart: the writer is idle at the next.
    state.PauseTiming();
    operatorState->finish();
    state.ResumeTiming();
  }
  if (operatorState->submitted() == before) state.SkipWithError("nothing was handed to the writer");
}
BENCHMARK(BM_RecoveryCaptureOnInterfaceThread)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A 100,000-song index, written once.
const QString& songIndex() {
  static QTemporaryDir folder;
  static const QString index = [] {
    zarn::indexer::testing::FixtureIndex fixture;
    fixture.mediaRoot = "/media/karaoke";
    fixture.tracks.reserve(100000);
    for (int n = 0; n < 100000; ++n) {
      char path[96];
      std::snprintf(path, sizeof path, "/media/karaoke/Artist %05d - Song %05d.mp3", n, n);
      fixture.tracks.push_back({path, {}, "Artist " + std::to_string(n), "Song " + std::to_string(n), {}});
    }
    const QString dir = QDir(folder.path()).filePath(QStringLiteral("index"));
    zarn::indexer::testing::writeIndexDirectory(dir.toStdString(), fixture);
    return dir;
  }();
  return index;
}

// A typical night saved over that library: songs named by path.
QJsonObject typicalNightOver100000Songs(const QString& mediaFolder) {
  QJsonArray singers;
  QJsonArray queue;
  QJsonArray history;
  for (int n = 0; n < kTypical.singers; ++n)
    singers.append(QJsonObject{{QStringLiteral("id"), n + 1}, {QStringLiteral("name"), QStringLiteral("Singer %1").arg(n)}});
  const auto path = [](int n) {
    return QString::asprintf("/media/karaoke/Artist %05d - Song %05d.mp3", n * 997 % 100000, n * 997 % 100000);
  };
  for (int n = 0; n < kTypical.queued; ++n)
    queue.append(QJsonObject{{QStringLiteral("singerId"), n % kTypical.singers + 1}, {QStringLiteral("path"), path(n)}});
  for (int n = 0; n < kTypical.played; ++n)
    history.append(QJsonObject{{QStringLiteral("singerId"), n % kTypical.singers + 1},
                               {QStringLiteral("singer"), QStringLiteral("Singer %1").arg(n % kTypical.singers)},
                               {QStringLiteral("path"), path(n + 500)},
                               {QStringLiteral("title"), QStringLiteral("Song %1").arg(n)},
                               {QStringLiteral("artist"), QStringLiteral("Artist %1").arg(n)},
                               {QStringLiteral("playedAt"), 1.7e12 + n}});
  return QJsonObject{{QStringLiteral("schemaVersion"), kEventSchemaVersion}, {QStringLiteral("mediaFolder"), mediaFolder},
                     {QStringLiteral("singers"), singers},  {QStringLiteral("queue"), queue},
                     {QStringLiteral("history"), history},  {QStringLiteral("current"), QJsonObject()}};
}

void BM_RecoveryRebuild100000Songs(benchmark::State& state) {
  benchApplication();
  QTemporaryDir media;
  const QString& index = songIndex();
  const QJsonObject document = typicalNightOver100000Songs(media.path());
  std::atomic_bool stop{false};
  for (auto _ : state) {
    PreparedRecovery prepared;
    const QVariantMap result = prepareRecoveryCandidate(document, prepared, index, {media.path()}, stop);
    if (result.contains(QStringLiteral("error")))
      return state.SkipWithError(result.value(QStringLiteral("error")).toString().toStdString().c_str());
    if (!prepared.libraryFromIndex) return state.SkipWithError("library not read from the index");
  }
}

void BM_IndexImportReference100000Songs(benchmark::State& state) {
  benchApplication();
  const QString& index = songIndex();
  for (auto _ : state) {
    zarn_core* core = zarn_core_create();
    if (importIndexTracks(core, index) != 100000) state.SkipWithError("import failed");
    zarn_core_free(core);
  }
}

BENCHMARK(BM_RecoveryRebuild100000Songs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IndexImportReference100000Songs)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
