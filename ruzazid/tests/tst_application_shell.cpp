// The application shell with the real interface document: what it
// publishes, the application-wide keys it takes before the interface's
// own shortcuts, and a quit request from anywhere ending in Main's quit
// flow with an orderly shutdown.
#include <QGuiApplication>
#include <QPalette>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "diagnostics/session_trace.h"
#include "shell/zarn_qt_quick_app.h"

using zarn::qtquick::ZarnQtQuickApp;

// Each test gets its own shell: init() builds and loads it, the test drives it through its real
// window, and cleanup() destroys it. The data root is shared, so what one shell writes there is
// still on disk when the next one starts. A failed check in init() skips the test function, so the
// tests use the window without checking it again.
class ApplicationShellTest : public QObject {
  Q_OBJECT

  QTemporaryDir dataRoot_;
  std::unique_ptr<ZarnQtQuickApp> shell_;

  // The cast gives null when the root object is not a window; init() checks for that once.
  QQuickWindow* mainWindow() const { return qobject_cast<QQuickWindow*>(shell_->rootObject()); }
  int fontSize() const { return shell_->operatorState().property("applicationFontSize").toInt(); }

 private slots:
  // The variable has to be set before the first shell is constructed, and initTestCase() runs
  // ahead of every init().
  void initTestCase() { qputenv("ZARN_UI_SMOKE_DATA_ROOT", dataRoot_.path().toUtf8()); }

  void init() {
    shell_ = std::make_unique<ZarnQtQuickApp>();
    QVERIFY(shell_->load());
    QVERIFY(mainWindow());
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
  }

  // Without this reset, the assignment in init() would construct the next shell while the old one
  // was still alive.
  void cleanup() { shell_.reset(); }

