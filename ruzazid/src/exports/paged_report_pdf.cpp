/*
 * Lays out and paints the shared A4 report into memory. configure gives each writer the same page
 * setup, pagedReportGeometry works out columns, rows and page count from the paint rectangle, and
 * renderPagedReportPdf walks pages, columns and rows with one running row index. Callers receive
 * finished bytes or nothing, and saving them is left to others.
 */
#include "exports/paged_report_pdf.h"

#include <QBuffer>
#include <QColor>
#include <QDate>
#include <QFontMetricsF>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>

namespace zarn::qtquick {
namespace {

// At 72 dots per inch one layout unit is one point, so pixel offsets and font sizes share a scale.
constexpr int kResolution = 72;

// Used for measuring as well as rendering, so pagedReportPaintRect returns the rectangle the real
// pages have.
void configure(QPdfWriter& writer, bool landscape) {
  writer.setResolution(kResolution);
  // The writer's own default margins stay: the layout is drawn inside them.
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

QFont sized(const QFont& base, double points, bool bold) {
  QFont font(base);
  font.setPointSizeF(points);
  if (bold) font.setWeight(QFont::Bold);
  return font;
}

}  // namespace

PagedReportFonts pagedReportFonts(const QFont& applicationFont, double titlePoints, double subtitlePoints,
                                  double rowPoints, double footerPoints) {
  return {sized(applicationFont, titlePoints, true), sized(applicationFont, subtitlePoints, false),
          sized(applicationFont, rowPoints, false), sized(applicationFont, footerPoints, false)};
}

// rowHeight is a divisor and must be above zero. Example: a 572 wide rectangle with bottom minus
// top of 800, two columns and 13 point rows gives columns of (572 - 72 - 24) / 2 = 238, (800 -
// 150) / 13 = 50 rows each and 100 per page.
PagedReportGeometry pagedReportGeometry(const QRect& paintRect, bool twoColumns, int rowHeight, qint64 rowCount) {
  PagedReportGeometry geometry;
  geometry.columns = twoColumns ? 2 : 1;
  geometry.columnGap = twoColumns ? 24 : 0;
  geometry.columnWidth = (paintRect.width() - 72 - geometry.columnGap) / geometry.columns;
  // The 150 is the 94 above the first row plus 56 kept free below the last, which clears the
  // footer starting 36 above the bottom. At least one row is kept so that the page division has a
  // divisor above zero.
  geometry.rowsPerColumn = std::max(1, (paintRect.bottom() - paintRect.top() - 150) / rowHeight);
  geometry.rowsPerPage = geometry.rowsPerColumn * geometry.columns;
  // Rounds up: 101 rows at 100 per page give (101 + 99) / 100 = 2. No rows still give one page
  // with its heading.
  geometry.pageCount = std::max<qint64>(1, (rowCount + geometry.rowsPerPage - 1) / geometry.rowsPerPage);
  return geometry;
}

// The buffer is there to give the writer a device; nothing is painted into it.
QRect pagedReportPaintRect(bool landscape) {
  QBuffer sink;
  sink.open(QIODevice::WriteOnly);
  QPdfWriter writer(&sink);
  configure(writer, landscape);
  return writer.pageLayout().paintRectPixels(kResolution);
}

QString pagedReportDateText() { return QLocale().toString(QDate::currentDate(), QLocale::ShortFormat); }

std::optional<QByteArray> renderPagedReportPdf(const PagedReportOptions& options, qint64 rowCount,
                                               const std::function<QString(qint64)>& rowText) {
  QBuffer pdf;
  pdf.open(QIODevice::WriteOnly);
  {
    // Writer and painter live in this inner block so both are gone before the buffer is read for
    // the result.
    QPdfWriter writer(&pdf);
    configure(writer, options.landscape);
    writer.setTitle(options.documentTitle);
    writer.setCreator(options.creator);
    QPainter painter;
    if (!painter.begin(&writer)) return std::nullopt;
    const QRect page = writer.pageLayout().paintRectPixels(kResolution);
    const int left = page.left();
    const int top = page.top();
    const int right = page.right();
    const int bottom = page.bottom();
    const int width = page.width();
    const PagedReportGeometry geometry = pagedReportGeometry(page, options.twoColumns, options.rowHeight, rowCount);
    // Measured against the writer, not the screen, so eliding matches the widths that are drawn.
    const QFontMetricsF rowMetrics(options.fonts.row, &writer);
    const QColor subtitleColour(QStringLiteral("#474747"));
    const QColor ruleColour(QStringLiteral("#d1d1d1"));
    const QColor footerColour(QStringLiteral("#6b6b6b"));
    constexpr int kLeftVCenter = Qt::AlignLeft | Qt::AlignVCenter;
    // Runs on across columns and pages and is not reset, which keeps rows continuous.
    qint64 next = 0;
    for (qint64 pageNumber = 1; pageNumber <= geometry.pageCount; ++pageNumber) {
      // The first page exists once painting begins, so a new one is asked for from the second on.
      if (pageNumber > 1 && !writer.newPage()) {
        painter.end();
        return std::nullopt;
      }
      painter.fillRect(page, Qt::white);
      painter.setPen(Qt::black);
      painter.setFont(options.fonts.title);
      painter.drawText(QRect(left + 36, top + 36, width - 72, 24), kLeftVCenter, options.title);
      painter.setPen(subtitleColour);
      painter.setFont(options.fonts.subtitle);
      painter.drawText(QRect(left + 36, top + 61, width - 72, 18), kLeftVCenter, options.subtitle);
      painter.setPen(ruleColour);
      painter.drawLine(left + 36, top + 83, right - 36, top + 83);
      painter.setPen(Qt::black);
      painter.setFont(options.fonts.row);
      for (int column = 0; column < geometry.columns && next < rowCount; ++column) {
        // With columns of 238 and a gap of 24, the second column starts 262 to the right of the
        // first.
        const int x = left + 36 + column * (geometry.columnWidth + geometry.columnGap);
        for (int row = 0; row < geometry.rowsPerColumn && next < rowCount; ++row, ++next) {
          const QString shown = rowMetrics.elidedText(rowText(next), Qt::ElideRight, geometry.columnWidth);
          painter.drawText(QRect(x, top + 94 + row * options.rowHeight, geometry.columnWidth, options.rowHeight),
                           kLeftVCenter, shown);
        }
      }
      painter.setPen(footerColour);
      painter.setFont(options.fonts.footer);
      // The box ends at right - 36, in line with the end of the rule above.
      painter.drawText(QRect(right - 136, bottom - 36, 100, 16), Qt::AlignRight | Qt::AlignVCenter,
                       QStringLiteral("Page %1 of %2").arg(pageNumber).arg(geometry.pageCount));
    }
    if (!painter.end()) return std::nullopt;
  }
  return pdf.data();
}

}  // namespace zarn::qtquick
