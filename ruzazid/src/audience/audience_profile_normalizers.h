// The normalisers DJ profile validation and application use for the
// audience's look and message fields, the same rules the setters apply.
#pragma once

#include <QString>

namespace zarn::qtquick {

QString normalizedAudienceColor(const QString& text, const QString& fallback);
QString normalizedAudienceMarqueeText(const QString& text);
double normalizedAudienceFontSize(int index, double size);
int normalizedAudienceFieldX(int index, double x);
int normalizedAudienceFieldY(int index, double y);
int audienceMarqueeTextMaxLength();

}  // namespace zarn::qtquick
