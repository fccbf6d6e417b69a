/*
 * Plays one cart at a time by passing decoded blocks from the decoder's thread through a locked
 * queue to an audio port on a worker thread. The player on the GUI thread starts and stops carts
 * with blocking calls to the worker, while the worker's timer moves queued bytes into the port and
 * reports the first samples, the drained end and failures by queued signals. Each start or clear
 * raises a generation number, and reports that carry an older number are dropped, so a late signal
 * from one cart is not taken for the next.
 */
#include "music/zarn_cart_player.h"

#include <QAudioBuffer>
#include <QAudioFormat>
#include <QIODevice>
#include <QMutex>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <deque>

#include "audio/zarn_audio_buffer_output.h"
#include "audio/zarn_media_decoder.h"

namespace zarn::qtquick {

// A soundboard volume of 0.8 with the horn active, status "playing" and 50 percent gives 0.4; in
// other cases the clamped soundboard volume stands alone.
double cartPlayerVolume(double soundboardVolume, bool goalHornActive, const QString& playbackStatus,
                        int performanceVolumePercent) {
  double volume = std::clamp(soundboardVolume, 0.0, 1.0);
  if (goalHornActive && playbackStatus == QLatin1String("playing"))
    volume *= std::clamp(performanceVolumePercent, 0, 100) / 100.0;
  return volume;
}

// The output half on the player's own thread: decoded blocks wait in a
// queue (filled from the decoder's thread) and are pumped into the port.
class CartOutputWorker : public QObject {
  Q_OBJECT

 public:
  explicit CartOutputWorker(std::shared_ptr<audio::AudioOutputBackend> backend) : backend_(std::move(backend)) {}

  // Decoder thread.
  void enqueue(const QAudioBuffer& buffer) {
    // The mutex guards the queue, its byte count and the format, which the decoder's thread shares
    // with the worker thread. The port, the timer and the flags belong to the worker thread and
    // need no lock.
    QMutexLocker lock(&mutex_);
    if (!format_.isValid()) format_ = buffer.format();
    if (buffer.format() != format_) return;  // one format per cart
    // The bytes are copied, so the queue does not depend on the decoder's buffer staying alive.
    pending_.emplace_back(buffer.constData<char>(), buffer.byteCount());
    pendingBytes_ += buffer.byteCount();
  }
  qint64 queuedMicroseconds() const {
    QMutexLocker lock(&mutex_);
    // Capped before the cast because durationForBytes takes a 32-bit count; a larger backlog would
    // otherwise wrap.
    return format_.isValid() ? format_.durationForBytes(static_cast<qint32>(std::min<qint64>(pendingBytes_, INT32_MAX)))
                             : 0;
  }

  // Worker thread (queued calls).
  Q_INVOKABLE void begin(quint64 generation) {
    {
      QMutexLocker lock(&mutex_);
      pending_.clear();
      pendingBytes_ = 0;
      // An invalid format lets the first block of the new cart choose it, and keeps pump from
      // opening a port before then.
      format_ = QAudioFormat();
    }
    generation_ = generation;
    finishing_ = false;
    announced_ = false;
    dropPort();
    if (timer_ == nullptr) {
      // Created here rather than in the constructor, so that the timer belongs to the worker
      // thread, the only one that may start or stop it.
      timer_ = new QTimer(this);
      timer_->setTimerType(Qt::PreciseTimer);
      timer_->setInterval(backend_->pumpIntervalMilliseconds());
      connect(timer_, &QTimer::timeout, this, &CartOutputWorker::pump);
    }
    timer_->start();
  }
  Q_INVOKABLE void end() {
    {
      QMutexLocker lock(&mutex_);
      pending_.clear();
      pendingBytes_ = 0;
    }
    if (timer_ != nullptr) timer_->stop();
    dropPort();
  }
  Q_INVOKABLE void finishStream(quint64 generation) {
    // A call queued for an earlier cart carries an older number and must not end the current one.
    if (generation == generation_) finishing_ = true;
  }
  Q_INVOKABLE void setVolume(double volume) {
    // Kept even without a port, since ensurePort applies it to the port it opens later.
    volume_ = volume;
    if (port_ != nullptr) port_->setVolume(volume);
  }
  Q_INVOKABLE void shutdown() {
    end();
    delete timer_;
    timer_ = nullptr;
  }

