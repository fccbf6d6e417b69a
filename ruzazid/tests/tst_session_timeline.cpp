// Undo and redo of the show against a real core: the local journal stays in
// step with the core's operator history through core steps, selection-only
// actions, cart edits, the capacity of both histories, named operations run
// for remote callers and every kind of disagreement, which resets rather
// than undo the wrong step.
#include <QGuiApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

#include "operator_state_probe.h"
#include "rotation/session_timeline_pruning.h"
#include "zarn/history.h"
#include "zarn/operations.h"
#include "zarn/rotation.h"

using zarn::qtquick::kSessionTimelineCapacity;
using zarn::qtquick::pruneTimelineEntries;
using zarn::qtquick::SessionTimelineEntry;
using zarn::qtquick::SessionTimelineList;
using zarn::qtquick::trimTimelineToOldestCoreStep;

namespace {

const QString kSyncReset = QStringLiteral("Session Timeline History was reset after a synchronization error");

zarn::qtquick::SoundboardEditState board(const QVariant& name) {
  zarn::qtquick::SoundboardEditState state;
  state.setNames = QStringList{name.toString()};
  state.clipNames = {QStringList{}};
  state.clipPaths = {QStringList{}};
  return state;
}

class TimelineProbe : public OperatorStateProbe {
 public:
  using OperatorStateProbe::OperatorStateProbe;

  // One action as an operation runs it: the change is a core call and, or,
  // a change of the local rotation state.
  bool act(const QString& label, const std::function<void()>& change) {
    if (!beginTimelineAction()) return false;
    change();
    return commitTimelineAction(label);
  }
  int addSinger(const char* name) {
    int id = 0;
    act(QStringLiteral("Add singer"), [&] { id = zarn_core_add_singer(core(), name); });
    return id;
  }
  // A cart edit between two boards of one set named by the values.
  void editCart(const QString& label, const QVariant& before, const QVariant& after) {
    QTest::qWaitFor([this] { return soundboardController_.initialized(); }, 10000);
    emit soundboardController_.editRecorded(label, board(before), board(after));
  }
  QVariant restoredCarts() const { return soundboardController_.sets().value(0); }
  void setPlayback(const QString& status) { playbackStatus_ = status; }
  void select(int index) { selectedSingerIndex_ = index; }
  void setState(int singerId, const QString& state) { singerStates_.insert(singerId, state); }
  QMap<int, QString> states() const { return singerStates_; }
  void reset() { resetSessionTimeline(); }
  void restore(const zarn::qtquick::RotationSnapshot& snapshot) { restoreRotationSnapshot(snapshot); }
  int recorded(const char* operation) { return runRecordedCoreOperation(QString::fromUtf8(operation)); }
  QStringList undoLabels() const { return labels(undoEntries_); }
  QStringList redoLabels() const { return labels(redoEntries_); }
  int singers() const { return zarn_core_singer_count(core()); }
  void refresh() { refreshPublishedState(); }
  void save() { saveSettings(false); }
  QPair<quint64, quint64> revisions() const {
    return {zarn_core_rotation_revision(core()), zarn_core_queue_revision(core())};
  }

 private:
  static QStringList labels(const SessionTimelineList& list) {
    QStringList out;
    for (const auto& entry : list) out << entry.label;
    return out;
  }
};

SessionTimelineEntry coreStep(const QString& label) {
  SessionTimelineEntry entry;
  entry.label = label;
  entry.coreStep = true;
  return entry;
}

SessionTimelineEntry cartEdit(const QString& label) {
  SessionTimelineEntry entry;
  entry.label = label;
  entry.cartEdit = zarn::qtquick::SoundboardEditPair{board(label + QStringLiteral(" before")), board(label)};
  return entry;
}

SessionTimelineEntry plain(const QString& label) {
  SessionTimelineEntry entry;
  entry.label = label;
  return entry;
}

QStringList labelsOf(const SessionTimelineList& list) {
  QStringList out;
  for (const auto& entry : list) out << entry.label;
  return out;
}

}  // namespace

class SessionTimelineTest : public QObject {
  Q_OBJECT

  OperatorStateTestHome home_;

