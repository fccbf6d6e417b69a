/*
 * Stateless wrappers that bring one audience value into its permitted form through the core's
 * limits and the shared colour rule. For sizes and positions the index selects only the default
 * handed to the core as fallback.
 */
#include "audience/audience_profile_normalizers.h"

#include <cstdint>

#include "appearance/hex_color.h"
#include "zarn/setting_limits.h"

namespace zarn::qtquick {

namespace {

// The core's tables answer 0 outside the five fields; a negative index is outside too.
uint64_t field(int index) { return index < 0 ? UINT64_MAX : static_cast<uint64_t>(index); }

}  // namespace

QString normalizedAudienceColor(const QString& text, const QString& fallback) {
  return normalizedHexColor(text, fallback);
}

QString normalizedAudienceMarqueeText(const QString& text) {
  // Cut first, trimmed second: leading blanks count towards the limit, and the result may be
  // shorter than it.
  return text.left(zarn_marquee_text_max_length()).trimmed();
}

double normalizedAudienceFontSize(int index, double size) {
  return zarn_clamp_text_field_font_size(size, zarn_default_text_field_font_size(field(index)));
}

int normalizedAudienceFieldX(int index, double x) {
  return zarn_round_text_field_position(x, zarn_default_text_field_x(field(index)));
}

int normalizedAudienceFieldY(int index, double y) {
  return zarn_round_text_field_position(y, zarn_default_text_field_y(field(index)));
}

int audienceMarqueeTextMaxLength() { return zarn_marquee_text_max_length(); }

}  // namespace zarn::qtquick
