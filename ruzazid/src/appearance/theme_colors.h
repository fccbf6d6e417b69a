// Colour arithmetic the appearance shares: WCAG 2 relative luminance and
// contrast, the contrast search that keeps text readable, channel blending,
// the most vivid of a set of colours, and the three palette computations
// (the effective palette of the active theme, text contrast enforcement and
// the one-colour palette). Pure and reentrant; they never fail: a colour
// text that does not parse counts as black.
#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace zarn::qtquick {

inline constexpr double kTextContrastTarget = 5.15;
inline constexpr double kBorderContrastTarget = 3.05;

// A colour text as Qt reads it (invalid: black), opaque.
QColor parsedColor(const QString& text);
// "#RRGGBB", upper-case.
QString upperHex(const QColor& color);

double relativeLuminance(const QColor& color);
double colorContrastRatio(const QColor& a, const QColor& b);
// 21 for no backgrounds.
double minimumContrastRatio(const QColor& color, const QList<QColor>& backgrounds);
// The colour moved toward black, then white, in hundredths until it meets
// the target against every background; the best found when none does.
QColor adjustedForContrast(const QColor& color, const QList<QColor>& backgrounds, double target);
// Per channel a + (b - a) * amount, rounded half away from zero; the amount
// clamped to 0..1 (0.5 when not finite).
QString mixedColor(const QString& a, const QString& b, double amount);
// HSL lightness and saturation on 0..1.
double hslLightness(const QColor& color);
double hslSaturation(const QColor& color);
// Highest 2 x saturation - |lightness - 0.48|, earliest on a tie.
QColor mostVividColor(const QList<QColor>& colors, const QColor& fallback);

// Raises textPrimary and textSecondary to 5.15 and border to 3.05 against
// the four background roles.
QVariantMap enforceTextContrast(const QVariantMap& palette);
QVariantMap effectiveSkinPalette(const QVariantMap& presetPalette, const QVariantMap& darkPalette,
                                 const QVariantMap& customPalette, const QString& presetId, const QString& mode,
                                 const QString& accent);
// Eleven roles blended from one base colour ("#4F9BFF" when it is not one).
QVariantMap monochromaticSkinColors(const QString& base);

// Qt reads eight hexadecimal digits as #AARRGGBB; theme documents write
// #RRGGBBAA. Every such text in the tree, at any depth, is turned into Qt's
// order; other values are left alone.
QVariant withQtColorOrder(const QVariant& value);

}  // namespace zarn::qtquick
