// Records which scheduled ads reached the audience. Until the statistics
// land it only knows its metrics file.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include "audience/scheduled_ad_rotation.h"

class ZarnAdTracking : public QObject {
  Q_OBJECT

 public:
  explicit ZarnAdTracking(const QString& metricsPath, QObject* parent = nullptr)
      : QObject(parent), metricsPath_(metricsPath) {}

  QString metricsPath() const { return metricsPath_; }

  // What the schedule meant to show at a tick and why it may not be seen
  // ("performance", "hidden" or empty). Delivery records land with the
  // statistics; until then only the last observation is kept.
  struct ScheduleObservation {
    zarn::qtquick::ScheduledAdPick pick;
    int intervalSeconds = 0;
    QDateTime at;
    QString blockReason;
    QString sessionKey;
    QVariantMap context;
  };
  void observeSchedule(const zarn::qtquick::ScheduledAdPick& pick, int intervalSeconds, const QDateTime& at,
                       const QString& blockReason, const QString& sessionKey, const QVariantMap& context) {
    lastObservation_ = {pick, intervalSeconds, at, blockReason, sessionKey, context};
  }
  const ScheduleObservation& lastObservation() const { return lastObservation_; }

 private:
  QString metricsPath_;
  ScheduleObservation lastObservation_;
};