 private slots:
  void initTestCase() {
    QCoreApplication::setOrganizationName(QStringLiteral("Zarn"));
    QCoreApplication::setApplicationName(QStringLiteral("Zarn Ruzazid"));
    QVERIFY(home_.prepare());
  }

  void init() { home_.forgetSavedEvent(); }

  void pruning_data() {
    QTest::addColumn<SessionTimelineList>("entries");
    QTest::addColumn<int>("trims");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<bool>("foundLast");
    const SessionTimelineList mixed{coreStep("c1"), cartEdit("e1"), coreStep("c2"), cartEdit("e2")};
    // trims -1: prune the whole list instead.
    QTest::addRow("reset keeps cart edits in order") << mixed << -1 << QStringList{"e1", "e2"} << true;
    QTest::addRow("one trim takes the oldest core step") << mixed << 1 << QStringList{"e1", "c2", "e2"} << true;
    QTest::addRow("two trims take both core steps") << mixed << 2 << QStringList{"e1", "e2"} << true;
    QTest::addRow("a third trim finds nothing") << mixed << 3 << QStringList{"e1", "e2"} << false;
    QTest::addRow("cart edit ahead of the oldest step keeps its place")
        << SessionTimelineList{cartEdit("e1"), plain("p1"), coreStep("c1"), plain("p2"), coreStep("c2")} << 1
        << QStringList{"e1", "p2", "c2"} << true;
    QTest::addRow("only cart edits: trimming stops")
        << SessionTimelineList{cartEdit("e1"), cartEdit("e2")} << 1 << QStringList{"e1", "e2"} << false;
    QTest::addRow("entries without step or edit go at a reset")
        << SessionTimelineList{plain("p1"), cartEdit("e1"), plain("p2")} << -1 << QStringList{"e1"} << true;
    QTest::addRow("empty list") << SessionTimelineList{} << -1 << QStringList{} << true;
  }

  void pruning() {
    QFETCH(SessionTimelineList, entries);
    QFETCH(int, trims);
    QFETCH(QStringList, kept);
    QFETCH(bool, foundLast);
    const qsizetype before = entries.size();
    bool found = true;
    if (trims < 0) {
      QCOMPARE(pruneTimelineEntries(entries), before - kept.size());
    } else {
      for (int n = 0; n < trims; ++n) found = trimTimelineToOldestCoreStep(entries);
    }
    QCOMPARE(labelsOf(entries), kept);
    QCOMPARE(found, foundLast);
    for (const auto& entry : entries)
      if (entry.label.startsWith(QLatin1Char('e'))) QVERIFY(entry.cartEdit.has_value());
  }

  void coreStepsUndoAndRedo() {
    TimelineProbe state;
    QVERIFY(state.addSinger("Ada") > 0);
    QVERIFY(state.addSinger("Bo") > 0);
    QCOMPARE(state.undoCount(), 0);  // counters follow the next refresh
    state.undo();
    QCOMPARE(state.status(), QStringLiteral("Undid: Add singer"));
    QCOMPARE(state.singers(), 1);
    QCOMPARE(state.undoCount(), 1);
    QCOMPARE(state.redoCount(), 1);
    state.undo();
    QCOMPARE(state.singers(), 0);
    state.undo();
    QCOMPARE(state.status(), QStringLiteral("Nothing to undo"));
    QCOMPARE(state.redoCount(), 2);
    state.redo();
    QCOMPARE(state.status(), QStringLiteral("Redid: Add singer"));
    QCOMPARE(state.singers(), 1);
    // A new action after undos empties the redo list, in the core too.
    QVERIFY(state.addSinger("Cy") > 0);
    QCOMPARE(state.redoLabels(), QStringList{});
    QCOMPARE(zarn_core_redo_count(state.core()), 0);
    state.redo();
    QCOMPARE(state.status(), QStringLiteral("Nothing to redo"));
    state.undo();
    state.undo();
    QCOMPARE(state.singers(), 0);
    QCOMPARE(state.status(), QStringLiteral("Undid: Add singer"));
  }

