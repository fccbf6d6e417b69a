// A smooth source time from the media player's sparse position reports:
// extrapolated from the last report with the playback rate for at most
// 250 ms, small disagreements blended away over 100 ms, seeks and pauses
// applied at once.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

class ZarnPresentationClock : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(PresentationClock)
  Q_PROPERTY(double sourceTime READ sourceTime NOTIFY sourceTimeChanged)
  Q_PROPERTY(bool advancing READ advancing NOTIFY advancingChanged)

 public:
  explicit ZarnPresentationClock(QObject* parent = nullptr);
  ~ZarnPresentationClock() override;

  double sourceTime() const { return sourceTime_; }
  bool advancing() const { return advancing_; }

  Q_INVOKABLE void anchor(double position, double rate, bool advancing, double duration);
  Q_INVOKABLE void reset(double position);
  Q_INVOKABLE void sample();

  // Elapsed nanoseconds since the last anchor or reset come from here
  // instead of the monotonic timer; the argument restarts the count.
  using ElapsedSource = std::function<qint64(bool restart)>;
  void setElapsedSource(ElapsedSource source) { elapsedSource_ = std::move(source); }

 signals:
  void sourceTimeChanged();
  void advancingChanged();

 private:
  double elapsedMilliseconds() const;
  void restartTimer();
  void publish(double value);

  QElapsedTimer timer_;
  double anchorPosition_ = 0;
  double sourceTime_ = 0;
  double rate_ = 1.0;
  double duration_ = 0;
  double correction_ = 0;
  bool advancing_ = false;
  ElapsedSource elapsedSource_;
};
