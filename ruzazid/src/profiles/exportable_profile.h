// A stored DJ profile as a profile file carries it: no password digest, no
// media folders (they belong to this computer), and every venue with its
// repository inline instead of a reference to a shared one.
#pragma once

#include <QByteArray>
#include <QJsonObject>

namespace zarn::qtquick {

QJsonObject exportableProfile(const QJsonObject& profile, const QJsonObject& sharedRepositories);

// {"profile": ..., "schema": "zarn-dj-profile-v1"} as indented JSON.
QByteArray djProfileFileBytes(const QJsonObject& profile, const QJsonObject& sharedRepositories);

}  // namespace zarn::qtquick
