/*
 * Moves a support request between pending, granted and withdrawn, and answers a start only with a
 * status text chosen by whether a token exists.
 */
#include "service_link/zarn_live_support.h"

namespace zarn::qtquick {

void ZarnLiveSupport::start(QObject*) {
  const QJsonObject credentials = credentialProvider ? credentialProvider() : QJsonObject();
  status_ = credentials.value(QStringLiteral("token")).toString().isEmpty()
                ? tr("Sign in to the Zarn service to start Live Support.")
                : tr("Live Support is not available in this build.");
  emit changed();
}

void ZarnLiveSupport::approve() {
  if (!requested_ || controlling_) return;
  // The pointer returns to (-1, -1) before control is announced, so listeners never see an earlier
  // position.
  remotePointer_ = QPointF(-1.0, -1.0);
  emit remotePointerChanged();
  requested_ = false;
  controlling_ = true;
  emit changed();
}

void ZarnLiveSupport::revoke() {
  if (!requested_ && !controlling_) return;
  requested_ = false;
  controlling_ = false;
  emit changed();
}

}  // namespace zarn::qtquick
