// The keyboard on the interface thread: a key press through the operator
// state's event filter with 12 learned action keys, beside an event filter
// that does nothing, in the same run (aim: under 2 us more); rebuilding the
// shortcut rows and every action's key list (aim: under 1 ms); one shortcut
// edit with the full save it makes at once (aim: under 16 ms), beside
// QSettings rewriting the same store for one key. Each reports the worst
// iteration beside the mean.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QSettings>

#include <algorithm>

#include "bench_application.h"
#include "hotkeys/hotkey_table.h"
#include "state/zarn_qt_quick_operator_state.h"

namespace {

using namespace zarn::qtquick;

class KeyboardState : public ZarnQtQuickOperatorState {
 public:
  KeyboardState() {
    const int keys[] = {Qt::Key_VolumeDown, Qt::Key_VolumeMute,   Qt::Key_VolumeUp,      Qt::Key_MediaPrevious,
                        Qt::Key_MediaPlay,  Qt::Key_MediaNext,    Qt::Key_MonBrightnessDown, Qt::Key_MonBrightnessUp,
                        Qt::Key_LaunchA,    Qt::Key_LaunchB,      Qt::Key_Display,       Qt::Key_WLAN};
    startActionKeyLearning();
    QObject target;
    for (int key : keys) {
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
      eventFilter(&target, &press);
    }
  }
  void rebuildRows() { rebuildHotkeyRows(); }
  void drainCompletions() { QCoreApplication::processEvents(); }
};

KeyboardState& keyboardState() {
  benchApplication();
  static auto* instance = new KeyboardState;
  return *instance;
}

class EmptyFilter : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override { return QObject::eventFilter(watched, event); }
};

void reportWorst(benchmark::State& state, double worstMicroseconds) {
  state.counters["worst_us"] = worstMicroseconds;
}

template <typename Filter>
void runPresses(benchmark::State& state, Filter& filter, int key) {
  QObject target;
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  double worst = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    benchmark::DoNotOptimize(filter.eventFilter(&target, &press));
    worst = std::max(worst, static_cast<double>(timer.nsecsElapsed()) / 1e3);
  }
  reportWorst(state, worst);
}

void BM_EmptyEventFilter(benchmark::State& state) {
  benchApplication();
  EmptyFilter filter;
  runPresses(state, filter, Qt::Key_MediaPlay);
}

// A learned key: looked up and announced as its action.
void BM_LearnedKeyThroughFilter(benchmark::State& state) {
  runPresses(state, keyboardState(), Qt::Key_MediaPlay);
}

// A letter: what most presses are, passed on untaken.
void BM_LetterThroughFilter(benchmark::State& state) { runPresses(state, keyboardState(), Qt::Key_A); }

void BM_RebuildRowsAndKeyLists(benchmark::State& state) {
  KeyboardState& operatorState = keyboardState();
  QStringList ids;
  for (const ShortcutDefinition& definition : shortcutDefinitions()) ids.append(QLatin1String(definition.id));
  double worst = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    operatorState.rebuildRows();
    for (const QString& id : ids)
      benchmark::DoNotOptimize(operatorState.shortcutSequences(operatorState.hotkeySequence(id)));
    worst = std::max(worst, static_cast<double>(timer.nsecsElapsed()) / 1e3);
  }
  reportWorst(state, worst);
}

void BM_SetHotkeySequenceWithSave(benchmark::State& state) {
  KeyboardState& operatorState = keyboardState();
  const QString action = QStringLiteral("showFillerDialog");
  bool alternate = false;
  double worst = 0;
  for (auto _ : state) {
    alternate = !alternate;
    QElapsedTimer timer;
    timer.start();
    operatorState.setHotkeySequence(action, alternate ? QStringLiteral("Ctrl+Alt+9") : QStringLiteral("Shift+F8"));
    worst = std::max(worst, static_cast<double>(timer.nsecsElapsed()) / 1e3);
    state.PauseTiming();
    operatorState.drainCompletions();
    state.ResumeTiming();
  }
  reportWorst(state, worst);
}

// The floor under that edit: the same store rewritten by QSettings for one
// changed key, as every save's store does when it goes out of scope.
void BM_RawStoreWriteOfOneKey(benchmark::State& state) {
  keyboardState();
  bool alternate = false;
  for (auto _ : state) {
    alternate = !alternate;
    QSettings store;
    store.setValue(QStringLiteral("bench/toggle"), alternate);
  }
}

}  // namespace

BENCHMARK(BM_EmptyEventFilter);
BENCHMARK(BM_LearnedKeyThroughFilter);
BENCHMARK(BM_LetterThroughFilter);
BENCHMARK(BM_RebuildRowsAndKeyLists)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetHotkeySequenceWithSave)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawStoreWriteOfOneKey)->Unit(benchmark::kMicrosecond);
