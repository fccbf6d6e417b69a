/*
 * Lays out a lyric text, paints it into an image and shows that image as a texture with separate
 * bars over it for the highlighted range. Setters and Qt events only mark layout or raster stale
 * and ask for a polish; updatePolish then runs layout, painting and bars in that order, since each
 * uses the result of the one before. Highlight setters skip this path and rebuild the bars
 * directly. updatePaintNode finally copies the raster and bars into the scene graph, using the
 * raster revision to tell whether a new texture is needed.
 */
#include "zarn_lyric_text.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QQuickWindow>
#include <QSGRectangleNode>
#include <QSGSimpleTextureNode>
#include <QSGTexture>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace {

// The longest raster side in device pixels and the largest raster size in bytes; at four bytes a
// pixel the second allows 8388608 pixels.
constexpr double kRasterSideLimit = 8192.0;
constexpr double kRasterByteLimit = 33554432.0;

// The texture is appended before the bars, so the bars are drawn over the text. Both are child
// nodes and are deleted with this node.
struct LyricNode : QSGNode {
  LyricNode() {
    texture = new QSGSimpleTextureNode;
    texture->setOwnsTexture(true);
    bars = new QSGNode;
    appendChildNode(texture);
    appendChildNode(bars);
  }
  QSGSimpleTextureNode* texture;
  QSGNode* bars;
  // Raster revisions start at 0, so -1 matches none of them and a new node takes its texture on
  // the first update that has a raster and a window.
  qint64 shownRevision = -1;
};

}  // namespace

ZarnLyricText::ZarnLyricText(QQuickItem* parent) : QQuickItem(parent) {
  setFlag(ItemHasContents, true);
  layout_.setCacheEnabled(true);
  // The font change event goes to the application object, not to this item, so the item has to
  // listen there.
  if (QCoreApplication* application = QCoreApplication::instance()) application->installEventFilter(this);
  polish();
}

ZarnLyricText::~ZarnLyricText() = default;

void ZarnLyricText::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  layoutDirty_ = true;
  polish();
  emit textChanged();
}

void ZarnLyricText::setPixelSize(double size) {
  // NaN, infinite, zero and negative sizes leave the last valid size in place, and no signal is
  // sent.
  if (!std::isfinite(size) || size <= 0 || size == pixelSize_) return;
  pixelSize_ = size;
  layoutDirty_ = true;
  polish();
  emit pixelSizeChanged();
}

void ZarnLyricText::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  // The colour is painted into the raster but does not move any line break, so a repaint is
  // enough.
  rasterDirty_ = true;
  polish();
  emit colorChanged();
}

void ZarnLyricText::setHighlightStart(int start) {
  if (start == highlightStart_) return;
  highlightStart_ = start;
  // No polish is needed here: the bars come from the finished layout. If a layout is still pending
  // they are cleared, and the coming polish fills them again.
  rebuildHighlightRectangles();
  emit highlightChanged();
}

void ZarnLyricText::setHighlightEnd(int end) {
  if (end == highlightEnd_) return;
  highlightEnd_ = end;
  rebuildHighlightRectangles();
  emit highlightChanged();
}

bool ZarnLyricText::eventFilter(QObject* watched, QEvent* event) {
  if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationFontChange) {
    layoutDirty_ = true;
    polish();
  }
  return false;
}

void ZarnLyricText::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  // Only the width decides where lines wrap. Reacting to height as well would start another layout
  // whenever relayout changes the implicit height.
  if (newGeometry.width() != oldGeometry.width()) {
    layoutDirty_ = true;
    polish();
  }
}

void ZarnLyricText::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  // Another window or pixel ratio changes the raster's scale, while the layout is in item units
  // and stays valid.
  if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange) {
    rasterDirty_ = true;
    polish();
  }
}

void ZarnLyricText::relayout() {
  // Cleared before the work, so that a change made by a layoutChanged handler marks the layout
  // stale again instead of being lost.
  layoutDirty_ = false;
  QString shaped = text_;
  // QTextLayout breaks lines at U+2028 but not at a line feed. The swap is one character for one,
  // so positions in text_ and in the layout stay equal.
  shaped.replace(QLatin1Char('\n'), QChar(0x2028));
  layout_.clearLayout();
  layout_.setText(shaped);
  QFont font = QGuiApplication::font();
  // Halves round away from zero; never below one pixel.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize_))));
  font.setWeight(QFont::Bold);
  layout_.setFont(font);
  QTextOption option(Qt::AlignHCenter);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout_.setTextOption(option);
  const double lineWidth = std::max(width(), 1.0);
  double y = 0;
  layout_.beginLayout();
  for (QTextLine line = layout_.createLine(); line.isValid(); line = layout_.createLine()) {
    line.setLineWidth(lineWidth);
    line.setPosition(QPointF(0, y));
    y += line.height();
  }
  layout_.endLayout();
  // Grapheme starts in ascending order, closed by the text length. An "e" with a combining accent
  // followed by "x" gives 0, 2, 3; an empty text gives just 0.
  boundaries_.clear();
  boundaries_.append(0);
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text_);
  for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary()) {
    boundaries_.append(static_cast<int>(next));
  }
  if (boundaries_.last() != text_.size()) boundaries_.append(static_cast<int>(text_.size()));
  contentHeight_ = y;
  ++layoutRevision_;
  setImplicitHeight(contentHeight_);
  emit layoutChanged();
  rasterDirty_ = true;
}

