/*
 * Judges a path by its text alone, accepting Unix and Windows forms on either system.
 */
#include "state/portable_absolute_path.h"

namespace zarn::qtquick {
namespace {

bool isSeparator(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); }

bool isAsciiLetter(QChar c) {
  return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

}  // namespace

bool isPortableAbsolutePath(const QString& path) {
  const QString trimmed = path.trimmed();
  if (trimmed.isEmpty()) return false;
  if (trimmed.front() == QLatin1Char('/')) return true;
  if (trimmed.size() >= 2 && isSeparator(trimmed.at(0)) && isSeparator(trimmed.at(1))) return true;
  // C:/a passes, but C:a is refused, as it depends on that drive's current folder.
  return trimmed.size() >= 3 && isAsciiLetter(trimmed.at(0)) && trimmed.at(1) == QLatin1Char(':') &&
         isSeparator(trimmed.at(2));
}

}  // namespace zarn::qtquick
