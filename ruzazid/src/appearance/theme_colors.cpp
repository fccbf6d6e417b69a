/*
 * Computes theme palettes, which map role names to colour text, by parsing roles into QColor,
 * working on the channels and writing text back. On the main path, effectiveSkinPalette lays a
 * variant over the preset, sets the accent, pulls the backgrounds toward the requested mode and
 * ends in enforceTextContrast. That step runs a contrast search built on relative luminance, whose
 * channel values come from a table filled on first use. The order matters, because text can be
 * fitted only to backgrounds that are final.
 */
#include "appearance/theme_colors.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>

#include "appearance/hex_color.h"

namespace zarn::qtquick {
namespace {

// Undoes the sRGB transfer curve, which has a straight segment near black and a power curve above
// it.
double linearChannel(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

// Channels are 8-bit: the contrast search asks for hundreds of luminances
// per palette refresh, so the linear values are looked up, not recomputed.
const std::array<double, 256>& linearTable() {
  // A function-local static is filled once, even when several threads arrive together, and is only
  // read afterwards.
  static const std::array<double, 256> table = [] {
    std::array<double, 256> values{};
    for (int i = 0; i < 256; ++i) values[static_cast<std::size_t>(i)] = linearChannel(i / 255.0);
    return values;
  }();
  return table;
}

// An absent role gives an empty string, which parsedColor turns into black.
QString role(const QVariantMap& palette, const char* name) {
  return palette.value(QLatin1String(name)).toString();
}

struct Rgb {
  double r, g, b;
};

// Invalid colours count as black here, in step with relativeLuminance.
Rgb fractions(const QColor& color) {
  if (!color.isValid()) return {0, 0, 0};
  return {color.red() / 255.0, color.green() / 255.0, color.blue() / 255.0};
}

QColor fromFractions(double r, double g, double b) {
  // Rounds to the nearest step, so 0.5 becomes 128; the clamp absorbs floating-point drift past
  // either end.
  auto channel = [](double v) { return std::clamp(static_cast<int>(std::lround(v * 255.0)), 0, 255); };
  return QColor(channel(r), channel(g), channel(b));
}

}  // namespace

QColor parsedColor(const QString& text) {
  QColor color(text);
  if (!color.isValid()) return QColor(0, 0, 0);
  // Alpha is dropped, not blended: "#80FF0000" becomes plain opaque red.
  color.setAlpha(255);
  return color;
}

QString upperHex(const QColor& color) { return color.name(QColor::HexRgb).toUpper(); }

double relativeLuminance(const QColor& color) {
  if (!color.isValid()) return 0.0;
  const std::array<double, 256>& linear = linearTable();
  // The weights add up to 1, so black gives 0 and white gives 1.
  return 0.2126 * linear[static_cast<std::size_t>(color.red())] + 0.7152 * linear[static_cast<std::size_t>(color.green())] +
         0.0722 * linear[static_cast<std::size_t>(color.blue())];
}

// The order of the arguments does not matter. White on black gives 1.05 / 0.05 = 21, and the added
// 0.05 keeps the divisor above zero.
double colorContrastRatio(const QColor& a, const QColor& b) {
  const double la = relativeLuminance(a);
  const double lb = relativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double minimumContrastRatio(const QColor& color, const QList<QColor>& backgrounds) {
  // 21 is the highest ratio two colours can have, so it is a neutral start for the minimum.
  double lowest = 21.0;
  for (const QColor& background : backgrounds) lowest = std::min(lowest, colorContrastRatio(color, background));
  return lowest;
}

// Tries one darker and one lighter candidate per hundredth, so the first hit is about the smallest
// change that works, and black wins when both sides pass at the same step. At most 200 candidates
// are tested.
QColor adjustedForContrast(const QColor& color, const QList<QColor>& backgrounds, double target) {
  double bestRatio = minimumContrastRatio(color, backgrounds);
  if (bestRatio >= target) return color;
  // The backgrounds' luminances are fixed; only the candidate's changes.
  QList<double> luminances;
  luminances.reserve(backgrounds.size());
  for (const QColor& background : backgrounds) luminances.append(relativeLuminance(background));
  auto minimumRatio = [&](const QColor& candidate) {
    const double l = relativeLuminance(candidate);
    double lowest = 21.0;
    // Has to stay the same formula as colorContrastRatio, as bestRatio was first measured with
    // that one.
    for (double b : luminances) lowest = std::min(lowest, (std::max(l, b) + 0.05) / (std::min(l, b) + 0.05));
    return lowest;
  };
  QColor best = color;
  const Rgb c = fractions(color);
  for (int step = 1; step <= 100; ++step) {
    const double t = step / 100.0;
    for (double goal : {0.0, 1.0}) {
      // Moves each channel the fraction t toward the goal: 0.5 at step 10 becomes 0.45 toward
      // black and 0.55 toward white.
      const QColor candidate = fromFractions(c.r + (goal - c.r) * t, c.g + (goal - c.g) * t, c.b + (goal - c.b) * t);
      const double ratio = minimumRatio(candidate);
      if (ratio >= target) return candidate;
      // Keeps the closest miss for targets out of reach. Against black and white together no
      // colour gets beyond about 4.58, so a target of 5.15 ends here.
      if (ratio > bestRatio) {
        bestRatio = ratio;
        best = candidate;
      }
    }
  }
  return best;
}

QString mixedColor(const QString& a, const QString& b, double amount) {
  // Must come before the clamp, which lets NaN through, and NaN has no defined conversion to int.
  if (!std::isfinite(amount)) amount = 0.5;
  amount = std::clamp(amount, 0.0, 1.0);
  const QColor from = parsedColor(a);
  const QColor to = parsedColor(b);
  auto channel = [amount](int x, int y) {
    // From #000000 to #FFFFFF with amount 0.42 a channel is 107.1, rounded to 107, giving #6B6B6B.
    return std::clamp(static_cast<int>(std::round(x + (y - x) * amount)), 0, 255);
  };
  return upperHex(QColor(channel(from.red(), to.red()), channel(from.green(), to.green()),
                         channel(from.blue(), to.blue())));
}

// Works on the channels as stored, without linearising, so it differs from luminance: pure red is
// 0.5 here but 0.2126 there.
double hslLightness(const QColor& color) {
  const Rgb c = fractions(color);
  return (std::max({c.r, c.g, c.b}) + std::min({c.r, c.g, c.b})) / 2.0;
}

double hslSaturation(const QColor& color) {
  const Rgb c = fractions(color);
  const double high = std::max({c.r, c.g, c.b});
  const double low = std::min({c.r, c.g, c.b});
  const double delta = high - low;
  // Greys leave here, black and white among them, for which the divisor below would be zero.
  if (delta <= 0.0) return 0.0;
  const double lightness = (high + low) / 2.0;
  // With high 0.75 and low 0.25, delta is 0.5 and lightness 0.5, so the saturation is 0.5.
  return delta / (1.0 - std::abs(2.0 * lightness - 1.0));
}

QColor mostVividColor(const QList<QColor>& colors, const QColor& fallback) {
  QColor best = fallback;
  // Below the lowest possible score of about -0.52, which white gets, so the fallback survives
  // only an empty list. Pure red scores 1.98 and a middle grey about -0.02.
  double bestScore = -1.0;
  for (const QColor& color : colors) {
    const double score = 2.0 * hslSaturation(color) - std::abs(hslLightness(color) - 0.48);
    if (score > bestScore) {
      bestScore = score;
      best = color;
    }
  }
  return best;
}

QVariantMap enforceTextContrast(const QVariantMap& palette) {
  QVariantMap result = palette;
  const QList<QColor> backgrounds{parsedColor(role(palette, "canvas")), parsedColor(role(palette, "surface")),
                                  parsedColor(role(palette, "raised")),
                                  parsedColor(role(palette, "selectionSurface"))};
  const std::array<std::pair<const char*, double>, 3> targets{
      {{"textPrimary", kTextContrastTarget}, {"textSecondary", kTextContrastTarget}, {"border", kBorderContrastTarget}}};
  // Each role is read from the input palette, so the three are fitted independently. A role
  // missing there is treated as black and is added to the result.
  for (const auto& [name, target] : targets) {
    result.insert(QLatin1String(name),
                  upperHex(adjustedForContrast(parsedColor(role(palette, name)), backgrounds, target)));
  }
  return result;
}

QVariantMap effectiveSkinPalette(const QVariantMap& presetPalette, const QVariantMap& darkPalette,
                                 const QVariantMap& customPalette, const QString& presetId, const QString& mode,
                                 const QString& accent) {
  QVariantMap p = presetPalette;
  const bool custom = presetId == QLatin1String("custom");
  // Replaces only roles the preset already has, so unknown keys are dropped. A value that is not a
  // valid colour leaves the preset's own in place.
  auto overlay = [&p](const QVariantMap& over) {
    for (auto entry = over.cbegin(); entry != over.cend(); ++entry) {
      const auto found = p.find(entry.key());
      if (found == p.end()) continue;
      *found = normalizedHexColor(entry.value().toString(), found->toString());
    }
  };
  if (!custom && mode == QLatin1String("dark")) overlay(darkPalette);
  if (custom) overlay(customPalette);
  // Stored as passed, without normalising, and later steps do not adjust it.
  p.insert(QStringLiteral("accent"), accent);

  // The canvas alone decides whether the mode has to be forced. The thresholds leave a gap: a
  // canvas at 0.55 is accepted as it is in both modes.
  const double lightness = hslLightness(parsedColor(role(p, "canvas")));
  const bool lightForced = mode == QLatin1String("light") && lightness < 0.5;
  const bool darkForced = mode == QLatin1String("dark") && lightness > 0.58;
  if (lightForced || darkForced) {
    const QString goal = lightForced ? QStringLiteral("#EFEFEF") : QStringLiteral("#000000");
    const std::array<std::pair<const char*, double>, 5> blends{{{"canvas", 0.88},
                                                                {"surface", 0.84},
                                                                {"raised", 0.78},
                                                                {"selectionSurface", 0.68},
                                                                {"border", lightForced ? 0.42 : 0.48}}};
    // Blending keeps a trace of the theme's hue. A #202020 canvas forced to light becomes 32 + 207
    // * 0.88 = 214 per channel, or #D6D6D6.
    for (const auto& [name, amount] : blends) p.insert(QLatin1String(name), mixedColor(role(p, name), goal, amount));
    // Text is replaced outright, because its old colours were chosen for backgrounds of the
    // opposite brightness.
    p.insert(QStringLiteral("textPrimary"), lightForced ? QStringLiteral("#141414") : QStringLiteral("#F4F6FA"));
    p.insert(QStringLiteral("textSecondary"), lightForced ? QStringLiteral("#51565D") : QStringLiteral("#AEB7C5"));
  }
  return enforceTextContrast(p);
}

QVariantMap monochromaticSkinColors(const QString& base) {
  const QString b = normalizedHexColor(base, QStringLiteral("#4F9BFF"));
  const QString black = QStringLiteral("#000000");
  const QString grey = QStringLiteral("#6B7280");
  const QString white = QStringLiteral("#FFFFFF");
  // Falling amounts of black make canvas the darkest and raised the lightest of the three. For
  // #4F9BFF, canvas becomes #09131F.
  return QVariantMap{{QStringLiteral("canvas"), mixedColor(b, black, 0.88)},
                     {QStringLiteral("surface"), mixedColor(b, black, 0.78)},
                     {QStringLiteral("raised"), mixedColor(b, black, 0.68)},
                     {QStringLiteral("selectionSurface"), mixedColor(b, grey, 0.28)},
                     {QStringLiteral("border"), mixedColor(b, grey, 0.46)},
                     {QStringLiteral("textPrimary"), mixedColor(b, white, 0.84)},
                     {QStringLiteral("textSecondary"), mixedColor(b, white, 0.56)},
                     {QStringLiteral("accent"), b},
                     {QStringLiteral("geometryPin"), mixedColor(b, white, 0.82)},
                     {QStringLiteral("geometryCurve"), b},
                     {QStringLiteral("geometryFill"), mixedColor(b, black, 0.58)}};
}

// Turns "#11223380" into "#80112233". Apply it once per document: a second pass would rotate the
// digits again, to "#33801122".
QVariant withQtColorOrder(const QVariant& value) {
  static const QRegularExpression eightDigits(QStringLiteral("^#([0-9A-Fa-f]{6})([0-9A-Fa-f]{2})$"));
  switch (value.typeId()) {
    case QMetaType::QString: {
      const QString text = value.toString();
      // A cheap length test that spares most strings the regular expression.
      if (text.size() != 9) return value;
      const QRegularExpressionMatch match = eightDigits.match(text);
      if (!match.hasMatch()) return value;
      return QString(QLatin1Char('#') + match.captured(2) + match.captured(1));
    }
    case QMetaType::QVariantMap: {
      QVariantMap map = value.toMap();
      // Works on a copy of the map, so the caller's value stays as it was; nested maps and lists
      // are handled by recursion.
      for (auto entry = map.begin(); entry != map.end(); ++entry) *entry = withQtColorOrder(*entry);
      return map;
    }
    case QMetaType::QVariantList: {
      QVariantList list = value.toList();
      for (QVariant& entry : list) entry = withQtColorOrder(entry);
      return list;
    }
    default:
      return value;
  }
}

}  // namespace zarn::qtquick