  // The core takes a step by patching only while nothing raised its
  // revisions since its last step: the refresh and the settings save that
  // end every undo and redo only read the core.
  void refreshRaisesNoCoreRevision() {
    TimelineProbe state;
    QVERIFY(state.addSinger("Ada") > 0);
    const int song = zarn_core_add_song(state.core(), "/media/one.mp3", "One", "X", "MP3");
    QVERIFY(state.act(QStringLiteral("Queue song"), [&] {
      QVERIFY(zarn_core_enqueue_for_singer(state.core(), song, zarn_core_singer_id(state.core(), 0)) > 0);
    }));
    state.undo();
    QCOMPARE(state.status(), QStringLiteral("Undid: Queue song"));
    const auto before = state.revisions();
    state.refresh();
    state.save();
    state.refresh();
    QCOMPARE(state.revisions(), before);
    state.redo();
    QCOMPARE(state.status(), QStringLiteral("Redid: Queue song"));
    QCOMPARE(zarn_core_queue_count(state.core()), 1);
  }

  void localOnlyActions() {
    TimelineProbe state;
    const int ada = state.addSinger("Ada");
    state.addSinger("Bo");
    // Nothing changed: nothing recorded.
    QVERIFY(!state.act(QStringLiteral("Nothing"), [] {}));
    QCOMPARE(state.undoLabels().size(), 2);
    // A selection alone is an entry without a core step.
    state.select(0);
    QVERIFY(state.act(QStringLiteral("Select singer"), [&] { state.select(1); }));
    const int steps = zarn_core_undo_count(state.core());
    state.undo();
    QCOMPARE(state.status(), QStringLiteral("Undid: Select singer"));
    QCOMPARE(state.selectedSingerIndex(), 0);
    QCOMPARE(zarn_core_undo_count(state.core()), steps);
    // A singer state change is one too; the times alone are not.
    QVERIFY(state.act(QStringLiteral("Mark singer away"), [&] { state.setState(ada, QStringLiteral("Away")); }));
    state.undo();
    QCOMPARE(state.states(), (QMap<int, QString>{}));
    state.redo();
    QCOMPARE(state.states().value(ada), QStringLiteral("Away"));
  }

  void refusedCoreUndo_data() {
    QTest::addColumn<QString>("playback");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<QString>("message");
    QTest::addRow("undo while playing") << "playing" << false << "Stop playback before undoing Add singer";
    QTest::addRow("undo while paused") << "paused" << false << "Stop playback before undoing Add singer";
    QTest::addRow("undo while stopped")
        << "stopped" << false << "Could not undo Add singer; Session Timeline History was kept";
    QTest::addRow("redo while playing") << "playing" << true << "Stop playback before redoing Add singer";
    QTest::addRow("redo while stopped")
        << "stopped" << true << "Could not redo Add singer; Session Timeline History was kept";
  }

  void refusedCoreUndo() {
    QFETCH(QString, playback);
    QFETCH(bool, forward);
    QFETCH(QString, message);
    TimelineProbe state;
    state.addSinger("Ada");
    state.addSinger("Bo");
    if (forward) state.undo();
    const QStringList undo = state.undoLabels();
    const QStringList redo = state.redoLabels();
    state.setPlayback(playback);
    // The core refuses to step while a transaction is open.
    QCOMPARE(zarn_core_begin_operator_transaction(state.core()), 1);
    forward ? state.redo() : state.undo();
    QCOMPARE(state.status(), message);
    QCOMPARE(state.undoLabels(), undo);
    QCOMPARE(state.redoLabels(), redo);
    zarn_core_cancel_operator_transaction(state.core());
    forward ? state.redo() : state.undo();
    QCOMPARE(state.status(), forward ? QStringLiteral("Redid: Add singer") : QStringLiteral("Undid: Add singer"));
  }

  void cartEditsNeedNoCore() {
    TimelineProbe state;
    state.addSinger("Ada");
    state.editCart(QStringLiteral("Rename cart"), QStringLiteral("old"), QStringLiteral("new"));
    QCOMPARE(state.undoCount(), 2);
    state.undo();
    QCOMPARE(state.status(), QStringLiteral("Undid: Rename cart"));
    QCOMPARE(state.restoredCarts(), QVariant(QStringLiteral("old")));
    QCOMPARE(state.singers(), 1);
    state.redo();
    QCOMPARE(state.restoredCarts(), QVariant(QStringLiteral("new")));
    // A reset keeps cart edits in both lists and drops the rest.
    state.undo();
    state.addSinger("Bo");
    state.editCart(QStringLiteral("Recolour cart"), 1, 2);
    state.undo();
    state.reset();
    QCOMPARE(state.undoLabels(), QStringList{});
    QCOMPARE(state.redoLabels(), QStringList{QStringLiteral("Recolour cart")});
    QCOMPARE(zarn_core_undo_count(state.core()), 0);
    state.redo();
    QCOMPARE(state.status(), QStringLiteral("Redid: Recolour cart"));
  }

