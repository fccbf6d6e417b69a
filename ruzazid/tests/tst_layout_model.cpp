// The layout model's window fitting on real (offscreen) windows: dialogs
// filling the screen with a margin, the operator window covering the work
// area, the audience window kept on screen; and its metrics, which the
// documents read as constants.
#include <QMetaProperty>
#include <QScreen>
#include <QWindow>
#include <QtTest>

#include "layout/zarn_qt_quick_layout_model.h"

using zarn::qtquick::ZarnQtQuickLayoutModel;

namespace {

// Real windows are opened at a chosen place, handed to the layout model and then compared with the
// primary screen's work area, so the expected values follow whatever screen the platform offers.
// The platform may apply a new geometry or state late, so the tests wait for it before they
// compare or record a starting point. The caller owns the window, which closes at the end of the
// test, and one model serves all the tests. The metrics are checked through the model's
// meta-object.
std::unique_ptr<QWindow> shownWindow(const QRect& geometry) {
  auto window = std::make_unique<QWindow>();
  window->setGeometry(geometry);
  window->show();
  return window;
}

}  // namespace

class LayoutModelTest : public QObject {
  Q_OBJECT

  ZarnQtQuickLayoutModel layout_;

  QRect available() const { return QGuiApplication::primaryScreen()->availableGeometry(); }

 private slots:
  void metricsAreConstants() {
    const QMetaObject* meta = layout_.metaObject();
    // Subtracting the offset leaves out what is inherited from QObject. The counts are exact, so
    // adding or removing a property or an invokable method means changing them here.
    QCOMPARE(meta->propertyCount() - meta->propertyOffset(), 89);
    QCOMPARE(meta->methodCount() - meta->methodOffset(), 4);
    QStringList integers;
    for (int index = meta->propertyOffset(); index < meta->propertyCount(); ++index) {
      const QMetaProperty property = meta->property(index);
      QVERIFY2(property.isConstant() && !property.isWritable(), property.name());
      // The names are collected in declaration order, so the list below depends on the order in
      // the model as well as on the types.
      if (property.typeId() == QMetaType::Int) integers << QLatin1String(property.name());
    }
    // Window sizes and the heat-map row count are whole pixels or counts; every other metric is real.
    QCOMPARE(integers, QStringList({"standardDialogMinWidth", "standardDialogMinHeight", "operatorMinWidth",
                                    "operatorMinHeight", "defaultWidth", "defaultHeight", "audienceWindowMinWidth",
                                    "audienceWindowMinHeight", "audienceWindowedFallbackWidth",
                                    "audienceWindowedFallbackHeight", "equalizerHeatmapRows"}));
    // The three weights share out one whole. QCOMPARE compares doubles with a tolerance, so
    // rounding in the sum does no harm.
    QCOMPARE(layout_.property("playbackRuzazidWeight").toDouble() + layout_.property("playbackFillerWeight").toDouble() +
                 layout_.property("playbackUtilityWeight").toDouble(),
             1.0);
  }

  void dialogFillsTheScreenWithAMargin() {
    auto window = shownWindow(QRect(100, 100, 300, 200));
    // Larger than the screen: the minimum gives way rather than run the dialog off it.
    window->setMinimumSize(QSize(available().width() + 100, 300));
    // The call goes by name, as it does from a document, so it also needs the method to be
    // invokable with a QObject pointer.
    QMetaObject::invokeMethod(&layout_, "fitDialogToScreen", Q_ARG(QObject*, window.get()));
    // 20 pixels are left free on each side: a work area of 800 by 600 gives a dialog of 760 by
    // 560, frame included.
    const QRect area = available().adjusted(20, 20, -20, -20);
    QTRY_COMPARE(window->frameGeometry(), area);
    // Only the minimum width that did not fit is lowered; the minimum height of 300 is kept.
    QCOMPARE(window->minimumSize(), QSize(window->width(), 300));
  }

  void operatorWindowCoversTheWorkArea() {
    auto window = shownWindow(QRect(40, 50, 300, 200));
    layout_.fitOperatorStartupWindow(window.get());
    QTRY_COMPARE(window->frameGeometry(), available());
    // The work area is covered by setting the geometry, so the window stays in its normal state.
    QVERIFY(window->visibility() != QWindow::Maximized);
  }

