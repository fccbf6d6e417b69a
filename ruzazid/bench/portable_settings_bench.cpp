// The portable settings document on the interface thread: building and
// serialising a document near 1 MiB (aim: under 16 ms; the merge and the
// write run on the work queue), beside QJsonDocument::toJson of the same
// object alone; a reload of an edited file; and a poll that finds no
// change (aim: under 0.1 ms).
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QJsonDocument>

#include <algorithm>

#include "bench_application.h"
#include "settings/portable_settings_file.h"
#include "state/zarn_qt_quick_operator_state.h"

namespace {

using namespace zarn::qtquick;

constexpr int kFolders = 11000;  // with their active twins, about 1 MiB

class PortableState : public ZarnQtQuickOperatorState {
 public:
  PortableState() {
    QStringList folders;
    for (int i = 0; i < kFolders; ++i)
      folders.append(QStringLiteral("/srv/karaoke/library/disc-%1").arg(i, 5, 10, QLatin1Char('0')));
    mediaFolders_ = folders;
    activeMediaFolders_ = folders;
    mediaFolder_ = folders.front();
  }
  QJsonObject document() const { return buildPortableSettingsDocument(); }
  void poll() { pollPortableSettings(); }
  void forgetModifiedTime() { portableSettingsModifiedMs_ = 0; }
  bool idle() const { return !portableSaveInFlight_ && pendingMediaJobs_ == 0; }
};

PortableState& portableState() {
  benchApplication();
  static PortableState* state = [] {
    auto* made = new PortableState;
    // The file the reload and poll read: this state's own document.
    QVariantMap written = writePortableSettingsFile(portableSettingsPath(), made->document());
    Q_UNUSED(written);
    while (!made->idle()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    made->forgetModifiedTime();
    made->poll();
    return made;
  }();
  return *state;
}

void reportWorst(benchmark::State& state, double worst) { state.counters["worst_ms"] = worst; }

void BM_BuildAndSerialisePortableDocument(benchmark::State& state) {
  PortableState& operatorState = portableState();
  double worst = 0;
  qsizetype bytes = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    const QByteArray text = QJsonDocument(operatorState.document()).toJson(QJsonDocument::Indented);
    bytes = text.size();
    benchmark::DoNotOptimize(text.constData());
    worst = std::max(worst, static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  state.counters["document_bytes"] = static_cast<double>(bytes);
  reportWorst(state, worst);
}

// The reference: serialising the same object, built once.
void BM_QJsonDocumentToJsonReference(benchmark::State& state) {
  const QJsonObject document = portableState().document();
  for (auto _ : state) {
    const QByteArray text = QJsonDocument(document).toJson(QJsonDocument::Indented);
    benchmark::DoNotOptimize(text.constData());
  }
}

void BM_ReloadEditedDocument(benchmark::State& state) {
  PortableState& operatorState = portableState();
  double worst = 0;
  for (auto _ : state) {
    operatorState.forgetModifiedTime();
    QElapsedTimer timer;
    timer.start();
    operatorState.poll();
    worst = std::max(worst, static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  reportWorst(state, worst);
}

void BM_PollWithoutChange(benchmark::State& state) {
  PortableState& operatorState = portableState();
  for (auto _ : state) operatorState.poll();
}

}  // namespace

BENCHMARK(BM_BuildAndSerialisePortableDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QJsonDocumentToJsonReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReloadEditedDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PollWithoutChange)->Unit(benchmark::kMicrosecond);
