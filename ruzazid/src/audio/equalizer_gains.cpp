#include "audio/equalizer_gains.h"

#include <cmath>

namespace zarn::qtquick {

bool anyNonZeroGain(QVariantList::const_iterator first, QVariantList::const_iterator last) {
  for (; first != last; ++first) {
    // toDouble answers 0 for text that is not a number.
    if (std::fabs(first->toDouble()) >= kFlatGainDecibels) return true;
  }
  return false;
}

std::pair<qsizetype, qsizetype> gainRange(const QVariantList& gains) {
  qsizetype lowest = 0;
  qsizetype highest = 0;
  double low = gains.isEmpty() ? 0.0 : gains.constFirst().toDouble();
  double high = low;
  // The strict test keeps the first lowest band and the >= test moves on to the last highest:
  // gains 3, -2, 3, -2 give {1, 2}. An empty list gives {0, 0}, which are not valid positions, so
  // callers check for emptiness first.
  for (qsizetype i = 1; i < gains.size(); ++i) {
    const double gain = gains.at(i).toDouble();
    if (gain < low) {
      low = gain;
      lowest = i;
    }
    if (gain >= high) {
      high = gain;
      highest = i;
    }
  }
  return {lowest, highest};
}

QList<double> gainsFromVariants(const QVariantList& values) {
  QList<double> gains;
  gains.reserve(values.size());
  for (const QVariant& value : values) gains.append(value.toDouble());
  return gains;
}

QVariantList variantsFromGains(const QList<double>& gains) {
  QVariantList values;
  values.reserve(gains.size());
  for (double gain : gains) values.append(gain);
  return values;
}

}  // namespace zarn::qtquick
