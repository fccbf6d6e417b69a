// The command names of the local control channel, in the channel's order,
// as scripts see them in the capabilities document.
#pragma once

#include <QJsonArray>

namespace zarn::qtquick {

QJsonArray runtimeControlCommandNames();

}  // namespace zarn::qtquick
