// The application shell with the real interface document: what it
// publishes, the application-wide keys it takes before the interface's
// own shortcuts, and a quit request from anywhere ending in Main's quit
// flow with an orderly shutdown.
#include <QGuiApplication>
#include <QPalette>
#include <QQmlContext>
#include <QQuickWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "diagnostics/session_trace.h"
#include "shell/zarn_qt_quick_app.h"

using zarn::qtquick::ZarnQtQuickApp;

class ApplicationShellTest : public QObject {
  Q_OBJECT

  QTemporaryDir dataRoot_;
  std::unique_ptr<ZarnQtQuickApp> shell_;

  QQuickWindow* mainWindow() const { return qobject_cast<QQuickWindow*>(shell_->rootObject()); }
  int fontSize() const { return shell_->operatorState().property("applicationFontSize").toInt(); }

 private slots:
  void initTestCase() { qputenv("ZARN_UI_SMOKE_DATA_ROOT", dataRoot_.path().toUtf8()); }

  void init() {
    shell_ = std::make_unique<ZarnQtQuickApp>();
    QVERIFY(shell_->load());
    QVERIFY(mainWindow());
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
  }

  void cleanup() { shell_.reset(); }

  void publishesTheSystemMenuColours() {
    QQmlContext* context = qmlContext(shell_->rootObject());
    QVERIFY(context);
    const QVariantMap colours = context->contextProperty("systemMenuColors").toMap();
    QCOMPARE(colours.keys(), QStringList({"active", "disabled", "inactive"}));
    const QVariantMap active = colours.value("active").toMap();
    QCOMPARE(active.size(), 21);
    QCOMPARE(active.value("accent").value<QColor>(),
             QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight));
    QCOMPARE(context->contextProperty("operatorState").value<QObject*>(), &shell_->operatorState());
    QCOMPARE(context->contextProperty("uiSmokeMode").toBool(), true);
  }

  void fontSizeKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("change");
    QTest::addRow("Ctrl+=") << int(Qt::Key_Equal) << int(Qt::ControlModifier) << 1;
    QTest::addRow("Ctrl+Shift++") << int(Qt::Key_Plus) << int(Qt::ControlModifier | Qt::ShiftModifier) << 1;
    QTest::addRow("Ctrl+- on the keypad") << int(Qt::Key_Minus) << int(Qt::ControlModifier | Qt::KeypadModifier) << -1;
    QTest::addRow("Ctrl+Shift+- is not ours")
        << int(Qt::Key_Minus) << int(Qt::ControlModifier | Qt::ShiftModifier) << 0;
    QTest::addRow("Alt+= is not ours") << int(Qt::Key_Equal) << int(Qt::AltModifier) << 0;
  }

  void fontSizeKeys() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, change);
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
    QMetaObject::invokeMethod(window, "windowRestoreRequested");
    const QRect available = window->screen()->availableGeometry();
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
    QSignalSpy accepted(shell_->rootObject(), SIGNAL(quitAccepted()));
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(7); });
    QCOMPARE(QCoreApplication::exec(), 0);
    QCOMPARE(accepted.count(), 1);
  }
};

QTEST_MAIN(ApplicationShellTest)
#include "tst_application_shell.moc"
