// One value of one audience message field at a time, on the parallel
// per-field lists of the operator state. Each setter answers whether it
// acted: false for an index outside the list, and for a move that lands
// where the field already is.
#pragma once

#include <QPoint>
#include <QStringList>
#include <QVariantList>

namespace zarn::qtquick {

// The first 512 characters, trimmed; true even when nothing changed.
bool setAudienceTextAt(QStringList& texts, int index, const QString& text);
// A colour, the entry's current colour as fallback; true even when the
// colour was unusable and the entry stays as it was.
bool setAudienceColorAt(QStringList& colors, int index, const QString& color);
// 12..220, the field's default size for what is not a finite number.
bool setAudienceFontSizeAt(QVariantList& sizes, int index, double size);
// Rounded into 0..10000 (the field's default for what is not finite);
// false when both equal the current positions.
bool setAudiencePositionAt(QVariantList& xs, QVariantList& ys, int index, double x, double y);
bool resetAudiencePositionAt(QVariantList& xs, QVariantList& ys, int index);
// The field's default position; (0, 0) for an index that is no field.
QPoint defaultAudienceMessagePositionOf(int index);

}  // namespace zarn::qtquick
