// The operator state in a real QML engine: a document that binds one
// property per notify signal sees its bindings re-evaluated exactly when the
// change fan-out announces something, and the documents' calls reach the
// invokables by name.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlExpression>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "operator_state_probe.h"
#include "zarn/rotation.h"

// Counts the evaluations of each binding of the document.
class BindingProbe : public QObject {
  Q_OBJECT

 public:
  // Returns the value untouched, so a binding that goes through here still holds what it read. The
  // first read under a name inserts it at 0 and raises it to 1; from then on the name's presence
  // in the hash means that binding ran.
  Q_INVOKABLE QVariant read(const QString& binding, const QVariant& value) {
    ++evaluations[binding];
    return value;
  }
  // Keyed by binding name. The tests look at which names are present, not at how high each count
  // is; fanOut clears the hash to start a fresh measurement.
  QHash<QString, int> evaluations;
};

namespace {

// What a fanOut row does to the state from C++. The data table carries it as an int and fanOut
// casts it back for its switch, so a new enumerator needs a case there as well as a row. None is
// for rows that act through a QML expression instead.
enum class Action {
  None,
  Changed,
  QueueRows,
  QueueLabels,
  SelectedSingerRows,
  HistoryRows,
  HistoryLabels,
  HotkeyRows,
  FunctionKeyRows,
  EqualRowsUnshared,
  NewStatus,
  SameStatusAgain,
  StatusWithoutChanged,
  ThemeBasePreset,
  SingerRowsRevision,
  Toast,
  BlankToast,
};

// Builds a new list on each call, so two calls with the same title give equal rows in separate
// lists. The row for equal rows built anew depends on that.
QVariantList oneRow(const QString& title) { return {QVariantMap{{QStringLiteral("title"), title}}}; }

// Bindings that every `changed` re-evaluates: the properties notifying
// through it, and the signals the fan-out always emits.
const QStringList kEveryChange{QStringLiteral("changed"), QStringLiteral("tonightBarRowsChanged"),
                               QStringLiteral("audiencePresentationChanged"), QStringLiteral("diagnosticsChanged")};

// Takes its list by value, so appending leaves the caller's alone. One name in, such as
// queueRowsChanged, gives five out; their order is free because fanOut sorts before comparing.
QStringList withEveryChange(QStringList more) {
  more += kEveryChange;
  return more;
}

// One loaded document with its own state and engine. The state and the probe are declared before
// the engine because members are destroyed in reverse order: the document's bindings refer to both
// through context properties, so both must outlive the engine that holds them.
struct Document {
  std::unique_ptr<OperatorStateProbe> state = std::make_unique<OperatorStateProbe>();
  BindingProbe probe;
  QQmlApplicationEngine engine;
  QStringList warnings;
  // Owned by the engine; stays null when loading produced no root object, which tests check before
  // they rely on the bindings.
  QObject* root = nullptr;

  Document() {
    // Connected before the load, so that errors raised while the document is being created are
    // collected too.
    QObject::connect(&engine, &QQmlApplicationEngine::warnings, &engine, [this](const QList<QQmlError>& errors) {
      for (const QQmlError& error : errors) warnings << error.toString();
    });
    // Both names have to be in the root context before the load, since the bindings are first
    // evaluated while the document is created.
    engine.rootContext()->setContextProperty(QStringLiteral("operatorState"), state.get());
    engine.rootContext()->setContextProperty(QStringLiteral("probe"), &probe);
    engine.load(QUrl::fromLocalFile(QStringLiteral(ZARN_TEST_DATA_DIR "/OperatorStateBindings.qml")));
    if (!engine.rootObjects().isEmpty()) root = engine.rootObjects().first();
  }

  // Runs an expression with the document's root object as its scope, so it can name the root's own
  // properties as well as operatorState. A failing expression does not stop the test here: its
  // error joins the warnings, which the caller must compare with an empty list.
  QVariant evaluate(const QString& expression) {
    QQmlExpression qml(engine.rootContext(), root, expression);
    const QVariant result = qml.evaluate();
    if (qml.hasError()) warnings << qml.error().toString();
    return result;
  }

  // Names of the bindings that were evaluated since the last reset.
  QStringList evaluated() const {
    // A hash gives its keys in no fixed order, so they are sorted to compare as a list.
    QStringList names = probe.evaluations.keys();
    names.sort();
    return names;
  }
};

}  // namespace

