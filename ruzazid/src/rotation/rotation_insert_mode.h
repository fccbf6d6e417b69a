// Where a new singer joins the rotation.
#pragma once

#include <QList>
#include <QString>

namespace zarn::qtquick {

// Trimmed; "fair" and "alwaysLast" (exact case) stay, anything else is
// "half".
QString normalizedRotationInsertMode(const QString& mode);

// The index before which a singer just appended at index n moves (n leaves
// it last). `sungCounts` holds, in rotation order, how many performances
// each of the n singers had as main singer; "fair" reads it.
int rotationInsertPosition(const QString& mode, const QList<int>& sungCounts);

}  // namespace zarn::qtquick