void ZarnLyricText::repaint() {
  rasterDirty_ = false;
  const double w = std::max(width(), 1.0);
  const double h = std::max(contentHeight_, 1.0);
  const double ratio = window() != nullptr ? window()->effectiveDevicePixelRatio() : 1.0;
  // The scale is the pixel ratio unless a limit is lower. For 4096 by 1024 at ratio 3 the sides
  // allow 2 and 8 and the byte limit about 1.414, so the image becomes 5792 by 1448 pixels.
  const double scale = std::min({ratio, kRasterSideLimit / w, kRasterSideLimit / h,
                                 std::sqrt(kRasterByteLimit / (w * 4.0 * h))});
  raster_ = QImage(std::max(static_cast<int>(std::floor(scale * w)), 1),
                   std::max(static_cast<int>(std::floor(scale * h)), 1), QImage::Format_ARGB32_Premultiplied);
  // Set before painting, so the painter works in item units and the layout can be drawn without
  // scaling it here.
  raster_.setDevicePixelRatio(scale);
  raster_.fill(Qt::transparent);
  {
    QPainter painter(&raster_);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setPen(color_);
    layout_.draw(&painter, QPointF(0, 0));
  }
  ++rasterRevision_;
  emit rasterChanged();
}

void ZarnLyricText::updatePolish() {
  if (layoutDirty_) relayout();
  if (rasterDirty_) repaint();
  rebuildHighlightRectangles();
}

void ZarnLyricText::rebuildHighlightRectangles() {
  highlightRects_.clear();
  // While a layout is pending, the boundaries belong to the previous text or width, so no bars are
  // made from them.
  if (!layoutDirty_ && highlightStart_ >= 0 && highlightStart_ < highlightEnd_ && !boundaries_.isEmpty()) {
    const int length = static_cast<int>(text_.size());
    const int start = std::min(highlightStart_, length);
    const int end = highlightEnd_ > length ? length : std::max(highlightEnd_, start);
    // The range is widened to whole graphemes. With boundaries 0, 2, 3 and a highlight of 1 to 2,
    // first is 0 and stop is 1, so the whole first grapheme is underlined.
    const auto firstIt = std::upper_bound(boundaries_.cbegin(), boundaries_.cend(), start);
    const qsizetype first = std::max<qsizetype>(firstIt - boundaries_.cbegin() - 1, 0);
    const qsizetype stop = std::lower_bound(boundaries_.cbegin(), boundaries_.cend(), end) - boundaries_.cbegin();
    const QFontMetricsF metrics(layout_.font());
    QList<QRectF> bars;
    for (qsizetype b = first; b < stop && b < boundaries_.size(); ++b) {
      const int m = boundaries_.at(b);
      if (m >= length || text_.at(m) == QLatin1Char('\n')) continue;
      const QTextLine line = layout_.lineForTextPosition(m);
      if (!line.isValid()) continue;
      // In right-to-left text the trailing edge lies left of the leading one, hence the minimum
      // and the absolute width below.
      const double x0 = line.cursorToX(m, QTextLine::Leading);
      const double x1 = line.cursorToX(m, QTextLine::Trailing);
      if (std::abs(x1 - x0) < 0.01) continue;
      bars.append(QRectF(std::min(x0, x1), line.y() + line.ascent() + metrics.underlinePos(), std::abs(x1 - x0),
                         std::max(metrics.lineWidth(), 1.0)));
    }
    // Mixed text directions can put neighbouring graphemes apart on screen, so bars are ordered by
    // line and then from the left before merging.
    std::sort(bars.begin(), bars.end(), [](const QRectF& a, const QRectF& b) {
      return a.top() != b.top() ? a.top() < b.top() : a.left() < b.left();
    });
    for (const QRectF& bar : std::as_const(bars)) {
      // Bars on one line that touch within 0.1 become one: 0 to 10 and 10.05 to 18 give 0 to 18.
      if (!highlightRects_.isEmpty() && highlightRects_.last().top() == bar.top() &&
          highlightRects_.last().right() + 0.1 >= bar.left()) {
        highlightRects_.last().setRight(std::max(highlightRects_.last().right(), bar.right()));
      } else {
        highlightRects_.append(bar);
      }
    }
  }
  update();
}

// Qt calls this on the render thread while the GUI thread is blocked, which is why the item's
// fields can be read here without a lock.
QSGNode* ZarnLyricText::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*) {
  auto* node = static_cast<LyricNode*>(oldNode);
  if (node == nullptr) node = new LyricNode;
  // A highlight change leaves the revision alone and so uploads nothing. The node owns its
  // texture, so setting a new one deletes the old.
  if (static_cast<qint64>(rasterRevision_) != node->shownRevision && !raster_.isNull() && window() != nullptr) {
    node->texture->setTexture(window()->createTextureFromImage(raster_));
    node->texture->setFiltering(QSGTexture::Linear);
    node->texture->setRect(QRectF(0, 0, width(), contentHeight_));
    node->shownRevision = static_cast<qint64>(rasterRevision_);
  }
  // Existing bar nodes are reused; only the difference in number is removed or created, then all
  // of them get their rectangle and colour afresh.
  while (node->bars->childCount() > highlightRects_.size()) {
    QSGNode* child = node->bars->firstChild();
    node->bars->removeChildNode(child);
    delete child;
  }
  while (node->bars->childCount() < highlightRects_.size()) {
    node->bars->appendChildNode(window()->createRectangleNode());
  }
  int index = 0;
  for (QSGNode* child = node->bars->firstChild(); child != nullptr; child = child->nextSibling(), ++index) {
    auto* bar = static_cast<QSGRectangleNode*>(child);
    bar->setRect(highlightRects_.at(index));
    bar->setColor(color_);
  }
  return node;
}
