// One processed audio route (the karaoke player or a music deck). Until the
// audio route lands it carries only what the operator state wires up.
#pragma once

#include <QObject>
#include <QVariantList>

class ZarnQtQuickAudioProcessor : public QObject {
  Q_OBJECT

 public:
  explicit ZarnQtQuickAudioProcessor(QObject* parent = nullptr) : QObject(parent) {}

  void setBeatTrackingEnabled(bool enabled) { beatTracking_ = enabled; }
  bool beatTrackingEnabled() const { return beatTracking_; }
  // The route's current meter levels, one per equaliser band.
  QVariantList meterLevels() const { return meterLevels_; }

 signals:
  void routeError(QString message);
  void meterLevelsChanged();

 private:
  bool beatTracking_ = false;
  QVariantList meterLevels_;
};
