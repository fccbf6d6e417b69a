// The key that identifies a singer by name within a venue.
#pragma once

#include <QString>

namespace zarn::qtquick {

// The first 160 characters of the name, control characters removed,
// white space simplified, case-folded; empty when nothing remains.
QString singerIdentityKey(const QString& name);

}  // namespace zarn::qtquick
