// The lyric rows shown to the audience and the operator. Starts empty with
// synchronised lyrics on; the audience presentation fills in the rest.
#pragma once

#include <QObject>
#include <QVariantList>

class ZarnLyricProjection : public QObject {
  Q_OBJECT

 public:
  explicit ZarnLyricProjection(QObject* parent = nullptr) : QObject(parent) {}

  void setCues(const QVariantList& cues) { cues_ = cues; }
  QVariantList cues() const { return cues_; }
  void setSynchronizedLyrics(bool synchronized) { synchronized_ = synchronized; }
  bool synchronizedLyrics() const { return synchronized_; }
  void setSourceTime(double milliseconds) { sourceTime_ = milliseconds; }
  double sourceTime() const { return sourceTime_; }

 private:
  QVariantList cues_;
  bool synchronized_ = true;
  double sourceTime_ = 0.0;
};
