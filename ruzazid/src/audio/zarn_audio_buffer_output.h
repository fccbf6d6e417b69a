// The tap through which a media player hands its decoded audio to a
// processed audio route (what newer Qt calls QAudioBufferOutput). Decoders
// call deliver() from their own thread; the route receives every buffer
// through audioBufferReceived as a direct call on that thread.
//
// The route also answers two questions a decoder asks from its thread: how
// much source audio waits in the route (to pace decoding), and which source
// time is leaving the output device now (the player's position).
#pragma once

#include <QAudioBuffer>
#include <QMutex>
#include <QObject>

#include <functional>

class ZarnAudioBufferOutput : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  void deliver(const QAudioBuffer& buffer) { emit audioBufferReceived(buffer); }

  // Microseconds of decoded audio not yet taken by the route; 0 without a route.
  qint64 queuedSourceMicroseconds() const {
    QMutexLocker lock(&mutex_);
    return queued_ ? queued_() : 0;
  }
  // Source time (start time of the buffers delivered) at the loudspeaker, in
  // microseconds; -1 when nothing has played since the last reset.
  qint64 playedSourceMicroseconds() const {
    QMutexLocker lock(&mutex_);
    return played_ ? played_() : -1;
  }
  void setRouteFigures(std::function<qint64()> queued, std::function<qint64()> played) {
    QMutexLocker lock(&mutex_);
    queued_ = std::move(queued);
    played_ = std::move(played);
  }

 signals:
  void audioBufferReceived(const QAudioBuffer& buffer);

 private:
  mutable QMutex mutex_;
  std::function<qint64()> queued_;
  std::function<qint64()> played_;
};
