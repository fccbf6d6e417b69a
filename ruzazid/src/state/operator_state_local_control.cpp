// The operator state's side of the local control channel: the server and
// its descriptor, opened once by the process that owns the event, the
// connections it admits (one command each), and the commands it answers
// until the full command set lands: "state", "singers", "queue" and the
// rotation edits.
#include "state/zarn_qt_quick_operator_state.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QUuid>

#include "service_link/local_control_channel.h"
#include "service_link/runtime_control_descriptor.h"
#include "zarn/history.h"
#include "zarn/rotation.h"

namespace zarn::qtquick {
namespace {

// disconnectFromServer lets the pending bytes go out before the socket closes. Calling abort here
// would discard the answer.
void writeAndClose(QLocalSocket* socket, const QByteArray& bytes) {
  socket->write(bytes);
  socket->disconnectFromServer();
}

// Used for requests refused before a command could be read, so unlike the command answers it gets
// no statusCode.
QJsonObject errorLine(const QString& message) {
  return QJsonObject{{QStringLiteral("status"), QStringLiteral("error")}, {QStringLiteral("message"), message}};
}

}  // namespace

QString ZarnQtQuickOperatorState::runtimeControlDescriptorPath() const {
  return QDir(dataFolder_).filePath(QStringLiteral("runtime-control.json"));
}

// Opens the server under a name taken from the descriptor path, then writes the descriptor whether
// or not listening worked, so a failed start is recorded with its error text too.
void ZarnQtQuickOperatorState::startLocalControlServer() {
  const QString path = runtimeControlDescriptorPath();
  localControlServerName_ = localControlServerName(path);
  // A new random token for each start, so a client holding one from an earlier run has to read the
  // descriptor again.
  localControlToken_ = QUuid::createUuid().toString(QUuid::WithoutBraces);

  const QString socketPath = localControlSocketPath(localControlServerName_);
  bool listening = false;
  // This text stands when there is no socket path; otherwise the server's own error text replaces
  // it.
  QString errorText = QStringLiteral("No runtime folder for the local control socket");
  if (!socketPath.isEmpty()) {
    // The runtime folder is the user's own; ours inside it too.
    const QString folder = QFileInfo(socketPath).absolutePath();
    if (QDir().mkpath(folder)) {
      QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // On Unix a crashed process leaves its socket file behind, and listen would then fail because
    // the name is taken. The call would also remove the file of a live server, so it relies on one
    // process owning the event.
    QLocalServer::removeServer(socketPath);
    // Qt applies the access option while listen creates the socket, so it has to be set first.
    localControlServer_->setSocketOptions(QLocalServer::UserAccessOption);
    listening = localControlServer_->listen(socketPath);
    errorText = localControlServer_->errorString();
  }
  if (!listening) localControlServer_->close();

  const RuntimeControlDescriptor descriptor = buildRuntimeControlDescriptor(
      listening, localControlServerName_, localControlServer_->fullServerName(), localControlToken_,
      QCoreApplication::applicationPid(), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs), errorText);
  writeRuntimeControlDescriptor(path, descriptor.document);
  writeSessionTraceEvent(descriptor.traceEvent,
                         {{QStringLiteral("server"), localControlServerName_}, {QStringLiteral("descriptor"), path}});
}

// Takes waiting connections until none is left. An admitted socket gets a buffer in
// localControlSockets_, which holds it until its request is complete or the socket is destroyed.
void ZarnQtQuickOperatorState::handleLocalControlConnection() {
  while (QLocalSocket* socket = localControlServer_->nextPendingConnection()) {
    // Connected before the limit check, so that refused sockets are freed as well and do not pile
    // up under the server.
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // A socket leaves the map once its request is read, so the limit counts connections still
    // sending, not those waiting for their answer to go out.
    if (localControlSockets_.size() >= kLocalControlMaxConnections) {
      writeAndClose(socket, encodeLocalControlAnswer(
                                QJsonObject{{QStringLiteral("status"), QStringLiteral("busy")},
                                            {QStringLiteral("message"), QStringLiteral("Too many local control connections")}},
                                false));
      continue;
    }
    localControlSockets_.insert(socket, QByteArray());
    // Room for one byte past the limit, so that overlong input shows up as more than the maximum
    // instead of stopping exactly at it.
    socket->setReadBufferSize(kLocalControlMaxBytes + 1);
    // The map entry has to exist before this, because readLocalControlRequest ignores sockets it
    // does not find there.
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readLocalControlRequest(socket); });
    // Covers a client that leaves before its request is complete. The pointer serves as a key and
    // is not dereferenced, as the socket is already being destroyed.
    connect(socket, &QObject::destroyed, this, [this, socket] { localControlSockets_.remove(socket); });
    // The deadline runs from admission, not from the last byte, so a client sending slowly cannot
    // extend it. With the socket as context, the timer is dropped if the socket goes first.
    QTimer::singleShot(kLocalControlTimeoutMs, socket, [socket] { socket->abort(); });
  }
}

