/*
 * Edits single entries of the parallel message field lists in place, passing each new value
 * through the core's limits first. The index is checked before anything else, because it both
 * addresses the list and is cast to unsigned for the core's default tables.
 */
#include "audience/audience_message_fields.h"

#include "appearance/hex_color.h"
#include "zarn/setting_limits.h"

namespace zarn::qtquick {
namespace {

bool within(qsizetype size, int index) { return index >= 0 && index < size; }

int defaultX(int index) { return zarn_default_text_field_x(static_cast<uint64_t>(index)); }
int defaultY(int index) { return zarn_default_text_field_y(static_cast<uint64_t>(index)); }

}  // namespace

bool setAudienceTextAt(QStringList& texts, int index, const QString& text) {
  if (!within(texts.size(), index)) return false;
  texts[index] = text.left(zarn_marquee_text_max_length()).trimmed();
  return true;
}

bool setAudienceColorAt(QStringList& colors, int index, const QString& color) {
  if (!within(colors.size(), index)) return false;
  // The entry's present colour is read as the fallback before the assignment replaces it.
  colors[index] = normalizedHexColor(color, colors.at(index));
  return true;
}

bool setAudienceFontSizeAt(QVariantList& sizes, int index, double size) {
  if (!within(sizes.size(), index)) return false;
  sizes[index] = zarn_clamp_text_field_font_size(size, zarn_default_text_field_font_size(static_cast<uint64_t>(index)));
  return true;
}

bool setAudiencePositionAt(QVariantList& xs, QVariantList& ys, int index, double x, double y) {
  // Both lists are checked before either is written, so X and Y cannot get out of step.
  if (!within(xs.size(), index) || !within(ys.size(), index)) return false;
  const int newX = zarn_round_text_field_position(x, defaultX(index));
  const int newY = zarn_round_text_field_position(y, defaultY(index));
  // Compared after rounding: a move to 100.2 on a field stored at 100 counts as no move.
  if (xs.at(index).toInt() == newX && ys.at(index).toInt() == newY) return false;
  xs[index] = newX;
  ys[index] = newY;
  return true;
}

bool resetAudiencePositionAt(QVariantList& xs, QVariantList& ys, int index) {
  if (!within(xs.size(), index) || !within(ys.size(), index)) return false;
  xs[index] = defaultX(index);
  ys[index] = defaultY(index);
  return true;
}

QPoint defaultAudienceMessagePositionOf(int index) {
  // The core's tables answer 0 outside the five fields.
  if (index < 0) return {0, 0};
  return {defaultX(index), defaultY(index)};
}

}  // namespace zarn::qtquick
