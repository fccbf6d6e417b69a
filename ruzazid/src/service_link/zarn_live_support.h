// Live Support: sharing the operator's window with a support viewer. This
// build knows no support service, so a start is refused with a message;
// without credentials it is refused before anything else. Requests and
// granted control follow the usual rules so the interface can bind to them.
#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointF>
#include <QString>

#include <functional>

namespace zarn::qtquick {

class ZarnLiveSupport : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool active READ active NOTIFY changed)
  Q_PROPERTY(bool sharing READ sharing NOTIFY changed)
  Q_PROPERTY(QString viewerName READ viewerName NOTIFY changed)
  Q_PROPERTY(QString sharingSince READ sharingSince NOTIFY changed)
  Q_PROPERTY(bool requested READ requested NOTIFY changed)
  Q_PROPERTY(bool controlling READ controlling NOTIFY changed)
  Q_PROPERTY(QPointF remotePointer READ remotePointer NOTIFY remotePointerChanged)
  Q_PROPERTY(QString status READ status NOTIFY changed)

 public:
  ZarnLiveSupport() = default;

  // The sign-in sent with a start: "token" goes as the bearer authorisation.
  std::function<QJsonObject()> credentialProvider;

  bool active() const { return false; }
  bool sharing() const { return false; }
  QString viewerName() const { return {}; }
  QString sharingSince() const { return {}; }
  bool requested() const { return requested_; }
  bool controlling() const { return controlling_; }
  QPointF remotePointer() const { return remotePointer_; }
  QString status() const { return status_; }

  Q_INVOKABLE void start(QObject* window);
  Q_INVOKABLE void stop() {}
  Q_INVOKABLE void approve();
  Q_INVOKABLE void revoke();
  Q_INVOKABLE void setInputBlocked(bool blocked) { inputBlocked_ = blocked; }

 signals:
  void changed();
  void remotePointerChanged();

 private:
  bool requested_ = false;
  bool controlling_ = false;
  bool inputBlocked_ = false;
  QPointF remotePointer_{-1.0, -1.0};
  QString status_;
};

}  // namespace zarn::qtquick
