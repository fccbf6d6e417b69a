// The application event filter with real key and window events delivered
// to offscreen windows, over a fake owner that logs what the filter runs.
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QWindow>
#include <QtTest>

#include <memory>

#include "event_filter/application_event_filter.h"

namespace {

// Qt numbers F1 to F12 consecutively, so a range check is enough. The same numbering lets the
// hooks below log key minus F1 plus 1, which gives 5 for F5.
bool isFunctionKey(int key) { return key >= Qt::Key_F1 && key <= Qt::Key_F12; }

// The owner as the filter sees it. The shortcut hooks behave as the
// shortcut system does: they take their keys only, never a repeat.
class FakeHost : public ZarnApplicationEventFilterHost {
 public:
  // This and the fields below are the test's switches. With their defaults the host claims
  // nothing: both key hooks return false and no pattern is armed.
  bool profileRequired = false;
  bool learning = false;  // takes any function key
  QList<int> aliasKeys;   // action keys with an alias
  bool tapOverride = false;
  // Empty means no pattern is armed; the tests arm one by setting any name.
  QString armedPattern;

  // Entries are kept in call order, so comparing the whole list checks the order of the calls and
  // also that no further call was made.
  QStringList log;
  // Kept apart from the log because the times differ on each run; a test can only check them
  // against a range.
  QList<qint64> tapTimes;

  bool startupProfileSelectionRequired() const override { return profileRequired; }
  bool effectsTapOverrideActive() const override { return tapOverride; }
  QString armedEffectPattern() const override { return armedPattern; }
  // Returning true claims the key. A repeat or a key outside F1 to F12 is refused without a log
  // entry, so the filter goes on to its other cases.
  bool handleFunctionRowLearningKey(const QKeyEvent& event) override {
    if (!learning || event.isAutoRepeat() || !isFunctionKey(event.key())) return false;
    log << QStringLiteral("learn %1").arg(event.key() - Qt::Key_F1 + 1);
    return true;
  }
  // Declines everything while learning is on, so a key with an alias can only produce a learn
  // entry in that state.
  bool handleActionKeyPress(const QKeyEvent& event) override {
    if (learning || event.isAutoRepeat() || !aliasKeys.contains(event.key())) return false;
    log << QStringLiteral("alias %1").arg(event.key() - Qt::Key_F1 + 1);
    return true;
  }
  void tapEffectsTempo() override { log << "tapEffectsTempo"; }
  void resetEffectsTapTempo() override { log << "resetEffectsTapTempo"; }
  // Like the other action hooks this only logs. The armed pattern stays set, so a test sees which
  // calls were made and not their effect on the state.
  void clearEffectPattern() override { log << "clearEffectPattern"; }
  void recordEffectPatternTap(qint64 nowMilliseconds) override {
    log << "recordEffectPatternTap";
    tapTimes << nowMilliseconds;
  }
  void pushEffectsToAudioProcessors() override { log << "pushEffectsToAudioProcessors"; }
  void emitEffectsChanged() override { log << "effectsChanged"; }
};

// Stands in for the operator state: its eventFilter override delegates.
class FilterOwner : public QObject {
 public:
  // The host comes in by reference and has to outlive this object; init builds it first and
  // cleanup destroys it last.
  explicit FilterOwner(ZarnApplicationEventFilterHost& host) : filter_(host) {}
  // True stops Qt from delivering the event any further. When the filter declines, the base class
  // answers false and delivery goes on.
  bool eventFilter(QObject* watched, QEvent* event) override {
    return filter_.filter(watched, event) || QObject::eventFilter(watched, event);
  }

 private:
  ZarnApplicationEventFilter filter_;
};

// Logs the key presses that reach the object it watches.
class KeyRecorder : public QObject {
 public:
  QList<int> pressed;
  // Returning false keeps the recorder passive. Qt runs application filters before the filters of
  // the object itself, so a press the owner swallows never shows up here.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) pressed << static_cast<QKeyEvent*>(event)->key();
    return false;
  }
};

// One pattern tap is these three calls in this order: the tap is recorded, then the effects are
// pushed, then the change is announced.
const QStringList patternTap{"recordEffectPatternTap", "pushEffectsToAudioProcessors",
                             "effectsChanged"};

}  // namespace

class ApplicationEventFilterTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // No GPU in the test machines; key delivery does not need one.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  }

  // Qt Test runs this before each test function and each data row, so no switch or log entry
  // carries over. Installed on the application, the owner sees the events of the windows and of
  // the items inside them.
  void init() {
    host_ = std::make_unique<FakeHost>();
    owner_ = std::make_unique<FilterOwner>(*host_);
    qApp->installEventFilter(owner_.get());
  }

  // Teardown runs in reverse: the filter is detached while the owner still exists, and the owner
  // goes before the host it refers to.
  void cleanup() {
    qApp->removeEventFilter(owner_.get());
    owner_.reset();
    host_.reset();
  }

  // Keys into a Qt Quick window whose text field has the focus: what the
  // owner runs, and whether the key still reaches the field.
  void keyPresses_data() {
    // Words separated by spaces, each turning on one switch of the host in keyPresses. An empty
    // string leaves them all off.
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("repeat");
    // The exact log expected after one press and release, not just a subset of it.
    QTest::addColumn<QStringList>("ran");
    QTest::addColumn<bool>("reachesField");
    const QStringList none;
    QTest::addRow("plain letter") << "" << int(Qt::Key_A) << false << none << true;
    QTest::addRow("Escape while a profile must be chosen")
        << "profile" << int(Qt::Key_Escape) << false << none << false;
    QTest::addRow("repeated Escape while a profile must be chosen")
        << "profile" << int(Qt::Key_Escape) << true << none << true;
    // All three states could claim Escape. The empty log shows that neither the tempo reset nor
    // the pattern clearing ran.
    QTest::addRow("profile choice takes Escape before tap tempo and pattern")
        << "profile tap pattern" << int(Qt::Key_Escape) << false << none << false;
    QTest::addRow("profile choice leaves other keys alone")
        << "profile" << int(Qt::Key_A) << false << none << true;
    QTest::addRow("learning takes a function key")
        << "learning" << int(Qt::Key_F1) << false << QStringList{"learn 1"} << false;
    QTest::addRow("learning declines a repeat")
        << "learning" << int(Qt::Key_F1) << true << none << true;
    QTest::addRow("learning leaves a letter")
        << "learning" << int(Qt::Key_A) << false << none << true;
    QTest::addRow("learning comes before the alias")
        << "learning alias" << int(Qt::Key_F5) << false << QStringList{"learn 5"} << false;
    QTest::addRow("action key with an alias")
        << "alias" << int(Qt::Key_F5) << false << QStringList{"alias 5"} << false;
    QTest::addRow("repeated action key") << "alias" << int(Qt::Key_F5) << true << none << true;
    // The alias state covers F5 only, so F6 finds no taker and goes on to the field.
    QTest::addRow("action key without an alias")
        << "alias" << int(Qt::Key_F6) << false << none << true;
    QTest::addRow("alias comes before the tap tempo")
        << "alias tap" << int(Qt::Key_F5) << false << QStringList{"alias 5"} << false;
    QTest::addRow("Control taps the tempo over the text field")
        << "tap" << int(Qt::Key_Control) << false << QStringList{"tapEffectsTempo"} << false;
    QTest::addRow("repeated Control") << "tap" << int(Qt::Key_Control) << true << none << true;
    QTest::addRow("Control reaches the field with no override")
        << "" << int(Qt::Key_Control) << false << none << true;
    QTest::addRow("Escape resets the tapped tempo")
        << "tap" << int(Qt::Key_Escape) << false << QStringList{"resetEffectsTapTempo"} << false;
    QTest::addRow("tap tempo leaves Space") << "tap" << int(Qt::Key_Space) << false << none << true;
    QTest::addRow("Space taps the armed pattern")
        << "pattern" << int(Qt::Key_Space) << false << patternTap << false;
    QTest::addRow("Return taps the armed pattern")
        << "pattern" << int(Qt::Key_Return) << false << patternTap << false;
    // Keypad Enter has a key code of its own, distinct from Return, so it needs a separate row.
    QTest::addRow("keypad Enter taps the armed pattern")
        << "pattern" << int(Qt::Key_Enter) << false << patternTap << false;
    QTest::addRow("repeated Space with a pattern armed")
        << "pattern" << int(Qt::Key_Space) << true << none << true;
    QTest::addRow("Escape clears the armed pattern")
        << "pattern" << int(Qt::Key_Escape) << false << QStringList{"clearEffectPattern"} << false;
    QTest::addRow("armed pattern leaves Control")
        << "pattern" << int(Qt::Key_Control) << false << none << true;
    // Both states claim Escape, but a single press may undo only one of them; the pattern stays
    // armed.
    QTest::addRow("Escape with override and pattern resets the tempo only")
        << "tap pattern" << int(Qt::Key_Escape) << false << QStringList{"resetEffectsTapTempo"}
        << false;
    // The tempo override takes Control and Escape but not Space, so the armed pattern still gets
    // its tap.
    QTest::addRow("Space with override and pattern taps the pattern")
        << "tap pattern" << int(Qt::Key_Space) << false << patternTap << false;
    QTest::addRow("Space with nothing armed reaches the field")
        << "" << int(Qt::Key_Space) << false << none << true;
  }

  void keyPresses() {
    QFETCH(QString, state);
    QFETCH(int, key);
    QFETCH(bool, repeat);
    QFETCH(QStringList, ran);
    QFETCH(bool, reachesField);
    // Skipping empty parts turns an empty state into an empty list. "tap pattern" becomes two
    // words, and each switch is looked up as a whole word.
    const QStringList flags = state.split(' ', Qt::SkipEmptyParts);
    host_->profileRequired = flags.contains("profile");
    host_->learning = flags.contains("learning");
    if (flags.contains("alias")) host_->aliasKeys = {Qt::Key_F5};
    host_->tapOverride = flags.contains("tap");
    if (flags.contains("pattern")) host_->armedPattern = "strobe";

    // Declared before the window so that it is destroyed after it, since the window's objects come
    // from this engine.
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window = textFieldWindow(engine);
    QVERIFY(window);
    auto* field = window->findChild<QQuickItem*>("field");
    // Without focus the field would get no keys at all, and the rows that expect a swallowed key
    // would pass for the wrong reason.
    QVERIFY(field && field->hasActiveFocus());
    KeyRecorder recorder;
    field->installEventFilter(&recorder);

    // The two readings bracket the key press. A recorded tap must lie between them, which ties the
    // time passed to the host to milliseconds since the epoch. Rows without a tap have nothing to
    // check.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    pressAndRelease(window.get(), key, repeat);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    QCOMPARE(host_->log, ran);
    QCOMPARE(recorder.pressed.contains(key), reachesField);
    for (qint64 time : host_->tapTimes) QVERIFY(time >= before && time <= after);
  }

  // A held key arrives as one press and then automatic repeats.
  void heldSpaceRecordsOneTap() {
    host_->armedPattern = "strobe";
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window = textFieldWindow(engine);
    QVERIFY(window);
    // The first press is not a repeat and is the only one that may count. If the five repeats
    // counted too, the log would hold 18 entries instead of 3.
    QTest::simulateEvent(window.get(), true, Qt::Key_Space, Qt::NoModifier, " ", false);
    for (int repeat = 0; repeat < 5; ++repeat)
      QTest::simulateEvent(window.get(), true, Qt::Key_Space, Qt::NoModifier, " ", true);
    QTest::simulateEvent(window.get(), false, Qt::Key_Space, Qt::NoModifier, " ", false);
    QCOMPARE(host_->log, patternTap);
    QCOMPARE(host_->tapTimes.size(), 1);
  }

  // Escape swallowed during the profile choice brings a modal window, if
  // any, to the front.
  void profileChoiceEscapeRaisesTheModalWindow() {
    host_->profileRequired = true;
    QWindow main;
    main.resize(200, 100);
    main.show();
    QWindow modal;
    modal.setModality(Qt::ApplicationModal);
    modal.resize(100, 50);
    modal.show();
    QVERIFY(QTest::qWaitForWindowExposed(&modal));
    // The blocked main window gets the focus first, so that the last check sees the focus really
    // move to the modal window.
    main.requestActivate();
    QTRY_COMPARE(QGuiApplication::focusWindow(), &main);

    // Sent straight to the window: the window system drops key presses for
    // a window that a modal window blocks.
    QTest::ignoreMessage(QtWarningMsg, "This plugin does not support raise()");
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // A new key event starts out accepted. Clearing that makes the later check prove that the
    // event was accepted on its way.
    escape.ignore();
    KeyRecorder recorder;
    main.installEventFilter(&recorder);
    QVERIFY(QCoreApplication::sendEvent(&main, &escape));
    QVERIFY(escape.isAccepted());
    // The press ended at the application filter, before the window's own filters were asked.
    QVERIFY(recorder.pressed.isEmpty());
    QTRY_COMPARE(QGuiApplication::focusWindow(), &modal);
  }

  void profileLoginWindow_data() {
    QTest::addColumn<bool>("required");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("hideInsteadOfClose");
    QTest::addColumn<bool>("staysOpen");
    QTest::addRow("close while required") << true << "profileLoginPanel" << false << true;
    QTest::addRow("hide while required") << true << "profileLoginPanel" << true << true;
    QTest::addRow("close once chosen") << false << "profileLoginPanel" << false << false;
    QTest::addRow("hide once chosen") << false << "profileLoginPanel" << true << false;
    // Only the object name differs from the login window's rows. Any other window may close even
    // while a profile is required.
    QTest::addRow("close another window") << true << "profilePanel" << false << false;
    QTest::addRow("hide another window") << true << "profilePanel" << true << false;
  }

  // While a profile must be chosen the login window cannot be closed or
  // hidden, and comes back in front of the window that had the focus.
  void profileLoginWindow() {
    QFETCH(bool, required);
    QFETCH(QString, name);
    QFETCH(bool, hideInsteadOfClose);
    QFETCH(bool, staysOpen);
    host_->profileRequired = required;
    QQuickWindow panel;
    panel.setObjectName(name);
    panel.resize(200, 100);
    // The owner already filters the whole application. Installed here as well, it gets a second
    // look at each panel event that the first pass lets through.
    panel.installEventFilter(owner_.get());
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QWindow other;
    other.resize(100, 100);
    other.show();
    // The other window must hold the focus first, or the later check that the panel regained it
    // would prove nothing.
    QTRY_COMPARE(QGuiApplication::focusWindow(), &other);

    // The offscreen platform says so when asked to raise a window.
    if (staysOpen) QTest::ignoreMessage(QtWarningMsg, "This plugin does not support raise()");
    if (hideInsteadOfClose) {
      // Hiding takes effect at once and cannot be refused, so the panel is first seen hidden and
      // must then be shown again.
      panel.hide();
      QVERIFY(!panel.isVisible());
    } else {
      // Closing can be refused: close returns false when the close event is not accepted, and the
      // panel then never disappears.
      QCOMPARE(panel.close(), !staysOpen);
    }
    if (staysOpen) {
      // The retrying checks run the event loop, so a panel shown again a little later still
      // passes.
      QTRY_VERIFY(panel.isVisible());
      QTRY_COMPARE(QGuiApplication::focusWindow(), &panel);
    } else {
      // There is no event to wait for when nothing should happen, so the loop runs for 50 ms to
      // give an unwanted reappearance time to show.
      QTest::qWait(50);
      QVERIFY(!panel.isVisible());
    }
  }

 private:
  // A window holding one focused text field, shown and active.
  static std::unique_ptr<QQuickWindow> textFieldWindow(QQmlEngine& engine) {
    QQmlComponent component(&engine);
    component.setData(
        "import QtQuick\n"
        "Window { width: 200; height: 60; visible: true\n"
        "  TextInput { objectName: \"field\"; focus: true; anchors.fill: parent } }",
        QUrl());
    // The caller of create owns the object, so the smart pointer takes it over. A failed load
    // gives null, and the caller's check then ends the test.
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
    if (!window) {
      qWarning() << component.errors();
      return nullptr;
    }
    window->requestActivate();
    if (!QTest::qWaitForWindowActive(window.get())) return nullptr;
    return window;
  }

  // Sends one press, marked as a repeat if asked, and one ordinary release. Keys without a case
  // below, such as Escape or Control, carry empty text.
  static void pressAndRelease(QWindow* window, int key, bool repeat) {
    QString text;
    if (key == Qt::Key_A) text = "a";
    if (key == Qt::Key_Space) text = " ";
    if (key == Qt::Key_Return || key == Qt::Key_Enter) text = "\r";
    const Qt::KeyboardModifiers modifiers =
        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
    QTest::simulateEvent(window, true, key, modifiers, text, repeat);
    QTest::simulateEvent(window, false, key, modifiers, text, false);
  }

  // Declared before the owner, so that the owner is also destroyed first if the members are still
  // set when the test object goes.
  std::unique_ptr<FakeHost> host_;
  std::unique_ptr<FilterOwner> owner_;
};

QTEST_MAIN(ApplicationEventFilterTest)
#include "tst_application_event_filter.moc"
