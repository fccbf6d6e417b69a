/*
 * Builds and stores the descriptor of the control channel. The server name is derived from the
 * descriptor's path, the socket path from that name, and the document records the outcome of
 * listening, so it can be built only once that outcome is known. writeRuntimeControlDescriptor
 * then puts the document on disk in one replacing step.
 */
#include "service_link/runtime_control_descriptor.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>

#include "service_link/runtime_control_commands.h"

namespace zarn::qtquick {

// The same path text gives the same name in any process, and the name is 33 characters however
// long the path is. The path is hashed as given, so another spelling of the same file gives
// another name.
QString localControlServerName(const QString& descriptorPath) {
  const QByteArray digest = QCryptographicHash::hash(descriptorPath.toUtf8(), QCryptographicHash::Sha256).toHex();
  return QStringLiteral("zarn-runtime-") + QString::fromLatin1(digest.left(20));
}

QJsonArray localControlCommandNames() { return runtimeControlCommandNames(); }

QString localControlSocketPath(const QString& serverName) {
  // A value of blanks counts as unset and falls through to Qt's runtime location. With
  // /run/user/1000 the result is /run/user/1000/zarn/ and the server name; no folder is created
  // here.
  QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR").trimmed();
  if (runtime.isEmpty()) runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (runtime.isEmpty()) return {};
  return QDir(runtime).filePath(QStringLiteral("zarn/") + serverName);
}

RuntimeControlDescriptor buildRuntimeControlDescriptor(bool listening, const QString& serverName,
                                                       const QString& fullServerName, const QString& token,
                                                       qint64 pid, const QString& createdAt,
                                                       const QString& errorText) {
  // When not listening, fullServerName and token stay as keys with empty texts, and a message is
  // added, so readers find the same keys in both cases.
  QJsonObject document{
      {QStringLiteral("status"), listening ? QStringLiteral("listening") : QStringLiteral("error")},
      {QStringLiteral("serverName"), serverName},
      {QStringLiteral("fullServerName"), listening ? fullServerName : QString()},
      {QStringLiteral("token"), listening ? token : QString()},
      {QStringLiteral("pid"), static_cast<double>(pid)},
      {QStringLiteral("createdAt"), createdAt},
      {QStringLiteral("scope"), QStringLiteral("local-user")},
      {QStringLiteral("commands"), localControlCommandNames()},
      {QStringLiteral("formats"), QJsonArray{QStringLiteral("json"), QStringLiteral("gcf"), QStringLiteral("auto")}},
      {QStringLiteral("framing"), QStringLiteral("ZARN-DATA byteLength\nbody")},
  };
  if (!listening) document.insert(QStringLiteral("message"), errorText);
  return {document,
          listening ? QStringLiteral("runtime.control.listen") : QStringLiteral("runtime.control.listen.error")};
}

bool writeRuntimeControlDescriptor(const QString& path, const QJsonObject& document) {
  // QSaveFile does not create missing folders, so this comes first.
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  // Rights are narrowed before the first byte is written, so the token is not exposed to other
  // users even for a moment.
  if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
    file.cancelWriting();
    return false;
  }
  const QByteArray text = QJsonDocument(document).toJson(QJsonDocument::Indented);
  // A short write counts as a failure, or a cut-off document could replace a whole one.
  if (file.write(text) != text.size()) {
    file.cancelWriting();
    return false;
  }
  // The new text takes the place of the old file only here; false means that the replacement
  // failed.
  return file.commit();
}

}  // namespace zarn::qtquick