// A request may arrive in pieces: each call adds the new bytes to the socket's buffer and parses
// the whole again, until it is complete or refused.
void ZarnQtQuickOperatorState::readLocalControlRequest(QLocalSocket* socket) {
  const auto entry = localControlSockets_.find(socket);
  if (entry == localControlSockets_.end()) return;
  entry.value().append(socket->readAll());
  const LocalControlRequest request = parseLocalControlRequest(entry.value());
  if (request.kind == LocalControlRequest::Incomplete) return;
  // Removed before the command runs, so bytes that arrive later find no entry and cannot start a
  // second command. The iterator is invalid from here on.
  localControlSockets_.erase(entry);
  if (request.kind == LocalControlRequest::Refused) {
    // A refusal without a text cuts the connection with no answer.
    if (request.refusal.isEmpty()) {
      socket->abort();
    } else {
      writeAndClose(socket, encodeLocalControlAnswer(errorLine(request.refusal), false));
    }
    return;
  }

  int status = 200;
  QJsonObject command;
  QJsonObject answer = decodeLocalControlCommand(request.body, &command)
                           ? processLocalControlCommand(command, status)
                           : commandErrorResult(QStringLiteral("Command must be a JSON object"), 400, &status);
  // The numeric status travels inside the answer, and request.framed makes the encoder follow the
  // form the request came in.
  answer.insert(QStringLiteral("statusCode"), status);
  writeAndClose(socket, encodeLocalControlAnswer(answer, request.framed));
}

// The token is checked before the name is looked at, so a caller without it gets the same 403 for
// known and unknown commands. After that the first branch that recognises the name answers.
QJsonObject ZarnQtQuickOperatorState::processLocalControlCommand(const QJsonObject& command, int& status) {
  const LocalControlAuthorization authorization = authorizeLocalControlCommand(command, localControlToken_);
  if (!authorization.ok) return commandErrorResult(QStringLiteral("Local control token is invalid"), 403, &status);
  const QString& name = authorization.name;
  status = 200;
  if (name == QLatin1String("state")) return answerLocalControlStateQuery(QJsonObject(), false);
  if (name == QLatin1String("singers"))
    return QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")},
                       {QStringLiteral("singers"), QJsonArray::fromVariantList(singerRows_)}};
  if (name == QLatin1String("queue"))
    return QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")},
                       {QStringLiteral("queue"), QJsonArray::fromVariantList(queueRows_)}};
  if (QJsonObject reply; answerLocalPlaybackCommand(name, reply)) return reply;
  // Rotation edits return no result of their own, so the answer carries the status text as it
  // stands after the edit.
  if (runLocalRotationCommand(name, authorization.parameters)) return commandOkResult(status_, &status);
  // A listed name that no branch above took gives 409, a name outside the list gives 400.
  if (localControlCommandNames().contains(QJsonValue(name)))
    return commandErrorResult(QStringLiteral("Local control command is not available yet"), 409, &status);
  return commandErrorResult(QStringLiteral("Unknown local control command"), 400, &status);
}

