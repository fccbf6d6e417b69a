// The operator state's replies on connections of its local request server.
#include "state/zarn_qt_quick_operator_state.h"

#include "remote/request_server_helpers.h"

namespace zarn::qtquick {

void ZarnQtQuickOperatorState::writeHttpResponse(QIODevice* device, int status, const QByteArray& contentType,
                                                 const QByteArray& body) {
  if (device == nullptr) return;
  device->write(buildHttpResponse({status, contentType, body}));
  // A socket's close waits for the written bytes to leave.
  device->close();
}

}  // namespace zarn::qtquick
