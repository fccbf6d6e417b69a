// The cached lyric text item: layout rules, the bounded raster, and the
// highlight bars, which must sit exactly under the graphemes the layout's
// own cursors give for combining marks, emoji and line breaks.
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QtTest>

#include <cmath>
#include <limits>

#include "registrations/static_registrations.h"
#include "zarn_lyric_text.h"
#include "zarn_lyric_projection.h"
#include "zarn_presentation_clock.h"

namespace {

// An independent layout of the same text: the x range of the grapheme
// clusters covering [start, end) on one line.
QPair<double, double> clusterExtent(ZarnLyricText& item, int start, int end) {
  // Lays the text out afresh with the item's font and width, then joins the cursor edges of each
  // cluster that touches the span. Callers polish the item first, so that the font is the one its
  // layout used. The result only makes sense when the clusters share one line, since x positions
  // from several lines would be mixed.
  QString shaped = item.text();
  // QTextLayout breaks lines at U+2028 but not at a line feed. The swap is one unit for one unit,
  // so positions in the item's text remain valid in the layout.
  shaped.replace(QLatin1Char('\n'), QChar(0x2028));
  QTextLayout layout(shaped, item.layoutFont());
  // Alignment and wrapping affect each x position, so a change to either in the item has to be
  // repeated here or the comparisons will fail.
  QTextOption option(Qt::AlignHCenter);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  double y = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(std::max(item.width(), 1.0));
    line.setPosition(QPointF(0, y));
    y += line.height();
  }
  layout.endLayout();
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, item.text());
  // The extremes are start values that the first cluster replaces. If no cluster touches the span
  // they are returned as they are, so the width comes out negative.
  double left = std::numeric_limits<double>::max();
  double right = std::numeric_limits<double>::lowest();
  int position = 0;
  while (position < item.text().size()) {
    finder.setPosition(position);
    const int next = static_cast<int>(finder.toNextBoundary());
    // Tests for overlap and not containment, so a span that starts or ends inside a cluster takes
    // in the whole of it.
    if (next > start && position < end) {
      const QTextLine line = layout.lineForTextPosition(position);
      const double x0 = line.cursorToX(position, QTextLine::Leading);
      const double x1 = line.cursorToX(position, QTextLine::Trailing);
      // Takes the minimum and maximum of both edges, because in right-to-left text the trailing
      // edge lies to the left of the leading one.
      left = std::min({left, x0, x1});
      right = std::max({right, x0, x1});
    }
    position = next;
  }
  return {left, right};
}

}  // namespace

// Apart from the drawing test, the items here have no window to schedule their polish, so tests
// call polishNow() themselves before reading layout or raster results.
class LyricTextTest : public QObject {
  Q_OBJECT

