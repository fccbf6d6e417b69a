/*
 * Normalises the insert mode and works out where a new singer goes. The position function compares
 * the mode exactly, so untrimmed text counts as "half" there.
 */
#include "rotation/rotation_insert_mode.h"

#include <algorithm>

namespace zarn::qtquick {

QString normalizedRotationInsertMode(const QString& mode) {
  const QString trimmed = mode.trimmed();
  if (trimmed == QLatin1String("fair") || trimmed == QLatin1String("alwaysLast")) return trimmed;
  return QStringLiteral("half");
}

int rotationInsertPosition(const QString& mode, const QList<int>& sungCounts) {
  const int n = static_cast<int>(sungCounts.size());
  if (n == 0 || mode == QLatin1String("alwaysLast")) return n;
  // Odd counts round up: 5 singers give 3, 4 give 2.
  if (mode != QLatin1String("fair")) return (n + 1) / 2;
  // Right after the middle one of the singers who have sung least.
  const int fewest = *std::min_element(sungCounts.cbegin(), sungCounts.cend());
  QList<int> least;
  for (int i = 0; i < n; ++i)
    if (sungCounts.at(i) == fewest) least.append(i);
  const auto k = static_cast<int>(least.size());
  // Counts 2, 1, 1, 3, 1 give least = 1, 2, 4; the middle entry is 2, so the result is 3. With an
  // even number the earlier middle is taken.
  return least.at((k + 1) / 2 - 1) + 1;
}

}  // namespace zarn::qtquick