 signals:
  void drained(quint64 generation);
  void failed(quint64 generation, QString message);
  void firstSamples(quint64 generation);

 private:
  void dropPort() {
    if (port_ == nullptr) return;
    port_->stop();
    delete port_;
    port_ = nullptr;
  }

  // Opens the port on first need, in the format of the cart's first block. The default device is
  // preferred, then the first one listed; with neither, or when the port does not start, it
  // reports the failure and returns false.
  bool ensurePort(const QAudioFormat& format) {
    if (port_ != nullptr) return true;
    auto device = backend_->defaultOutput();
    if (!device) {
      const auto all = backend_->outputs();
      if (!all.empty()) device = all.front();
    }
    if (!device) return fail(QStringLiteral("No audio output device"));
    // The duration is in microseconds, so the buffer holds 200 ms: 76800 bytes for 48 kHz stereo
    // with 4-byte samples.
    const qint64 bufferBytes = format.bytesForDuration(200000);
    port_ = backend_->createPort(*device, format, bufferBytes, this);
    if (port_ == nullptr || !port_->start()) {
      dropPort();
      return fail(QStringLiteral("The audio output could not be opened"));
    }
    port_->setVolume(volume_);
    return true;
  }

  // Stops the timer first, so one fault is reported once and not on each tick. It returns false so
  // that ensurePort can hand the result straight on.
  bool fail(const QString& message) {
    if (timer_ != nullptr) timer_->stop();
    emit failed(generation_, message);
    return false;
  }

  void pump() {
    QAudioFormat format;
    {
      QMutexLocker lock(&mutex_);
      format = format_;
    }
    if (!format.isValid()) return;
    if (!ensurePort(format)) return;
    if (port_->error() == audio::PortError::Open || port_->error() == audio::PortError::Fatal ||
        port_->error() == audio::PortError::IO) {
      fail(QStringLiteral("The audio output failed"));
      return;
    }
    qint64 room = port_->bytesFree();
    while (room > 0) {
      QByteArray block;
      {
        QMutexLocker lock(&mutex_);
        if (pending_.empty()) break;
        QByteArray& front = pending_.front();
        // With 2000 bytes of room, a 4096-byte front block and 1000 bytes already written, this
        // takes 2000 of the remaining 3096. The piece is copied out so that the port is written
        // without holding the lock against the decoder's thread.
        const qint64 take = std::min<qint64>(room, front.size() - offset_);
        block = front.mid(offset_, take);
      }
      const qint64 written = port_->write(block.constData(), block.size());
      if (written < 0) {
        fail(QStringLiteral("The audio output failed"));
        return;
      }
      // The port took nothing; the block stays in the queue and is tried again on the next tick.
      if (written == 0) break;
      if (!announced_) {
        announced_ = true;
        emit firstSamples(generation_);
      }
      room -= written;
      QMutexLocker lock(&mutex_);
      offset_ += written;
      pendingBytes_ -= written;
      // The front is still the block that was written: enqueue only appends, and the queue is
      // cleared on this same thread.
      if (offset_ >= pending_.front().size()) {
        pending_.pop_front();
        offset_ = 0;
      }
    }
    bool empty;
    {
      QMutexLocker lock(&mutex_);
      empty = pending_.empty();
    }
    // An empty queue is not yet the end, because the port may still hold sound; only when its
    // whole buffer is free has the cart been played out.
    if (finishing_ && empty && port_->bytesFree() >= port_->bufferSize()) {
      finishing_ = false;
      timer_->stop();
      emit drained(generation_);
    }
  }