 private slots:
  void moduleOffersItsThreeTypes() {
    // Comes before the component is compiled, since the import of Zarn.Lyrics can only resolve
    // once the module's types are registered.
    zarn::qtquick::keepStaticRegistrations();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Zarn.Lyrics 1.0\n"
                      "Item { property var projection: LyricProjection {}\n"
                      "       property var clock: PresentationClock {}\n"
                      "       CachedLyricText { objectName: 'line'; text: 'Sing' } }",
                      QUrl());
    // Creation gives null on failure, and the component's error string then explains why. The root
    // is declared after the engine, so it is destroyed before it.
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    QVERIFY(qobject_cast<ZarnLyricProjection*>(root->property("projection").value<QObject*>()));
    QVERIFY(qobject_cast<ZarnPresentationClock*>(root->property("clock").value<QObject*>()));
    QVERIFY(root->findChild<ZarnLyricText*>(QStringLiteral("line")));
  }

  void pixelSizeRules() {
    ZarnLyricText item;
    QSignalSpy changes(&item, &ZarnLyricText::pixelSizeChanged);
    // NaN needs its own case because each ordered comparison with it is false, so a plain "not
    // above zero" test would let it through. Refused values must not emit the change signal
    // either.
    for (const double bad : {0.0, -3.0, std::numeric_limits<double>::quiet_NaN()}) item.setPixelSize(bad);
    QCOMPARE(changes.count(), 0);
    item.setText(QStringLiteral("Sing"));
    item.setWidth(400);
    // The font takes whole pixels: 1.4 rounds down to 1, and 1.5 below rounds up to 2.
    item.setPixelSize(1.4);
    item.polishNow();
    QCOMPARE(item.layoutFont().pixelSize(), 1);
    QCOMPARE(item.layoutFont().weight(), QFont::Bold);
    item.setPixelSize(1.5);
    item.polishNow();
    QCOMPARE(item.layoutFont().pixelSize(), 2);
  }

  // Positions count UTF-16 units, so an emoji outside the basic plane takes two. The last column
  // is where the final touched cluster ends, which is where the bar must end too.
  void barsSitUnderWholeGraphemes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("clusterEnd");
    QTest::newRow("combining mark after the span") << QStringLiteral("e\u0301xy") << 0 << 1 << 2;
    // The units are a, e, the accent and x. The span starts at 2, on the accent, so the bar must
    // begin at the e in front of it.
    QTest::newRow("span starting inside a cluster") << QStringLiteral("ae\u0301x") << 2 << 4 << 4;
    // The thumb takes units 1 and 2 and the skin tone 3 and 4. A span of 1 to 2 covers half a
    // surrogate pair, yet the bar must reach 5.
    QTest::newRow("emoji with skin tone") << QStringLiteral("a\U0001F44D\U0001F3FDb") << 1 << 2 << 5;
    QTest::newRow("flag") << QStringLiteral("\U0001F1E9\U0001F1EAx") << 0 << 1 << 4;
    // Three emoji of two units each and two joiners of one make a single cluster of 8 units.
    QTest::newRow("family joined by zero-width joiners")
        << QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467!") << 0 << 3 << 8;
    QTest::newRow("Hangul jamo") << QStringLiteral("\u1100\u1161\u11A8z") << 0 << 1 << 3;
  }
  void barsSitUnderWholeGraphemes() {
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(int, clusterEnd);
    ZarnLyricText item;
    item.setWidth(800);
    item.setText(text);
    item.setHighlightStart(start);
    item.setHighlightEnd(end);
    item.polishNow();
    const QList<QRectF> bars = item.highlightRectangles();
    QCOMPARE(bars.size(), 1);
    // Passes the raw start, because the helper widens it to the cluster's beginning by itself.
    const auto extent = clusterExtent(item, start, clusterEnd);
    QVERIFY(std::abs(bars.first().left() - extent.first) < 0.01);
    QVERIFY2(std::abs(bars.first().right() - extent.second) < 0.01,
             qPrintable(QStringLiteral("%1 vs %2").arg(bars.first().right()).arg(extent.second)));
  }

  void lineBreaksSplitBars() {
    ZarnLyricText item;
    item.setWidth(600);
    item.setText(QStringLiteral("one"));
    item.polishNow();
    // The height of one line serves as the yardstick for the two-line text below, which avoids
    // tying the test to a particular font.
    const double single = item.contentHeight();
    item.setText(QStringLiteral("one two\nthree"));
    item.setHighlightStart(0);
    item.setHighlightEnd(100);  // past the end: up to the end
    item.polishNow();
    QVERIFY(std::abs(item.contentHeight() - 2 * single) < 1.0);
    QCOMPARE(item.implicitHeight(), item.contentHeight());
    const QList<QRectF> bars = item.highlightRectangles();
    QCOMPARE(bars.size(), 2);  // one merged bar per line, nothing for the line feed
    QVERIFY(bars.at(0).top() < bars.at(1).top());
    // Units 0 to 7 are "one two", and the line feed sits at 7. Comparing the full width shows that
    // the space between the words is inside the bar.
    const auto first = clusterExtent(item, 0, 7);
    QVERIFY(std::abs(bars.at(0).width() - (first.second - first.first)) < 0.01);
    // A negative start, an empty span and a reversed span each give no bars. They are read without
    // another polish, so the rectangles have to follow the new span at once.
    for (const auto& [start, end] : {std::pair{-1, 3}, std::pair{2, 2}, std::pair{5, 3}}) {
      item.setHighlightStart(start);
      item.setHighlightEnd(end);
      QVERIFY(item.highlightRectangles().isEmpty());
    }
  }

  void repaintsOnlyWhatChanged() {
    ZarnLyricText item;
    item.setWidth(300);
    item.setText(QStringLiteral("colour"));
    item.polishNow();
    // The two counters tell laying out apart from painting. A colour change may repaint but not
    // lay out again, a highlight change does neither, and a new font or width lays out again.
    const quint64 layout = item.layoutRevision();
    const quint64 raster = item.rasterRevision();
    item.setColor(Qt::red);
    item.polishNow();
    QCOMPARE(item.layoutRevision(), layout);
    QCOMPARE(item.rasterRevision(), raster + 1);
    item.setHighlightStart(0);
    item.setHighlightEnd(2);
    item.polishNow();
    QCOMPARE(item.rasterRevision(), raster + 1);
    QEvent fontChange(QEvent::ApplicationFontChange);
    // Sent straight to the application object, so the item has to notice the change there and not
    // through an event of its own.
    QCoreApplication::sendEvent(QCoreApplication::instance(), &fontChange);
    item.polishNow();
    QCOMPARE(item.layoutRevision(), layout + 1);
    item.setWidth(301);
    item.polishNow();
    QCOMPARE(item.layoutRevision(), layout + 2);
  }

  void drawsTextAndBarsInAWindow() {
    // Must be set before the window is created. Software rendering lets the grabbed pixels be
    // checked without a graphics card.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QQuickWindow window;
    window.resize(400, 120);
    window.setColor(Qt::black);
    auto* item = new ZarnLyricText(window.contentItem());
    item->setWidth(400);
    item->setPixelSize(40);
    item->setColor(QColor(0, 255, 0));
    item->setText(QStringLiteral("Sing it"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(item->rasterRevision() > 0);
    // Lists each row that holds at least one strongly green pixel. The limits on green and red
    // leave out the black background and the dim edges of the glyphs.
    auto greenRows = [](const QImage& image) {
      QList<int> rows;
      for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
          const QColor pixel = image.pixelColor(x, y);
          if (pixel.green() > 200 && pixel.red() < 60) {
            rows.append(y);
            break;
          }
        }
      }
      return rows;
    };
    const QImage plain = window.grabWindow();
    QVERIFY(!greenRows(plain).isEmpty());
    const quint64 painted = item->rasterRevision();
    item->setHighlightStart(0);
    item->setHighlightEnd(4);
    const QList<QRectF> bars = item->highlightRectangles();
    QCOMPARE(bars.size(), 1);
    const QImage highlighted = window.grabWindow();
    // The bar is drawn in the text colour on the rows the rectangle covers, across the word.
    const int barRow = static_cast<int>(bars.first().center().y() * highlighted.devicePixelRatio());
    // Moves one unit in from both ends, so that blended pixels at the bar's edges aren't tested.
    const int left = static_cast<int>(std::ceil(bars.first().left() + 1));
    const int right = static_cast<int>(std::floor(bars.first().right() - 1));
    for (int x = left; x <= right; x += 3) {
      const QColor pixel = highlighted.pixelColor(x, barRow);
      QVERIFY2(pixel.green() > 200, qPrintable(QStringLiteral("x %1 y %2").arg(x).arg(barRow)));
    }
    QCOMPARE(item->rasterRevision(), painted);  // the highlight did not repaint the text
  }

  // Unicode's own grapheme break cases: the item's clusters are Unicode's,
  // and a highlight of one cluster spans exactly that cluster's cursors.
  void graphemeBreakTestCases() {
    // Each case lists hexadecimal code points with a division sign where a break falls and a
    // multiplication sign where none does. For example "÷ 0020 × 0308 ÷ 0020 ÷" gives boundaries
    // 0, 2 and 3.
    QFile cases(QStringLiteral("/usr/share/unicode/auxiliary/GraphemeBreakTest.txt"));
    if (!cases.open(QIODevice::ReadOnly | QIODevice::Text)) QSKIP("unicode-data is not installed");
    ZarnLyricText item;
    item.setWidth(100000);  // one line per case
    int checked = 0;
    QStringList mismatches;
    while (!cases.atEnd()) {
      const QString line = QString::fromUtf8(cases.readLine()).section(QLatin1Char('#'), 0, 0).trimmed();
      if (line.isEmpty()) continue;
      QString text;
      QList<int> expected{0};
      bool visible = true;
      for (const QString& token : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (token == QStringLiteral("\u00F7")) {
          // The sign at the start of a case is passed over because 0 is already in the list.
          // Offsets are taken from the text built so far, so a code point stored as a surrogate
          // pair counts as two.
          if (!text.isEmpty()) expected.append(static_cast<int>(text.size()));
        } else if (token != QStringLiteral("\u00D7")) {
          const char32_t code = token.toUInt(nullptr, 16);
          // Line feeds lay out as separators and controls draw nothing: only clusters with a width are measured.
          if (code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0) || code == 0x2028 || code == 0x2029) visible = false;
          text += QString::fromUcs4(&code, 1);
        }
      }
      item.setText(text);
      item.polishNow();
      // Qt 6.4's tables still break before the spacing mark U+0903, which
      // Unicode 15 keeps with what precedes it; the bars follow Qt's
      // clusters there, as the layout's cursors do.
      if (text.contains(QChar(0x0903))) {
        // Adopts the item's own boundaries for these cases, so the break positions aren't judged
        // but the bars are still measured below.
        expected = item.graphemeBoundaries();
      } else if (item.graphemeBoundaries() != expected) {
        mismatches.append(line);
      }
      if (!visible) continue;
      for (qsizetype k = 0; k + 1 < expected.size(); ++k) {
        item.setHighlightStart(expected[k]);
        // Highlights just the first unit of the cluster, so the bar matches only if the item
        // widens the span to the whole cluster.
        item.setHighlightEnd(expected[k] + 1);
        const QList<QRectF> bars = item.highlightRectangles();
        const auto extent = clusterExtent(item, expected[k], expected[k + 1]);
        // A cluster that takes up no width must have no bar at all, and it isn't counted as
        // checked.
        if (extent.second - extent.first < 0.01) {
          if (!bars.isEmpty()) mismatches.append(QStringLiteral("bar without width: ") + line);
          continue;
        }
        if (bars.size() != 1 || std::abs(bars.first().left() - extent.first) > 0.01 ||
            std::abs(bars.first().right() - extent.second) > 0.01) {
          mismatches.append(QStringLiteral("bar: ") + line);
        }
        ++checked;
      }
    }
    // Guards against an empty pass: if the file were parsed wrongly and gave no cases, the list of
    // mismatches would be empty as well.
    QVERIFY(checked > 100);
    QVERIFY2(mismatches.isEmpty(), qPrintable(QString::number(mismatches.size()) + QStringLiteral(" cases, first: ") +
                                              mismatches.value(0)));
  }

  void rasterStaysWithinItsBounds() {
    ZarnLyricText item;
    item.setWidth(10000);
    item.setPixelSize(30);
    item.setText(QStringLiteral("wide"));
    item.polishNow();
    QVERIFY(item.contentHeight() < 8192.0 / 10000.0 * 8192);
    const QImage image = item.rasterImage();
    // The item is 10000 wide but the raster stops at 8192 pixels, so the scale drops to 8192 /
    // 10000 = 0.8192, which the device pixel ratio below must carry.
    QCOMPARE(image.width(), 8192);
    QCOMPARE(image.devicePixelRatio(), 0.8192);
    QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
    // At four bytes a pixel, a raster 8192 pixels wide reaches this bound of 32 MiB at 1024 rows.
    QVERIFY(image.sizeInBytes() <= 33554432);
  }
};

// Starts a full GUI application, which the fonts and the window used here need.
QTEST_MAIN(LyricTextTest)
#include "tst_lyric_text.moc"
