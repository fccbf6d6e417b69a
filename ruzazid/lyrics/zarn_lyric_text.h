// One lyric line (or a short block) laid out and painted once into a
// cached texture; the sung word is drawn as thin bars under its graphemes,
// so a highlight change costs a few rectangles instead of a repaint.
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QQuickItem>
#include <QRectF>
#include <QTextLayout>
#include <QtQml/qqmlregistration.h>

class ZarnLyricText : public QQuickItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(CachedLyricText)
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
  Q_PROPERTY(double pixelSize READ pixelSize WRITE setPixelSize NOTIFY pixelSizeChanged)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
  Q_PROPERTY(int highlightStart READ highlightStart WRITE setHighlightStart NOTIFY highlightChanged)
  Q_PROPERTY(int highlightEnd READ highlightEnd WRITE setHighlightEnd NOTIFY highlightChanged)
  Q_PROPERTY(quint64 layoutRevision READ layoutRevision NOTIFY layoutChanged)
  Q_PROPERTY(quint64 rasterRevision READ rasterRevision NOTIFY rasterChanged)
  Q_PROPERTY(double contentHeight READ contentHeight NOTIFY layoutChanged)

 public:
  explicit ZarnLyricText(QQuickItem* parent = nullptr);
  ~ZarnLyricText() override;

  QString text() const { return text_; }
  void setText(const QString& text);
  double pixelSize() const { return pixelSize_; }
  void setPixelSize(double size);
  QColor color() const { return color_; }
  void setColor(const QColor& color);
  int highlightStart() const { return highlightStart_; }
  void setHighlightStart(int start);
  int highlightEnd() const { return highlightEnd_; }
  void setHighlightEnd(int end);
  quint64 layoutRevision() const { return layoutRevision_; }
  quint64 rasterRevision() const { return rasterRevision_; }
  double contentHeight() const { return contentHeight_; }

  // Item-local bars under the highlighted graphemes, and the cached picture.
  QList<QRectF> highlightRectangles() const { return highlightRects_; }
  QImage rasterImage() const { return raster_; }
  QFont layoutFont() const { return layout_.font(); }
  QList<int> graphemeBoundaries() const { return boundaries_; }
  // Lays out and paints now, as the polish before a frame would.
  void polishNow() { updatePolish(); }

 signals:
  void textChanged();
  void pixelSizeChanged();
  void colorChanged();
  void highlightChanged();
  void layoutChanged();
  void rasterChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
  QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData* data) override;
  void updatePolish() override;

 private:
  void relayout();
  void repaint();
  void rebuildHighlightRectangles();

  QImage raster_;
  QList<QRectF> highlightRects_;
  quint64 rasterRevision_ = 0;
  bool rasterDirty_ = true;
  QString text_;
  double pixelSize_ = 32.0;
  QColor color_ = Qt::white;
  int highlightStart_ = -1;
  int highlightEnd_ = -1;
  QTextLayout layout_;
  QList<int> boundaries_;
  double contentHeight_ = 0;
  quint64 layoutRevision_ = 0;
  bool layoutDirty_ = true;
};
