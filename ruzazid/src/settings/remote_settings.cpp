/*
 * Carries the remote settings record to and from the native store and the portable section. Both
 * readers start from a copy of the defaults, overlay what they find and pass a port they take over
 * through zarn_clamp_port, while the writers store the record as it stands. The access object
 * travels whole, its members unexamined.
 */
#include "settings/remote_settings.h"

#include <QJsonDocument>

#include "settings/portable_members.h"
#include "settings/settings_store.h"
#include "zarn/setting_limits.h"

namespace zarn::qtquick {
namespace {

const QString kEnabledKey = QStringLiteral("remote/enabled");
const QString kPortKey = QStringLiteral("remote/port");
const QString kAccessKey = QStringLiteral("remote/access");

}  // namespace

RemoteSettings readRemoteSettings(const QSettings& store, const RemoteSettings& defaults) {
  RemoteSettings s = defaults;
  s.remoteQueueEnabled = storedBool(store, kEnabledKey, s.remoteQueueEnabled);
  s.remoteQueuePort = zarn_clamp_port(storedInt(store, kPortKey, s.remoteQueuePort));
  // An absent key keeps the default access object; only a key that is present can replace or empty
  // it.
  if (store.contains(kAccessKey)) {
    const QJsonDocument document = QJsonDocument::fromJson(store.value(kAccessKey).toByteArray());
    s.access = document.isObject() ? document.object() : QJsonObject();
  }
  return s;
}

void writeRemoteSettings(QSettings& store, const RemoteSettings& s) {
  writeSettingIfChanged(store, kEnabledKey, s.remoteQueueEnabled);
  writeSettingIfChanged(store, kPortKey, s.remoteQueuePort);
  writeSettingIfChanged(store, kAccessKey, QJsonDocument(s.access).toJson(QJsonDocument::Compact));
}

RemoteSettings readRemotePortableSection(const QJsonObject& section, const RemoteSettings& defaults) {
  RemoteSettings s = defaults;
  if (const auto enabled = portableBool(section, QStringLiteral("enabled"))) s.remoteQueueEnabled = *enabled;
  // The number is rounded and held to the int range before the clamp: 8080.6 arrives as 8081. A
  // port given as text, such as "9000", is ignored.
  if (const auto port = portableInteger(section, QStringLiteral("port"))) s.remoteQueuePort = zarn_clamp_port(*port);
  const QJsonValue access = section.value(QStringLiteral("access"));
  // Unlike the native reader, a value that is no object leaves the default access in place. An
  // empty object does replace it.
  if (access.isObject()) s.access = access.toObject();
  return s;
}

QJsonObject writeRemotePortableSection(const RemoteSettings& s) {
  return QJsonObject{{QStringLiteral("enabled"), s.remoteQueueEnabled},
                     {QStringLiteral("port"), s.remoteQueuePort},
                     {QStringLiteral("access"), s.access}};
}

}  // namespace zarn::qtquick
