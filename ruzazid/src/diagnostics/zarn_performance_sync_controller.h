// The periodic upload of the night's performance history. No sync token
// can be configured yet, so starting it only says so and schedules nothing.
#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>

namespace zarn::qtquick {

class ZarnPerformanceSyncController : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString status READ status NOTIFY changed)

 public:
  using PayloadProvider = std::function<QJsonObject()>;

  explicit ZarnPerformanceSyncController(QObject* parent = nullptr) : QObject(parent) {}

  QString status() const { return status_; }

  void start(PayloadProvider provider) {
    provider_ = std::move(provider);
    status_ = QStringLiteral("Performance sync token is not configured");
    emit changed();
  }
  // Nothing runs between syncs, so stopping only forgets the provider.
  void stop() { provider_ = nullptr; }
  bool started() const { return static_cast<bool>(provider_); }

 signals:
  void changed();

 private:
  PayloadProvider provider_;
  QString status_;
};

}  // namespace zarn::qtquick