  // A cart edit drops the core-step redo entries while the core keeps their
  // steps: they lie under every later redo entry, so redo stays in step.
  void cartEditOverCoreRedo() {
    TimelineProbe state;
    state.addSinger("Ada");
    state.addSinger("Bo");
    state.undo();
    state.editCart(QStringLiteral("Rename cart"), 1, 2);
    state.undo();
    state.undo();  // Ada's step now tops the core's redo stack
    QCOMPARE(state.redoLabels(), (QStringList{"Rename cart", "Add singer"}));
    state.redo();
    QCOMPARE(state.status(), QStringLiteral("Redid: Add singer"));
    QCOMPARE(state.singers(), 1);
    QCOMPARE(QString::fromUtf8(zarn_core_singer_name(state.core(), 0)), QStringLiteral("Ada"));
  }

  void capacity_data() {
    QTest::addColumn<int>("coreBefore");
    QTest::addColumn<int>("cartEdits");
    QTest::addColumn<int>("coreAfter");
    // Both histories keep 512 steps; the oldest go together.
    QTest::addRow("core drops its oldest step") << kSessionTimelineCapacity + 3 << 0 << 0;
    // Cart edits fill the list: the oldest core entry falls off while the
    // core keeps its step under every entry.
    QTest::addRow("list drops an entry the core keeps") << kSessionTimelineCapacity - 1 << 2 << 0;
    // Then the core drops exactly those unlisted steps first.
    QTest::addRow("core drops a step nobody listed") << kSessionTimelineCapacity - 2 << 2 << 4;
  }

  void capacity() {
    QFETCH(int, coreBefore);
    QFETCH(int, cartEdits);
    QFETCH(int, coreAfter);
    TimelineProbe state;
    for (int n = 0; n < coreBefore; ++n) QVERIFY(state.addSinger(QByteArray::number(n).constData()) > 0);
    for (int n = 0; n < cartEdits; ++n) state.editCart(QStringLiteral("Cart %1").arg(n), n, n + 1);
    for (int n = 0; n < coreAfter; ++n) QVERIFY(state.addSinger("Late") > 0);
    QCOMPARE(state.undoLabels().size() + state.redoLabels().size(), kSessionTimelineCapacity);
    const int coreSteps = coreBefore + coreAfter;
    // Everything listed can be undone, each core entry taking its own step.
    const int localSteps = kSessionTimelineCapacity - cartEdits;
    for (int n = 0; n < kSessionTimelineCapacity; ++n) {
      state.undo();
      QVERIFY2(state.status().startsWith(QStringLiteral("Undid: ")), qPrintable(state.status()));
    }
    QCOMPARE(state.singers(), coreSteps - localSteps);
    state.undo();
    QCOMPARE(state.status(), QStringLiteral("Nothing to undo"));
    for (int n = 0; n < kSessionTimelineCapacity; ++n) state.redo();
    QCOMPARE(state.singers(), coreSteps);
    QCOMPARE(state.status(), cartEdits > 0 && coreAfter == 0 ? QStringLiteral("Redid: Cart %1").arg(cartEdits - 1)
                                                             : QStringLiteral("Redid: Add singer"));
  }

  void disagreementsReset_data() {
    QTest::addColumn<int>("kind");
    QTest::addRow("change outside a transaction empties the core history") << 0;
    QTest::addRow("unexplained core step on top") << 1;
    QTest::addRow("core history cleared elsewhere") << 2;
  }

