// Follows a hockey game and reports goals for the goal horn. Until the
// statistics land it never polls: the team, its horn list and the horn's
// volume during performances are set by the caller.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

class ZarnNhlMonitor : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool playDuringPerformances READ playDuringPerformances NOTIFY changed)
  Q_PROPERTY(int performanceVolumePercent READ performanceVolumePercent NOTIFY changed)

 public:
  ZarnNhlMonitor(const QString& hornFolder, QObject* parent)
      : QObject(parent), hornFolder_(hornFolder) {}

  void stop() { ++stopCount_; }
  int stopCount() const { return stopCount_; }
  QString hornFolder() const { return hornFolder_; }

  // The horn file of the chosen team from the horn list ({"code", "path"}
  // entries), or empty when none is listed for it.
  QString hornPathForTeam() const {
    for (const QVariant& horn : horns_) {
      const QVariantMap entry = horn.toMap();
      if (!teamCode_.isEmpty() && entry.value(QStringLiteral("code")).toString() == teamCode_)
        return entry.value(QStringLiteral("path")).toString();
    }
    return {};
  }
  void setTeam(const QString& code, const QVariantList& horns) {
    teamCode_ = code;
    horns_ = horns;
    emit changed();
  }
  bool playDuringPerformances() const { return playDuringPerformances_; }
  int performanceVolumePercent() const { return performanceVolumePercent_; }
  void setPerformancePlayback(bool play, int volumePercent) {
    playDuringPerformances_ = play;
    performanceVolumePercent_ = volumePercent;
    emit changed();
  }

 signals:
  void goalScored();
  void changed();

 private:
  QString hornFolder_;
  int stopCount_ = 0;
  QString teamCode_;
  QVariantList horns_;
  bool playDuringPerformances_ = false;
  int performanceVolumePercent_ = 100;
};
