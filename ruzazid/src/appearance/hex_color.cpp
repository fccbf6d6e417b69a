/*
 * Checks a colour text by its length, leading "#" and digits, and turns to the fallback when a
 * check fails.
 */
#include "appearance/hex_color.h"

namespace zarn::qtquick {
namespace {

bool isHexDigit(QChar c) {
  return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
         (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

}  // namespace

QString normalizedHexColor(const QString& text, const QString& fallback) {
  const QString trimmed = text.trimmed();
  // The size test comes first, so front() is never called on an empty string.
  bool valid = trimmed.size() == 7 && trimmed.front() == QLatin1Char('#');
  for (qsizetype i = 1; valid && i < trimmed.size(); ++i) valid = isHexDigit(trimmed.at(i));
  return valid ? trimmed.toUpper() : fallback.toUpper();
}

}  // namespace zarn::qtquick
