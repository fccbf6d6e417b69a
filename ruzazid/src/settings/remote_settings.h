// The remote settings record: whether the guest request server runs, its
// port and the remote access object as JSON. Native group "remote" (the
// access object as compact JSON bytes); portable section "remote". Pure
// value functions.
#pragma once

#include <QJsonObject>
#include <QSettings>

namespace zarn::qtquick {

struct RemoteSettings {
  bool remoteQueueEnabled = false;
  int remoteQueuePort = 8080;
  QJsonObject access;
};

// Stored access text that is no JSON object gives an empty object, so that
// applying it resets every access member.
RemoteSettings readRemoteSettings(const QSettings& store, const RemoteSettings& defaults);
void writeRemoteSettings(QSettings& store, const RemoteSettings& settings);

RemoteSettings readRemotePortableSection(const QJsonObject& section, const RemoteSettings& defaults);
// "enabled", "port" and "access".
QJsonObject writeRemotePortableSection(const RemoteSettings& settings);

}  // namespace zarn::qtquick
