// The steps of the guest request intake self-test that run the request
// handlers in process, without a connection, and the least of those
// handlers until the request server lands: a request is kept pending and
// its decision can be read back.
#include "state/zarn_qt_quick_operator_state.h"

#include <QUrlQuery>
#include <QUuid>

#include "remote/remote_intake_smoke_steps.h"

namespace zarn::qtquick {

// Plays a guest's part by building a request, passing it straight to the handlers and reading its
// decision back. The requestId in the reply links the two halves: remoteQueueJson stores the
// decision under it in remoteIntakeDecisions_, and remoteQueueDecisionJson looks it up there. The
// steps report failure as an empty object or string, and this method logs a failure and returns
// false so that a caller can return it directly.
bool ZarnQtQuickOperatorState::failIntakeSmoke(const QString& failure) {
  qWarning().noquote() << QStringLiteral("Remote queue lifecycle smoke failed: %1").arg(failure);
  return false;
}

QJsonObject ZarnQtQuickOperatorState::submitLoopbackRequest(const QString& singer, int songId,
                                                           quint64 libraryRevision) {
  const QJsonObject body =
      loopbackRequestBody(singer, songId, verifiedVenueScope(currentProfileKey(), currentVenueKey()), libraryRevision);
  int status = 0;
  const QJsonObject reply = remoteQueueJson(body, QStringLiteral("127.0.0.1"), status, true);
  // Any status but 202 drops the reply, so the caller tests for an empty object and never sees the
  // error text.
  return status == 202 ? reply : QJsonObject();
}

QString ZarnQtQuickOperatorState::readRequestDecision(const QJsonObject& reply, int expectedStatus) {
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("id"), reply.value(QStringLiteral("requestId")).toString());
  QUrl url;
  url.setQuery(query);
  QJsonObject answer;
  int status = 0;
  remoteQueueDecisionJson(url, answer, status);
  // The answer must hold exactly one member, so an extra field fails the step. An unknown id gives
  // "unavailable" when 404 is expected and an empty string when 200 is.
  if (status != expectedStatus || answer.size() != 1) return {};
  return answer.value(QStringLiteral("decision")).toString();
}

// ---- Until the request server lands ----

QString ZarnQtQuickOperatorState::currentProfileKey() const { return QString(); }
QString ZarnQtQuickOperatorState::currentVenueKey() const { return QString(); }

QJsonObject ZarnQtQuickOperatorState::remoteQueueJson(const QJsonObject& body, const QString& remoteAddress,
                                                     int& status, bool verified) {
  Q_UNUSED(remoteAddress);
  const QString singer = body.value(QStringLiteral("singer")).toString().trimmed();
  const int songId = body.value(QStringLiteral("songId")).toInt();
  // A missing or non-numeric songId reads as 0 and a singer of blanks trims to nothing, so both
  // end here.
  if (!verified || singer.isEmpty() || songId <= 0) {
    status = 400;
    return QJsonObject{{QStringLiteral("status"), QStringLiteral("error")},
                       {QStringLiteral("message"), QStringLiteral("Request needs a singer and a song")}};
  }
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  remoteIntakeDecisions_.insert(id, QStringLiteral("pending"));
  status = 202;
  return QJsonObject{{QStringLiteral("status"), QStringLiteral("pending")}, {QStringLiteral("requestId"), id}};
}

void ZarnQtQuickOperatorState::remoteQueueDecisionJson(const QUrl& url, QJsonObject& answer, int& status) {
  const QString id = QUrlQuery(url).queryItemValue(QStringLiteral("id"));
  const auto found = remoteIntakeDecisions_.constFind(id);
  if (found == remoteIntakeDecisions_.cend()) {
    status = 404;
    answer = QJsonObject{{QStringLiteral("decision"), QStringLiteral("unavailable")}};
    return;
  }
  status = 200;
  answer = QJsonObject{{QStringLiteral("decision"), found.value()}};
}

}  // namespace zarn::qtquick
