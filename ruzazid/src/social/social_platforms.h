// The social platforms an operator can post the night to, in the order
// the social settings list their accounts. Built before main, never
// changed; names compare exactly.
#pragma once

#include <QStringList>

namespace zarn::qtquick {

const QStringList& socialPlatforms();

bool isSocialPlatform(const QString& name);

// A saved post names at most this many destinations.
qsizetype maximumSocialPostDestinations();

}  // namespace zarn::qtquick