  std::shared_ptr<audio::AudioOutputBackend> backend_;
  mutable QMutex mutex_;
  std::deque<QByteArray> pending_;
  qint64 pendingBytes_ = 0;
  qint64 offset_ = 0;
  QAudioFormat format_;
  audio::AudioOutputPort* port_ = nullptr;
  QTimer* timer_ = nullptr;
  quint64 generation_ = 0;
  bool finishing_ = false;
  bool announced_ = false;
  double volume_ = 1.0;
};

// The worker has no parent because Qt does not move an object with a parent to another thread, so
// the destructor deletes it by hand.
ZarnCartPlayer::ZarnCartPlayer(std::shared_ptr<audio::AudioOutputBackend> backend, QObject* parent)
    : QObject(parent),
      backend_(backend ? std::move(backend) : audio::defaultAudioOutputBackend()),
      thread_(new QThread(this)),
      worker_(new CartOutputWorker(backend_)),
      bufferOutput_(new ZarnAudioBufferOutput(this)),
      decoder_(new ZarnMediaDecoder(this)) {
  thread_->setObjectName(QStringLiteral("Zarn cart output"));
  worker_->moveToThread(thread_);
  thread_->start();
  // The lambdas capture the worker itself, so the direct call on the decoder's thread does not
  // touch the player's members.
  CartOutputWorker* worker = worker_;
  connect(bufferOutput_, &ZarnAudioBufferOutput::audioBufferReceived, bufferOutput_,
          [worker](const QAudioBuffer& buffer) { worker->enqueue(buffer); }, Qt::DirectConnection);
  bufferOutput_->setRouteFigures([worker] { return worker->queuedMicroseconds(); }, [] { return qint64(-1); });
  decoder_->setAudioBufferOutput(bufferOutput_);
  connect(decoder_, &ZarnMediaDecoder::mediaStatusChanged, this, [this](ZarnMediaDecoder::MediaStatus status) {
    if (status == ZarnMediaDecoder::EndOfMedia)
      QMetaObject::invokeMethod(worker_, "finishStream", Qt::QueuedConnection, Q_ARG(quint64, generation_));
  });
  connect(decoder_, &ZarnMediaDecoder::errorOccurred, this, [this](ZarnMediaDecoder::Error, const QString& text) {
    if (!source_.isEmpty()) emit failed(source_, text);
  });
  // These signals cross threads and may arrive after a change of cart: drained(1) is ignored once
  // generation_ is 2.
  connect(worker_, &CartOutputWorker::drained, this, [this](quint64 generation) {
    if (generation == generation_ && !source_.isEmpty()) emit finished(source_);
  });
  connect(worker_, &CartOutputWorker::failed, this, [this](quint64 generation, const QString& text) {
    if (generation == generation_ && !source_.isEmpty()) emit failed(source_, text);
  });
  connect(worker_, &CartOutputWorker::firstSamples, this, [this](quint64 generation) {
    if (generation == generation_ && !source_.isEmpty()) emit started(source_);
  });
}

ZarnCartPlayer::~ZarnCartPlayer() {
  decoder_->stop();
  decoder_->setAudioBufferOutput(nullptr);
  // Runs on the worker thread, which must delete its own timer and port, and needs that thread's
  // event loop, so it comes before quit(). The worker is deleted only after the thread has ended.
  QMetaObject::invokeMethod(worker_, "shutdown", Qt::BlockingQueuedConnection);
  thread_->quit();
  thread_->wait();
  delete worker_;
}

void ZarnCartPlayer::clear() {
  decoder_->stop();
  ++generation_;
  QMetaObject::invokeMethod(worker_, "end", Qt::BlockingQueuedConnection);
  source_.clear();
}

void ZarnCartPlayer::follow(const QUrl& url, QIODevice* device) {
  if (url.isEmpty()) {
    if (!source_.isEmpty()) clear();
    return;
  }
  // source_ is kept after a cart finishes, so the same URL plays again only after an empty URL has
  // cleared it.
  if (url == source_ || device == nullptr) return;
  decoder_->stop();
  ++generation_;
  source_ = url;
  // Blocking, so no block of the new cart is queued before the old ones go.
  QMetaObject::invokeMethod(worker_, "begin", Qt::BlockingQueuedConnection, Q_ARG(quint64, generation_));
  decoder_->setSourceDevice(device, url);
  decoder_->play();
}

void ZarnCartPlayer::setVolume(double volume) {
  if (volume == volume_) return;
  volume_ = volume;
  QMetaObject::invokeMethod(worker_, "setVolume", Qt::QueuedConnection, Q_ARG(double, volume));
}

}  // namespace zarn::qtquick

#include "zarn_cart_player.moc"
