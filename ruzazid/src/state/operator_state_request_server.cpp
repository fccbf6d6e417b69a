// The operator state's replies on connections of its local request server,
// and the remote request list it publishes.
#include "state/zarn_qt_quick_operator_state.h"

#include <QTcpSocket>

#include "remote/request_server_helpers.h"

namespace zarn::qtquick {

// The request log lands with the request server; until then a reply
// leaves no entry.
void ZarnQtQuickOperatorState::logNetworkRequest(int, const QByteArray&, qsizetype) {}

void ZarnQtQuickOperatorState::writeHttpResponse(QIODevice* device, int status, const QByteArray& contentType,
                                                 const QByteArray& body) {
  if (device == nullptr) return;
  logNetworkRequest(status, contentType, body.size());
  device->write(buildHttpResponse({status, contentType, body}));
  // A socket's close waits for the written bytes to leave.
  device->close();
}

void ZarnQtQuickOperatorState::sendJsonReply(const QPointer<QTcpSocket>& socket, int status,
                                             const QJsonObject& object) {
  sendReply(socket, jsonHttpResponse(status, object));
}

void ZarnQtQuickOperatorState::sendReply(const QPointer<QTcpSocket>& socket, const HttpResponseRecord& response) {
  // The guest may have hung up while the answer was made.
  if (socket.isNull()) return;
  logNetworkRequest(response.status, response.contentType, response.body.size());
  socket->write(buildHttpResponse(response));
  socket->disconnectFromHost();
}

void ZarnQtQuickOperatorState::applyRemoteRequestProjection(RemoteRequestListProjection projection) {
  remoteQueueRequests_ = std::move(projection.texts);
  remoteQueueRequestRows_ = std::move(projection.rows);
  // The old table goes once the last reader lets go of it.
  remoteRequestLookup_ = std::move(projection.lookup);
  if (projection.hasMessage) status_ = projection.message;
}

}  // namespace zarn::qtquick