class OperatorStateBindingsTest : public QObject {
  Q_OBJECT

 private slots:
  // Nothing is changed after the load, so the 43 names come from the first evaluation of each
  // binding. A binding added to or removed from the document under its own name changes this
  // number.
  void bindsEveryNotifySignal() {
    Document document;
    QVERIFY(document.root != nullptr);
    QCOMPARE(document.warnings, QStringList{});
    QCOMPARE(document.probe.evaluations.size(), 43);
  }

  // The expected column is the complete set of bindings that run: one too many fails the row just
  // as one missing does. Rows act either through an Action or through a QML write, with the other
  // left as None or empty.
  void fanOut_data() {
    QTest::addColumn<bool>("primed");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("qmlWrite");
    QTest::addColumn<QStringList>("expected");

    const auto row = [](const char* name, bool primed, Action action, const QString& write, const QStringList& expected) {
      QTest::addRow("%s", name) << primed << static_cast<int>(action) << write << expected;
    };
    // The refresh at construction announced the first values already.
    row("first change after construction", false, Action::Changed, {}, kEveryChange);
    row("nothing changed", true, Action::Changed, {}, kEveryChange);
    // The Play button's caption names the song Play would start: a new
    // first queue row changes it.
    row("queue rows", true, Action::QueueRows, {}, withEveryChange({"queueRowsChanged", "playbackControlsChanged"}));
    // Labels share the rows' signal but leave the first queue row alone, so
    // playbackControlsChanged is not expected as it is in the row above.
    row("queue labels alone", true, Action::QueueLabels, {}, withEveryChange({"queueRowsChanged"}));
    row("selected singer's rows", true, Action::SelectedSingerRows, {},
        withEveryChange({"selectedSingerQueueRowsChanged"}));
    row("history rows", true, Action::HistoryRows, {}, withEveryChange({"historyRowsChanged"}));
    row("history labels alone", true, Action::HistoryLabels, {}, withEveryChange({"historyRowsChanged"}));
    row("hotkey rows", true, Action::HotkeyRows, {}, withEveryChange({"hotkeysChanged"}));
    row("function key rows", true, Action::FunctionKeyRows, {}, withEveryChange({"hotkeysChanged"}));
    row("equal rows built anew", true, Action::EqualRowsUnshared, {}, kEveryChange);
    row("a new status", true, Action::NewStatus, {}, withEveryChange({"statusChanged"}));
    row("the same status again", true, Action::SameStatusAgain, {}, kEveryChange);
    // Setting the text emits nothing by itself; the new status waits for the next announcement, so
    // no binding may run.
    row("a status without changed", true, Action::StatusWithoutChanged, {}, {});
    // The custom skin's base preset decides the palette drawn: it is one of
    // the appearance values.
    row("theme base preset is among the appearance values", true, Action::ThemeBasePreset, {},
        withEveryChange({"appearanceChanged"}));
    row("singer rows rebuilt unchanged", true, Action::SingerRowsRevision, {}, kEveryChange);
    // A toast has its own signal and does not go through the change announcement, so the bindings
    // of kEveryChange stay quiet.
    row("toast", true, Action::Toast, {}, {"toastChanged"});
    row("toast of blanks", true, Action::BlankToast, {}, {});
    row("accent colour written", true, Action::None, "operatorState.accentColor = '#112233'",
        withEveryChange({"appearanceChanged", "statusChanged"}));
    // The volume setters publish the controls and their status, without `changed`.
    row("music volume written", true, Action::None, "operatorState.musicVolume = 0.5",
        {"playbackControlsChanged", "statusChanged", "tonightBarRowsChanged"});
    row("equaliser lock written", true, Action::None, "operatorState.equalizerBandsLocked = true",
        withEveryChange({"equalizerChanged", "statusChanged"}));
    // Index 2 is the third of the singers added by priming, Cy; with fewer singers this row would
    // select nobody.
    row("selection written", true, Action::None, "operatorState.selectedSingerIndex = 2",
        withEveryChange({"singerSelectionChanged"}));
    // Adding singers selects none of them, so the index is still -1 after priming and writing -1
    // is no change.
    row("selection written unchanged", true, Action::None, "operatorState.selectedSingerIndex = -1", {});
    row("shell layout written", true, Action::None, "operatorState.mainSingerColumnFraction = 0.4",
        {"shellLayoutChanged"});
    row("effect written", true, Action::None, "operatorState.echoMix = 0.3", {"effectsChanged"});
    row("interface language written", true, Action::None, "operatorState.uiLanguage = 'fr_CA'",
        {"uiLanguageChanged"});
    row("scheduled ad interval set by its invokable", true, Action::None,
        "operatorState.setScheduledAudienceAdIntervalSeconds(90)",
        withEveryChange({"scheduledAudienceAdsChanged", "statusChanged"}));
    row("window open mode written", true, Action::None, "operatorState.operatorWindowOpenMode = 'fullscreen'",
        withEveryChange({"operatorWindowOpenModeChanged", "statusChanged"}));
  }

