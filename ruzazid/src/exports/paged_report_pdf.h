// The page layout every exported PDF shares (the song list, the history and
// the statistics reports): A4 at 72 dots per inch, a title, a subtitle and
// a rule at the top, rows in one or two columns filled top to bottom and
// elided at the column's edge, "Page n of m" at the bottom right.
#pragma once

#include <QByteArray>
#include <QFont>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

namespace zarn::qtquick {

struct PagedReportFonts {
  QFont title;
  QFont subtitle;
  QFont row;
  QFont footer;
};

struct PagedReportOptions {
  QString documentTitle;
  QString creator = QStringLiteral("Zarn");
  QString title;
  QString subtitle;
  int rowHeight = 12;
  bool twoColumns = false;
  bool landscape = false;
  PagedReportFonts fonts;
};

// The application font at the given sizes, the title bold.
PagedReportFonts pagedReportFonts(const QFont& applicationFont, double titlePoints, double subtitlePoints,
                                  double rowPoints, double footerPoints);

struct PagedReportGeometry {
  int columns = 1;
  int columnGap = 0;
  int columnWidth = 0;
  int rowsPerColumn = 1;
  int rowsPerPage = 1;
  qint64 pageCount = 1;
};

// From the page's paint rectangle in points.
PagedReportGeometry pagedReportGeometry(const QRect& paintRect, bool twoColumns, int rowHeight, qint64 rowCount);

// The paint rectangle a writer with these options lays pages out in.
QRect pagedReportPaintRect(bool landscape);

// The PDF bytes; nothing when painting cannot start or a page cannot be
// added. rowText(i) is asked once per row, in order.
std::optional<QByteArray> renderPagedReportPdf(const PagedReportOptions& options, qint64 rowCount,
                                               const std::function<QString(qint64)>& rowText);

// Today's date as the subtitles give it.
QString pagedReportDateText();

}  // namespace zarn::qtquick
