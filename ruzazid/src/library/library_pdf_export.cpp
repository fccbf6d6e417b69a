#include "library/library_pdf_export.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <memory>

#include "library/export_destination.h"
#include "library/library_result_rows.h"
#include "zarn/library.h"
#include "zarn/platform/durable_file.h"
#include "zarn/platform/native_path.h"

namespace zarn::qtquick {

namespace {

QFont sized(const QFont& base, double points, int weight) {
  QFont font(base);
  font.setPointSizeF(points);
  font.setWeight(static_cast<QFont::Weight>(weight));
  return font;
}

struct SnapshotDeleter {
  void operator()(zarn_library_snapshot* snapshot) const { zarn_library_snapshot_free(snapshot); }
};

QVariantMap answer(bool ok, int count) {
  return {{QStringLiteral("ok"), ok}, {QStringLiteral("count"), ok ? count : 0}};
}

// Lays the song lines out on pages in one or two columns.
class SongListPainter {
 public:
  SongListPainter(QPdfWriter& writer, const LibraryPdfRequest& request, int songCount)
      : writer_(writer), request_(request), songCount_(songCount), painter_(&writer) {
    const QRectF page = painter_.viewport();
    width_ = page.width();
    height_ = page.height();
    textHeight_ = QFontMetricsF(request.fonts.text, &writer).height();
    footerHeight_ = QFontMetricsF(request.fonts.footer, &writer).height() * 2;
    columns_ = request.twoColumns ? 2 : 1;
    gutter_ = request.twoColumns ? width_ * 0.04 : 0;
    columnWidth_ = (width_ - gutter_ * (columns_ - 1)) / columns_;
    startPage(true);
  }

  bool active() const { return painter_.isActive(); }

  void addLine(const QString& text) {
    if (y_ + textHeight_ > height_ - footerHeight_) {
      if (++column_ >= columns_) {
        finishPage();
        writer_.newPage();
        startPage(false);
      } else {
        y_ = columnTop_;
      }
    }
    painter_.setFont(request_.fonts.text);
    const double x = column_ * (columnWidth_ + gutter_);
    const QString shown = QFontMetricsF(request_.fonts.text, &writer_).elidedText(text, Qt::ElideRight, columnWidth_);
    painter_.drawText(QRectF(x, y_, columnWidth_, textHeight_), Qt::AlignLeft | Qt::AlignVCenter, shown);
    y_ += textHeight_;
  }

  bool finish() {
    finishPage();
    return painter_.end();
  }

 private:
  void startPage(bool first) {
    ++pageNumber_;
    column_ = 0;
    y_ = 0;
    if (first) {
      painter_.setFont(request_.fonts.title);
      const double titleHeight = QFontMetricsF(request_.fonts.title, &writer_).height();
      painter_.drawText(QRectF(0, y_, width_, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                        QStringLiteral("Song Library"));
      y_ += titleHeight * 1.2;
      painter_.setFont(request_.fonts.heading);
      const double headingHeight = QFontMetricsF(request_.fonts.heading, &writer_).height();
      painter_.drawText(QRectF(0, y_, width_, headingHeight), Qt::AlignLeft | Qt::AlignVCenter,
                        songCount_ == 1 ? QStringLiteral("1 song") : QStringLiteral("%1 songs").arg(songCount_));
      y_ += headingHeight * 1.6;
    }
    columnTop_ = y_;
  }

  void finishPage() {
    painter_.setFont(request_.fonts.footer);
    painter_.drawText(QRectF(0, height_ - footerHeight_ / 2, width_, footerHeight_ / 2), Qt::AlignCenter,
                      QStringLiteral("Page %1").arg(pageNumber_));
  }

  QPdfWriter& writer_;
  const LibraryPdfRequest& request_;
  int songCount_;
  QPainter painter_;
  double width_ = 0;
  double height_ = 0;
  double textHeight_ = 0;
  double footerHeight_ = 0;
  double gutter_ = 0;
  double columnWidth_ = 0;
  double columnTop_ = 0;
  double y_ = 0;
  int columns_ = 1;
  int column_ = 0;
  int pageNumber_ = 0;
};

}  // namespace

LibraryPdfFonts libraryPdfFonts(const QFont& applicationFont) {
  return {sized(applicationFont, 18, 700), sized(applicationFont, 9.5, 400), sized(applicationFont, 8.8, 400),
          sized(applicationFont, 8, 400)};
}

QVariantMap writeLibraryPdfJob(zarn_core* core, const LibraryPdfRequest& request,
                               const std::function<void()>& snapshotTaken) {
  std::unique_ptr<zarn_library_snapshot, SnapshotDeleter> snapshot(
      core == nullptr || request.target.isEmpty() ? nullptr : zarn_core_library_snapshot(core));
  if (snapshotTaken) snapshotTaken();
  if (!snapshot) return answer(false, 0);
  const int count = zarn_library_snapshot_count(snapshot.get());

  QBuffer pdf;
  pdf.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&pdf);
    writer.setTitle(QStringLiteral("Song Library"));
    writer.setCreator(QStringLiteral("Zarn Ruzazid"));
    writer.setResolution(300);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                     request.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                     QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
    SongListPainter painter(writer, request, count);
    if (!painter.active()) return answer(false, 0);
    for (int n = 0; n < count; ++n) {
      const QString title = QString::fromUtf8(zarn_library_snapshot_title(snapshot.get(), n));
      const QString artist = QString::fromUtf8(zarn_library_snapshot_artist(snapshot.get(), n));
      painter.addLine(resultCopyText(title, artist));
    }
    if (!painter.finish()) return answer(false, 0);
  }
  // The destination may have changed since the operator asked.
  if (!isExportFolderAllowed(request.target, request.reservedPaths)) return answer(false, 0);
  auto path = zarn::platform::nativePathFromUtf8(request.target.toStdString());
  if (!path) return answer(false, 0);
  const QByteArray& bytes = pdf.data();
  const auto written = zarn::platform::replaceFile(*path, std::string_view(bytes.constData(), bytes.size()));
  return answer(written.ok(), count);
}

}  // namespace zarn::qtquick