  // Builds a document, optionally primes its state, forgets the evaluations so far, applies one
  // change, then compares the names of the bindings that ran since. Each row gets a fresh
  // document, so rows cannot influence one another.
  void fanOut() {
    QFETCH(bool, primed);
    QFETCH(int, action);
    QFETCH(QString, qmlWrite);
    QFETCH(QStringList, expected);

    Document document;
    QVERIFY(document.root != nullptr);
    OperatorStateProbe& state = *document.state;
    if (primed) {
      // Three singers the selection can name.
      for (const char* name : {"Ana", "Bo", "Cy"}) zarn_core_add_singer(state.core(), name);
      // Announced before the evaluations are cleared, here and after the rows are set, so that the
      // priming's own changes are spent and not charged to the action under test.
      state.announceChange();
      state.setQueueRows(oneRow(QStringLiteral("primed")));
      state.setHistoryRows(oneRow(QStringLiteral("primed")));
      state.announceChange();
    }
    // Drops the evaluations made by the load and the priming. Without this every binding of the
    // document would show up as evaluated in each row.
    document.probe.evaluations.clear();

    switch (static_cast<Action>(action)) {
      case Action::None:
        break;
      case Action::Changed:
        state.announceChange();
        break;
      case Action::QueueRows:
        state.setQueueRows(oneRow(QStringLiteral("Ana - Song")));
        state.announceChange();
        break;
      case Action::QueueLabels:
        state.setQueueLabels({QStringLiteral("Ana: Song")});
        state.announceChange();
        break;
      case Action::SelectedSingerRows:
        state.setSelectedSingerQueueRows(oneRow(QStringLiteral("Song")));
        state.announceChange();
        break;
      case Action::HistoryRows:
        state.setHistoryRows(oneRow(QStringLiteral("Played")));
        state.announceChange();
        break;
      case Action::HistoryLabels:
        state.setHistoryLabels({QStringLiteral("Played")});
        state.announceChange();
        break;
      case Action::HotkeyRows:
        state.setHotkeyRows(oneRow(QStringLiteral("F1")));
        state.announceChange();
        break;
      case Action::FunctionKeyRows:
        state.setFunctionKeyHotbarRows(oneRow(QStringLiteral("F2")));
        state.announceChange();
        break;
      case Action::EqualRowsUnshared:
        // Equal content in new lists, as a rebuild makes them.
        state.setQueueRows(oneRow(QStringLiteral("primed")));
        state.setHistoryRows(oneRow(QStringLiteral("primed")));
        state.announceChange();
        break;
      case Action::NewStatus:
        state.setStatusText(QStringLiteral("Added singer"));
        // The second announcement finds the status already published. The names alone do not show
        // whether statusChanged ran once or twice; signalsWithoutBindings counts that.
        state.announceChange();
        state.announceChange();
        break;
      case Action::SameStatusAgain:
        // Hands the state its own current text back, so the announcement that follows has no new
        // status to publish.
        state.setStatusText(state.status());
        state.announceChange();
        break;
      case Action::StatusWithoutChanged:
        state.setStatusText(QStringLiteral("Not announced yet"));
        break;
      case Action::ThemeBasePreset:
        state.setThemeBasePresetValue(QStringLiteral("midnight"));
        state.announceChange();
        break;
      case Action::SingerRowsRevision:
        state.advanceSingerRowsRevision();
        state.announceChange();
        break;
      case Action::Toast:
        state.showToast(QStringLiteral("  Saved  "));
        break;
      case Action::BlankToast:
        state.showToast(QStringLiteral("   "));
        break;
    }
    // Evaluated after the switch, which did nothing for these rows, so the write is the only
    // change measured.
    if (!qmlWrite.isEmpty()) document.evaluate(qmlWrite);

    expected.sort();
    QCOMPARE(document.evaluated(), expected);
    // A mistyped property or a failing write would otherwise look like a change that announced
    // nothing.
    QCOMPARE(document.warnings, QStringList{});
  }