  void disagreementsReset() {
    QFETCH(int, kind);
    TimelineProbe state;
    state.addSinger("Ada");
    state.editCart(QStringLiteral("Rename cart"), 1, 2);
    state.addSinger("Bo");
    if (kind == 0) {
      zarn_core_add_singer(state.core(), "Outside");
    } else if (kind == 1) {
      QCOMPARE(zarn_core_begin_operator_transaction(state.core()), 1);
      zarn_core_add_singer(state.core(), "Unrecorded");
      QCOMPARE(zarn_core_commit_operator_transaction(state.core()), 1);
    } else {
      zarn_core_clear_operator_history(state.core());
    }
    const int singers = state.singers();
    state.setPlayback(QStringLiteral("stopped"));
    if (kind == 0) {
      // The core notices the outside change only when asked to undo.
      state.undo();
      QCOMPARE(state.status(), QStringLiteral("Could not undo Add singer; Session Timeline History was kept"));
    }
    state.undo();
    QCOMPARE(state.status(), kSyncReset);
    QCOMPARE(state.singers(), singers);  // nobody was taken back
    QCOMPARE(state.undoLabels(), QStringList{QStringLiteral("Rename cart")});
    QCOMPARE(state.undoCount(), 1);
    // The journal works again from there.
    state.addSinger("Cy");
    state.undo();
    QCOMPARE(state.status(), QStringLiteral("Undid: Add singer"));
    QCOMPARE(state.singers(), singers);
  }

  void remoteOperationIsItsOwnEntry() {
    TimelineProbe state;
    state.addSinger("Ada");
    zarn_core_clear_api_parameters(state.core());
    zarn_core_set_api_parameter(state.core(), "name", "Remote");
    QCOMPARE(state.recorded("add_singer"), 1);
    QCOMPARE(state.singers(), 2);
    QCOMPARE(state.undoLabels(), (QStringList{"Add singer", "add_singer"}));
    state.undo();
    QCOMPARE(state.status(), QStringLiteral("Undid: add_singer"));
    QCOMPARE(QString::fromUtf8(zarn_core_singer_name(state.core(), 0)), QStringLiteral("Ada"));
    QCOMPARE(state.singers(), 1);
    state.undo();
    QCOMPARE(state.singers(), 0);
    // A refused operation records nothing.
    state.redo();
    zarn_core_clear_api_parameters(state.core());
    zarn_core_set_api_parameter(state.core(), "singerId", "9999");
    state.recorded("delete_singer");
    QCOMPARE(state.undoLabels(), QStringList{QStringLiteral("Add singer")});
  }

  void restoreDropsWhatIsGone_data() {
    QTest::addColumn<int>("selectedId");
    QTest::addColumn<int>("singers");
    QTest::addColumn<int>("selectedIndex");
    // Ids 1 and 2 are the first two singers of a new core; 99 never was.
    QTest::addRow("selected singer still there") << 2 << 2 << 1;
    QTest::addRow("selected singer deleted: first singer") << 99 << 2 << 0;
    QTest::addRow("nobody was selected") << 0 << 2 << -1;
    QTest::addRow("deleted and nobody left") << 99 << 0 << -1;
    // Singer 1 was deleted with many others: the one left has an id far
    // above the number of singers.
    QTest::addRow("ids far apart") << 1200 << -1200 << 0;
  }

  void restoreDropsWhatIsGone() {
    QFETCH(int, selectedId);
    QFETCH(int, singers);
    QFETCH(int, selectedIndex);
    TimelineProbe state;
    for (int n = 0; n < std::abs(singers); ++n) QCOMPARE(zarn_core_add_singer(state.core(), "S"), n + 1);
    // A negative count keeps only the last singer.
    for (int n = 1; n < -singers; ++n) QVERIFY(zarn_core_delete_singer(state.core(), n) != 0);
    zarn::qtquick::RotationSnapshot snapshot;
    snapshot.selectedId = selectedId;
    snapshot.singerStates = {{1, QStringLiteral("Away")}, {99, QStringLiteral("Skipped")}};
    if (singers < 0) snapshot.singerStates.insert(-singers, QStringLiteral("Away"));
    snapshot.queuedAtTimes = {{7, 1234}};
    state.select(1);
    state.restore(snapshot);
    QCOMPARE(state.selectedSingerIndex(), selectedIndex);
    QMap<int, QString> kept;
    if (singers > 0) kept.insert(1, QStringLiteral("Away"));
    if (singers < 0) kept.insert(-singers, QStringLiteral("Away"));
    QCOMPARE(state.states(), kept);
  }
};

QTEST_MAIN(SessionTimelineTest)
#include "tst_session_timeline.moc"