// True means the name was recognised, not that something changed. A missing index becomes -1, a
// missing direction 0 and a missing text an empty string, and these go on to the same methods as
// given values.
bool ZarnQtQuickOperatorState::runLocalRotationCommand(const QString& name, const QJsonObject& parameters) {
  const int index = integerParameter(parameters, QStringLiteral("index"), -1);
  const int direction = integerParameter(parameters, QStringLiteral("direction"), 0);
  const auto text = [&parameters](const char* key) { return parameters.value(QLatin1String(key)).toString(); };
  if (name == QLatin1String("singer_add")) {
    addSinger(text("name"));
  } else if (name == QLatin1String("singer_rename")) {
    renameSinger(index, text("name"));
  } else if (name == QLatin1String("singer_delete")) {
    // Deletion works on singer ids, so the index is checked and translated first. With three
    // singers, 0 to 2 are accepted, while -1 or 3 deletes nothing and still counts as recognised.
    if (core() != nullptr && index >= 0 && index < zarn_core_singer_count(core()))
      deleteSingers(QVariantList{zarn_core_singer_id(core(), index)});
  } else if (name == QLatin1String("singer_state")) {
    updateSingerState(index, text("state"));
  } else if (name == QLatin1String("singer_clear_queue")) {
    clearSingerQueue(index);
  } else if (name == QLatin1String("singer_move")) {
    moveSinger(index, direction);
  } else if (name == QLatin1String("queue_activate")) {
    activateQueueEntry(index);
  } else if (name == QLatin1String("queue_remove")) {
    removeQueueEntry(index);
  } else if (name == QLatin1String("queue_move")) {
    moveQueueEntry(index, direction);
  } else if (name == QLatin1String("queue_clear")) {
    clearQueue();
  } else if (name == QLatin1String("queue_to_singer")) {
    moveQueueEntryToSinger(index, integerParameter(parameters, QStringLiteral("singerIndex"), -1));
  } else {
    return false;
  }
  return true;
}

// Adds the state fields to a reply the caller may have begun; fields with the same names are
// overwritten. Without a core the three counts are 0, and the remaining fields come from the
// operator state itself.
QJsonObject ZarnQtQuickOperatorState::answerLocalControlStateQuery(QJsonObject reply, bool withDiagnostics) const {
  zarn_core* context = core();
  reply.insert(QStringLiteral("status"), QStringLiteral("ok"));
  reply.insert(QStringLiteral("playbackStatus"), playbackStatus_);
  reply.insert(QStringLiteral("currentSinger"), currentSinger_);
  reply.insert(QStringLiteral("currentTitle"), currentTitle_);
  reply.insert(QStringLiteral("currentPath"), currentPath_);
  reply.insert(QStringLiteral("currentCdgPath"), currentCdgPath());
  reply.insert(QStringLiteral("currentPositionMs"), playbackPositionMilliseconds_);
  reply.insert(QStringLiteral("currentDurationMs"), playbackDurationMilliseconds_);
  reply.insert(QStringLiteral("singerCount"), context != nullptr ? zarn_core_singer_count(context) : 0);
  reply.insert(QStringLiteral("queueCount"), context != nullptr ? zarn_core_queue_count(context) : 0);
  reply.insert(QStringLiteral("historyCount"), context != nullptr ? zarn_core_history_count(context) : 0);
  reply.insert(QStringLiteral("recoveryAvailable"), recoveryAvailable_);
  reply.insert(QStringLiteral("recoveryProtected"), recoveryProtected_);
  reply.insert(QStringLiteral("recoveryStatus"), recoveryStatus_);
  reply.insert(QStringLiteral("fillerMode"), fillerMode_);
  reply.insert(QStringLiteral("fillerTrackCount"), static_cast<int>(fillerTracks_.size()));
  reply.insert(QStringLiteral("fillerDeckAStatus"), fillerDeckAStatus_);
  reply.insert(QStringLiteral("fillerDeckBStatus"), fillerDeckBStatus_);
  reply.insert(QStringLiteral("mediaWorkInProgress"), hasPendingMediaWork());
  reply.insert(QStringLiteral("diagnosticsFolder"), QDir(dataFolder_).filePath(QStringLiteral("logs")));
  if (withDiagnostics) reply.insert(QStringLiteral("diagnosticsRows"), QJsonArray::fromStringList(diagnosticsRows_));
  return reply;
}

}  // namespace zarn::qtquick