  // Signals that no property notifies: emitted on every change, or never
  // twice for one status.
  void signalsWithoutBindings() {
    Document document;
    OperatorStateProbe& state = *document.state;
    // The spies are made after the document, so signals emitted during construction and loading
    // are not counted.
    QSignalSpy marquee(&state, &OperatorStateProbe::audienceMarqueeChanged);
    QSignalSpy status(&state, &OperatorStateProbe::statusChanged);
    state.setStatusText(QStringLiteral("Added singer"));
    state.announceChange();
    state.announceChange();
    QCOMPARE(marquee.count(), 2);
    QCOMPARE(status.count(), 1);
  }

  // The blanks around the first message are trimmed, so both calls show the same text. The serial
  // still goes from 0 to 2, which lets a binding on it notice a repeated message that the text
  // alone would hide.
  void toastCounts() {
    Document document;
    OperatorStateProbe& state = *document.state;
    state.showToast(QStringLiteral("  Queued  "));
    state.showToast(QStringLiteral("Queued"));
    QCOMPARE(state.toastMessage(), QStringLiteral("Queued"));
    QCOMPARE(state.toastSerial(), 2);
    QCOMPARE(document.evaluate(QStringLiteral("toastBinding")).toInt(), 2);
  }

  // An invalid result stands for a call that returns nothing. Every other result is compared as
  // text.
  void invokablesByName_data() {
    QTest::addColumn<QString>("call");
    QTest::addColumn<QVariant>("result");
    QTest::addRow("no arguments") << "operatorState.undo()" << QVariant();
    QTest::addRow("text argument") << "operatorState.addSinger('Ana')" << QVariant(true);
    QTest::addRow("list argument") << "operatorState.removeQueueEntries([3, 4])" << QVariant();
    QTest::addRow("boolean answer") << "operatorState.readyQueuedSong(0)" << QVariant(false);
    QTest::addRow("text answer") << "operatorState.queueEntryDurationText('a.mp3')" << QVariant(QStringLiteral("--:--"));
    // The length is taken inside the expression, so the answer compared is the number 0 and not a
    // list.
    QTest::addRow("list answer") << "operatorState.djVenueRows(0).length" << QVariant(0);
    QTest::addRow("overload without guest") << "operatorState.setQueuedPerformancePartners(7, [1, 2])"
                                            << QVariant(false);
    QTest::addRow("overload with guest") << "operatorState.setQueuedPerformancePartners(7, [1], 'Sam')"
                                         << QVariant(false);
    QTest::addRow("default argument left out") << "operatorState.requestPlaybackSeek(1500)" << QVariant();
    QTest::addRow("default argument given") << "operatorState.requestPlaybackSeek(1500, true)" << QVariant();
    // Black has luminance 0 and white 1, so the ratio is (1 + 0.05) / (0 + 0.05) = 21.
    QTest::addRow("number answer") << "operatorState.contrastRatio('#000000', '#FFFFFF')" << QVariant(21.0);
    // The comma operator runs the setter first and yields the property read after it, so 45 shows
    // that the call took effect.
    QTest::addRow("write accessor as invokable")
        << "(operatorState.setScheduledAudienceAdDurationSeconds(45), operatorState.scheduledAudienceAdDurationSeconds)"
        << QVariant(45);
    QTest::addRow("constant") << "operatorState.appVersion" << QVariant(QStringLiteral("2026.1.12.1"));
    QTest::addRow("controller") << "operatorState.library !== null" << QVariant(true);
  }

  void invokablesByName() {
    QFETCH(QString, call);
    QFETCH(QVariant, result);
    Document document;
    const QVariant answer = document.evaluate(call);
    QCOMPARE(document.warnings, QStringList{});
    if (result.isValid()) {
      // Compared as text because the engine may hand a number back as an integer or as a double:
      // 21 and 21.0 both read "21".
      QCOMPARE(answer.toString(), result.toString());
    } else {
      // A call without a return value evaluates to undefined, which arrives as an invalid variant;
      // a null one is accepted as well.
      QVERIFY2(!answer.isValid() || answer.isNull(), qPrintable(answer.toString()));
    }
  }
};

QTEST_MAIN(OperatorStateBindingsTest)
#include "tst_operator_state_bindings.moc"
