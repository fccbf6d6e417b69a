// The runtime-control descriptor: the small file through which scripts of
// the same user find the local control channel of the running show (its
// socket, its per-run token, its commands). Pure apart from the write.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace zarn::qtquick {

// "zarn-runtime-" and the first 20 lower-case hex digits of the SHA-256 of
// the descriptor path's UTF-8 bytes.
QString localControlServerName(const QString& descriptorPath);

// The 28 command names in their advertised order.
QJsonArray localControlCommandNames();

// Where the socket of a server name lives: "zarn" under the user's runtime
// folder. Empty when there is no runtime folder.
QString localControlSocketPath(const QString& serverName);

struct RuntimeControlDescriptor {
  QJsonObject document;
  QString traceEvent;  // "runtime.control.listen" or "runtime.control.listen.error"
};

// On error the token is left out (empty): a client that ignores "status"
// must not hand it to whoever holds the name.
RuntimeControlDescriptor buildRuntimeControlDescriptor(bool listening, const QString& serverName,
                                                       const QString& fullServerName, const QString& token,
                                                       qint64 pid, const QString& createdAt,
                                                       const QString& errorText);

// Writes the document indented through a save file readable by its owner
// only; any failure leaves an earlier file as it was.
bool writeRuntimeControlDescriptor(const QString& path, const QJsonObject& document);

}  // namespace zarn::qtquick
