// Tests over an equaliser's band gains (one number of decibels per band,
// as the operator state keeps them): whether the equaliser does anything,
// and how far its bands reach.
#pragma once

#include <QList>
#include <QVariantList>

#include <utility>

namespace zarn::qtquick {

// A band within this many decibels of 0 counts as flat.
inline constexpr double kFlatGainDecibels = 0.01;

// True when a band in [first, last) is at least 0.01 dB from flat. A value
// that does not read as a number counts as 0; NaN never counts.
bool anyNonZeroGain(QVariantList::const_iterator first, QVariantList::const_iterator last);

// Positions of the lowest band (the first of equal lowest) and the highest
// band (the last of equal highest) of a non-empty list, in one pass.
std::pair<qsizetype, qsizetype> gainRange(const QVariantList& gains);

// Band gains between the variant lists QML and the stores hold and plain
// numbers (a value that does not read as a number gives 0).
QList<double> gainsFromVariants(const QVariantList& values);
QVariantList variantsFromGains(const QList<double>& gains);

}  // namespace zarn::qtquick