  void operatorWindowLeftAloneWhenFullscreenOrMinimised_data() {
    QTest::addColumn<int>("state");
    QTest::addRow("fullscreen") << int(Qt::WindowFullScreen);
    QTest::addRow("minimised") << int(Qt::WindowMinimized);
  }

  void operatorWindowLeftAloneWhenFullscreenOrMinimised() {
    QFETCH(int, state);
    auto window = shownWindow(QRect(40, 50, 300, 200));
    window->setWindowStates(Qt::WindowStates(state));
    // The state must have arrived before the geometry is recorded, or the platform's own change
    // would look like the model's.
    QTRY_COMPARE(int(window->windowStates()), state);
    const QRect before = window->geometry();
    layout_.fitOperatorStartupWindow(window.get());
    QCOMPARE(window->geometry(), before);
  }

  void fullscreenBoundsAreTheScreen() {
    auto window = shownWindow(QRect(10, 10, 300, 200));
    // Fullscreen uses the whole screen, including any parts that the work area leaves out for
    // panels.
    QCOMPARE(layout_.operatorFullscreenBounds(window.get()), window->screen()->geometry());
    QObject notAWindow;
    QVERIFY(layout_.operatorFullscreenBounds(&notAWindow).isNull());
    QVERIFY(layout_.operatorFullscreenBounds(nullptr).isNull());
    // Nothing happens to what is not a window.
    layout_.fitDialogToScreen(&notAWindow);
    layout_.constrainAudienceWindow(nullptr);
  }

  void audienceWindowKeptOnScreen_data() {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QTest::addColumn<QRect>("start");
    QTest::addColumn<QString>("expected");
    // right() and bottom() are the last pixels inside the area, so 101 of the 400 columns and 51
    // of the 300 rows start on screen.
    QTest::addRow("dragged off the bottom right")
        << QRect(area.right() - 100, area.bottom() - 50, 400, 300) << "bottom right";
    QTest::addRow("dragged off the top left") << QRect(area.left() - 150, area.top() - 80, 400, 300) << "top left";
    QTest::addRow("larger than the area") << QRect(area.left() + 30, area.top() + 30, area.width() + 200, 300)
                                          << "full width";
    QTest::addRow("inside already") << QRect(area.left() + 30, area.top() + 40, 400, 300) << "unchanged";
  }

  void audienceWindowKeptOnScreen() {
    QFETCH(QRect, start);
    QFETCH(QString, expected);
    auto window = shownWindow(start);
    QTRY_COMPARE(window->size(), start.size());
    const QRect before = window->frameGeometry();
    layout_.constrainAudienceWindow(window.get());
    // The minimum size is set on any windowed audience window, even one that needs no move.
    QCOMPARE(window->minimumSize(), QSize(320, 180));
    const QRect area = available();
    if (expected == QLatin1String("unchanged")) {
      QCOMPARE(window->frameGeometry(), before);
      return;
    }
    QTRY_VERIFY2(area.contains(window->frameGeometry()), qPrintable(QDebug::toString(window->frameGeometry())));
    const QRect frame = window->frameGeometry();
    if (expected == QLatin1String("bottom right")) {
      // The window is moved just far enough: the corner that stuck out ends on the same corner of
      // the work area.
      QCOMPARE(frame.bottomRight(), area.bottomRight());
    } else if (expected == QLatin1String("top left")) {
      QCOMPARE(frame.topLeft(), area.topLeft());
    } else {
      QCOMPARE(frame.left(), area.left());
      QCOMPARE(frame.width(), area.width());
      // The height fitted, so only the horizontal direction is corrected and the top stays where
      // it was.
      QCOMPARE(frame.top(), before.top());
    }
  }

  void audienceWindowLeftAloneWhenNotWindowed() {
    auto window = shownWindow(QRect(available().right() - 100, 20, 400, 300));
    window->setWindowStates(Qt::WindowMaximized);
    QTRY_COMPARE(window->visibility(), QWindow::Maximized);
    const QRect before = window->geometry();
    layout_.constrainAudienceWindow(window.get());
    QCOMPARE(window->geometry(), before);
    // The minimum size is still unset, which shows that the model leaves a maximised window before
    // it changes anything.
    QCOMPARE(window->minimumSize(), QSize(0, 0));
  }
};

QTEST_MAIN(LayoutModelTest)
#include "tst_layout_model.moc"