  void publishesTheSystemMenuColours() {
    QQmlContext* context = qmlContext(shell_->rootObject());
    QVERIFY(context);
    const QVariantMap colours = context->contextProperty("systemMenuColors").toMap();
    // QMap returns its keys sorted, so the expected list is alphabetical whatever the order of
    // insertion.
    QCOMPARE(colours.keys(), QStringList({"active", "disabled", "inactive"}));
    const QVariantMap active = colours.value("active").toMap();
    QCOMPARE(active.size(), 21);
    // The accent entry is expected to carry the palette's Highlight colour.
    QCOMPARE(active.value("accent").value<QColor>(),
             QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight));
    QCOMPARE(context->contextProperty("operatorState").value<QObject*>(), &shell_->operatorState());
    QCOMPARE(context->contextProperty("uiSmokeMode").toBool(), true);
  }

  void wiresItsControllersAtLoad() {
    QQmlContext* context = qmlContext(shell_->rootObject());
    for (const char* name : {"layout", "updates", "diagnosticUploads", "liveSupport"}) {
      // An unknown context property gives an invalid QVariant, which converts to a null pointer;
      // the name becomes the failure message.
      QVERIFY2(context->contextProperty(QLatin1String(name)).value<QObject*>() != nullptr, name);
    }
    QQmlEngine* engine = qmlEngine(shell_->rootObject());
    QVERIFY(engine->imageProvider(QStringLiteral("zarn-cdg")) != nullptr);
    QVERIFY(engine->imageProvider(QStringLiteral("zarn-qr")) != nullptr);
    QVERIFY(shell_->framePacing().trackedWindowCount() >= 1);
    QCOMPARE(shell_->framePacing().playbackActive(), false);
    QVERIFY(shell_->updateController().scheduleStarted());
    QVERIFY(shell_->performanceSync().started());
    // Sync counts as started even though it has no token; only the status text tells.
    QCOMPARE(shell_->performanceSync().status(), QStringLiteral("Performance sync token is not configured"));
    // No sign-in from the operator state: a start is refused with a message.
    shell_->liveSupport().start(mainWindow());
    QVERIFY(shell_->liveSupport().status().contains(QLatin1String("Sign in")));
    QCOMPARE(shell_->liveSupport().active(), false);
  }

  // The controls of every later document take the Basic style.
  void controlsUseTheBasicStyle() {
    QQmlComponent component(qmlEngine(shell_->rootObject()));
    component.setData("import QtQuick.Controls\nButton { text: \"Queue\" }", QUrl());
    // The caller owns what create() returns. Declared after the component, the button is destroyed
    // before it.
    std::unique_ptr<QObject> button(component.create());
    QVERIFY2(button, qPrintable(component.errorString()));
    QCOMPARE(QQuickStyle::name(), QStringLiteral("Basic"));
  }

  // Main's own key handling, to see which keys the shell takes first.
  void applicationKeysNeverReachTheInterface_data() {
    // Keys and modifiers travel as int because QFETCH needs exactly the column's type. The reached
    // column is the number of presses the focused item should see.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("repeated");
    QTest::addColumn<int>("reached");
    QTest::addRow("Ctrl+3") << int(Qt::Key_3) << int(Qt::ControlModifier) << false << 0;
    QTest::addRow("Ctrl+9 beyond the windows") << int(Qt::Key_9) << int(Qt::ControlModifier) << false << 0;
    QTest::addRow("Ctrl+Shift+A held down") << int(Qt::Key_A) << int(Qt::ControlModifier | Qt::ShiftModifier) << true
                                            << 0;
    QTest::addRow("Ctrl+Shift+F") << int(Qt::Key_F) << int(Qt::ControlModifier | Qt::ShiftModifier) << false << 0;
    // The rows expecting 1 also prove that the listener works: one that heard nothing would pass
    // every row expecting 0.
    QTest::addRow("Ctrl+0 is not ours") << int(Qt::Key_0) << int(Qt::ControlModifier) << false << 1;
    QTest::addRow("Alt+3 is not ours") << int(Qt::Key_3) << int(Qt::AltModifier) << false << 1;
    QTest::addRow("A is not ours") << int(Qt::Key_A) << int(Qt::NoModifier) << false << 1;
  }

  void applicationKeysNeverReachTheInterface() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, repeated);
    QFETCH(int, reached);
    QQmlComponent component(qmlEngine(shell_->rootObject()));
    // Modifier keys arrive as presses of their own; only the tested key counts.
    component.setData("import QtQuick\nItem { property int key; property int presses: 0; focus: true\n"
                      "  Keys.onPressed: (event) => { if (event.key === key) presses++ } }",
                      QUrl(QStringLiteral("qrc:/listener.qml")));
    // The unique_ptr stays the owner, since setParentItem() below sets only the visual parent.
    std::unique_ptr<QQuickItem> listener(qobject_cast<QQuickItem*>(component.create()));
    QVERIFY2(listener, qPrintable(component.errorString()));
    // Set before a key is sent, because the handler counts only presses equal to this property.
    listener->setProperty("key", key);
    listener->setParentItem(mainWindow()->contentItem());
    listener->forceActiveFocus();
    QTRY_VERIFY(listener->hasActiveFocus());
    QTest::keyClick(mainWindow(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    if (repeated) {
      // Auto-repeat presses, as a held key sends them.
      for (int index = 0; index < 5; ++index) {
        // keyClick() cannot mark a press as auto-repeat, so the event is built by hand with its
        // last argument true. sendEvent() delivers it before returning and takes no ownership, so
        // it can live on the stack.
        QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), QString(), true);
        QCoreApplication::sendEvent(mainWindow(), &press);
      }
    }
    QCOMPARE(listener->property("presses").toInt(), reached);
  }

  void fontSizeKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("change");
    QTest::addRow("Ctrl+=") << int(Qt::Key_Equal) << int(Qt::ControlModifier) << 1;
    QTest::addRow("Ctrl+Shift++") << int(Qt::Key_Plus) << int(Qt::ControlModifier | Qt::ShiftModifier) << 1;
    QTest::addRow("Ctrl+- on the keypad") << int(Qt::Key_Minus) << int(Qt::ControlModifier | Qt::KeypadModifier) << -1;
    // Shift is accepted together with plus but not together with minus.
    QTest::addRow("Ctrl+Shift+- is not ours")
        << int(Qt::Key_Minus) << int(Qt::ControlModifier | Qt::ShiftModifier) << 0;
    QTest::addRow("Alt+= is not ours") << int(Qt::Key_Equal) << int(Qt::AltModifier) << 0;
  }

  void fontSizeKeys() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, change);
    // Compared as a difference, so the test does not depend on the size the shell starts with.
    const int before = fontSize();
    QTest::keyClick(mainWindow(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(fontSize(), before + change);
  }

  void escapeClosesOpenContextMenus() {
    mainWindow()->setProperty("contextMenusOpen", true);
    QTest::keyClick(mainWindow(), Qt::Key_Escape);
    QCOMPARE(mainWindow()->property("contextMenusOpen").toBool(), false);
  }

  void restoreRequestFromMainResizesASmallWindow() {
    QQuickWindow* window = mainWindow();
    window->setMinimumSize(QSize(600, 400));
    window->resize(300, 200);
    QTRY_COMPARE(window->width(), 300);
    // Called by name because QQuickWindow itself has no such member.
    QMetaObject::invokeMethod(window, "windowRestoreRequested");
    const QRect available = window->screen()->availableGeometry();
    // On a 1920 x 1080 area this gives 1632 x 918. On 640 x 480, 85% is 544 x 408, the minimum
    // raises it to 600 x 408, and the area allows that. Bounding comes last, so the screen wins
    // over the minimum size.
    const QSize expected = QSize(int(available.width() * 0.85), int(available.height() * 0.85))
                               .expandedTo(QSize(600, 400))
                               .boundedTo(available.size());
    QTRY_COMPARE(window->size(), expected);
    QCOMPARE(window->visibility(), QWindow::Windowed);
    QFile trace(zarn::qtquick::sessionTracePath());
    QVERIFY(trace.open(QIODevice::ReadOnly));
    QVERIFY(trace.readAll().contains(R"("event":"window.restoreRequested")"));

    // Large enough already: left as it is.
    window->resize(expected.width() + 10, expected.height() + 10);
    QTRY_COMPARE(window->width(), expected.width() + 10);
    QMetaObject::invokeMethod(window, "windowRestoreRequested");
    QCOMPARE(window->width(), expected.width() + 10);
  }

  void quitRequestGoesThroughMainsQuitFlow() {
    // The string form of the signal is needed because quitAccepted comes from the interface
    // document and has no C++ member to point to.
    QSignalSpy accepted(shell_->rootObject(), SIGNAL(quitAccepted()));
    // A quit() before exec() would have no loop to end, so a zero timer issues it once the loop
    // runs.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    // If the quit flow hangs, the loop ends with 7 and the comparison with 0 fails instead of
    // blocking the run.
    QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(7); });
    QCOMPARE(QCoreApplication::exec(), 0);
    QCOMPARE(accepted.count(), 1);
  }

  // After the installer hand-off the program quits at once, without asking Main.
  void quitAfterTheInstallerHandOff() {
    QSignalSpy accepted(shell_->rootObject(), SIGNAL(quitAccepted()));
    // This one call approves the quit, marks the operator state as shutting down and blocks
    // further installs, as the next three checks show.
    shell_->updateController().installLifecycle().prepareShutdown();
    QVERIFY(shell_->installQuitApproved());
    QVERIFY(shell_->operatorState().isShuttingDown());
    QCOMPARE(shell_->updateController().installLifecycle().blockReason(), QStringLiteral("Zarn is closing"));
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(7); });
    QCOMPARE(QCoreApplication::exec(), 0);
    QCOMPARE(accepted.count(), 0);
  }

  // Nothing can be retained yet, so an install never goes ahead.
  void installRefusedWithoutADataSnapshot() {
    QString path;
    QString error;
    QVERIFY(!shell_->updateController().installLifecycle().dataSnapshot(&path, &error));
    QVERIFY(!error.isEmpty());
    // Approval alone must not start a shutdown: with the snapshot refused, both flags checked
    // below stay false.
    shell_->updateController().approveInstallAndRestart();
    QVERIFY(!shell_->installQuitApproved());
    QVERIFY(!shell_->operatorState().isShuttingDown());
  }
};

// Q_OBJECT in a .cpp file needs its generated moc code included here, after the class it
// describes.
QTEST_MAIN(ApplicationShellTest)
#include "tst_application_shell.moc"
