/*
 * Plays media by decoding its audio on a worker thread and pushing float buffers into a route,
 * while the GUI thread keeps the transport state. Loading opens a Demuxer inside a new Session;
 * the first play or pause starts its thread, which loops over seek, pacing, read, decode and
 * deliver. The two threads share a quit flag and one pending seek under a mutex, and the worker
 * reports back through queued calls that are dropped once its session has been replaced. The
 * scanning functions drive the same Demuxer synchronously on the caller's thread, without a
 * session.
 */
#include "audio/zarn_media_decoder.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {

// How far decoding runs ahead of the route.
constexpr qint64 kLeadMicroseconds = 200000;
constexpr int kAvioBufferBytes = 64 * 1024;

// Reads the media out of a QByteArray held by value.
struct MemorySource {
  QByteArray bytes;
  // Ranges from 0 to the size inclusive; at the size the next read answers end of file.
  qint64 position = 0;

  static int read(void* opaque, uint8_t* buffer, int size) {
    auto* self = static_cast<MemorySource*>(opaque);
    const qint64 left = self->bytes.size() - self->position;
    if (left <= 0) return AVERROR_EOF;
    const int n = static_cast<int>(std::min<qint64>(left, size));
    std::memcpy(buffer, self->bytes.constData() + self->position, static_cast<std::size_t>(n));
    self->position += n;
    return n;
  }
  // AVSEEK_SIZE is a query: it answers the length and leaves the position alone. AVSEEK_FORCE is
  // only a hint and is masked off before the origin is chosen. With 1000 bytes, offset -128 from
  // SEEK_END gives 872; a target below 0 or above 1000 is refused and the position stays as it
  // was.
  static int64_t seek(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<MemorySource*>(opaque);
    if (whence & AVSEEK_SIZE) return self->bytes.size();
    qint64 target = offset;
    switch (whence & ~AVSEEK_FORCE) {
      case SEEK_SET:
        break;
      case SEEK_CUR:
        target += self->position;
        break;
      case SEEK_END:
        target += self->bytes.size();
        break;
      default:
        return -1;
    }
    if (target < 0 || target > self->bytes.size()) return -1;
    self->position = target;
    return target;
  }
};

// Reads the media from a device in place (a file or a buffer the caller
// keeps open), and stops a blocked open or read when `interrupted` says so.
struct DeviceSource {
  QIODevice* device = nullptr;
  const std::function<bool()>* interrupted = nullptr;

  // A null pointer and an empty function both mean that nothing can interrupt.
  bool stop() const { return interrupted != nullptr && *interrupted && (*interrupted)(); }
  static int interrupt(void* opaque) { return static_cast<DeviceSource*>(opaque)->stop() ? 1 : 0; }
  static int read(void* opaque, uint8_t* buffer, int size) {
    auto* self = static_cast<DeviceSource*>(opaque);
    // AVERROR_EXIT keeps a cancelled read apart from a broken one; scanBuffers() turns it into
    // Interrupted instead of Failed.
    if (self->stop()) return AVERROR_EXIT;
    const qint64 n = self->device->read(reinterpret_cast<char*>(buffer), size);
    if (n < 0) return AVERROR(EIO);
    // FFmpeg expects AVERROR_EOF, not 0, at the end. Zero bytes therefore count as the end of the
    // media, so the device must have its data at hand when asked.
    if (n == 0) return AVERROR_EOF;
    return static_cast<int>(n);
  }
  static int64_t seek(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<DeviceSource*>(opaque);
    const qint64 size = self->device->size();
    if (whence & AVSEEK_SIZE) return size;
    qint64 target = offset;
    switch (whence & ~AVSEEK_FORCE) {
      case SEEK_SET:
        break;
      case SEEK_CUR:
        target += self->device->pos();
        break;
      case SEEK_END:
        target += size;
        break;
      default:
        return -1;
    }
    if (target < 0 || target > size || !self->device->seek(target)) return -1;
    return target;
  }
};

// The FFmpeg objects of one opened media, freed together.
struct Demuxer {
  // The AVIOContext keeps a raw pointer to one of these two sources, so a Demuxer must stay at the
  // same address once it has been opened.
  MemorySource source;
  DeviceSource deviceSource;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwrContext* resampler = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  int rate = 0;
  int channels = 0;
  AVRational timeBase{1, 1};

  // Also runs after an open that failed halfway, since the free functions accept null. The I/O
  // context goes after the format that reads through it, and has to be freed here because
  // avformat_close_input() leaves custom I/O to its owner. The buffer is freed through io->buffer,
  // as FFmpeg may have replaced the one first allocated.
  ~Demuxer() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    swr_free(&resampler);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    if (io != nullptr) {
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
  }

  // Empty on success, else the reason.
  QString open(const QByteArray& bytes, const QString& path) {
    format = avformat_alloc_context();
    if (format == nullptr) return QStringLiteral("Out of memory");
    if (path.isEmpty()) {
      source.bytes = bytes;
      if (!useCustomIo(&source, &MemorySource::read, &MemorySource::seek)) return QStringLiteral("Out of memory");
    }
    return openInput(path);
  }

  // Reads `device` in place; `interrupted` (kept alive by the caller) stops
  // the open, the probe and every read.
  QString open(QIODevice* device, const std::function<bool()>* interrupted) {
    format = avformat_alloc_context();
    if (format == nullptr) return QStringLiteral("Out of memory");
    deviceSource.device = device;
    deviceSource.interrupted = interrupted;
    // Set before openInput(), so that opening and probing can be interrupted too, not just later
    // reads.
    format->interrupt_callback.callback = &DeviceSource::interrupt;
    format->interrupt_callback.opaque = &deviceSource;
    if (!useCustomIo(&deviceSource, &DeviceSource::read, &DeviceSource::seek)) return QStringLiteral("Out of memory");
    return openInput(QString());
  }

  bool useCustomIo(void* opaque, int (*read)(void*, uint8_t*, int), int64_t (*seek)(void*, int64_t, int)) {
    auto* buffer = static_cast<unsigned char*>(av_malloc(kAvioBufferBytes));
    io = avio_alloc_context(buffer, kAvioBufferBytes, 0, opaque, read, nullptr, seek);
    // Until the context exists the buffer still belongs to this method; afterwards the destructor
    // frees it through the context.
    if (io == nullptr) {
      av_free(buffer);
      return false;
    }
    format->pb = io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    return true;
  }

  QString openInput(const QString& path) {
    const QByteArray file = path.toLocal8Bit();
    // With custom I/O there is no name to open and FFmpeg reads through format->pb. A failed open
    // frees the format but not the custom I/O, which the destructor still releases.
    if (avformat_open_input(&format, path.isEmpty() ? nullptr : file.constData(), nullptr, nullptr) < 0) {
      format = nullptr;  // freed by the failed open
      return QStringLiteral("The media could not be opened");
    }
    if (avformat_find_stream_info(format, nullptr) < 0) return QStringLiteral("The media could not be read");
    const AVCodec* decoder = nullptr;
    stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (stream < 0 || decoder == nullptr) return QStringLiteral("The media has no audio stream");
    AVStream* audio = format->streams[stream];
    codec = avcodec_alloc_context3(decoder);
    if (codec == nullptr || avcodec_parameters_to_context(codec, audio->codecpar) < 0 ||
        avcodec_open2(codec, decoder, nullptr) < 0) {
      return QStringLiteral("The audio decoder could not be opened");
    }
    rate = codec->sample_rate;
    channels = codec->ch_layout.nb_channels;
    if (rate <= 0 || channels <= 0) return QStringLiteral("The audio stream has no usable format");
    // Some streams give a channel count without an order. They get FFmpeg's default layout for
    // that count, for example stereo for 2, because the resampler needs a definite one. Layout and
    // rate are the same on both sides, so only the sample format changes, to interleaved float.
    AVChannelLayout layout;
    av_channel_layout_default(&layout, channels);
    if (codec->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC) av_channel_layout_copy(&layout, &codec->ch_layout);
    const int made = swr_alloc_set_opts2(&resampler, &layout, AV_SAMPLE_FMT_FLT, rate, &layout, codec->sample_fmt,
                                         rate, 0, nullptr);
    av_channel_layout_uninit(&layout);
    if (made < 0 || swr_init(resampler) < 0) return QStringLiteral("The audio could not be converted");
    timeBase = audio->time_base;
    packet = av_packet_alloc();
    frame = av_frame_alloc();
    if (packet == nullptr || frame == nullptr) return QStringLiteral("Out of memory");
    return {};
  }

  // Needs a successful open. The container's duration is in microseconds, hence the division by
  // 1000; failing that, the stream's own duration is rescaled, so 441000 ticks of 1/44100 s give
  // 10000 ms. 0 means unknown, and setPosition() then applies no upper limit.
  qint64 durationMs() const {
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0) return format->duration / 1000;
    const AVStream* audio = format->streams[stream];
    if (audio->duration != AV_NOPTS_VALUE) return av_rescale_q(audio->duration, timeBase, AVRational{1, 1000});
    return 0;
  }
  bool seekable() const { return format->pb != nullptr && (format->pb->seekable & AVIO_SEEKABLE_NORMAL) != 0; }

  QAudioFormat audioFormat() const {
    QAudioFormat f;
    f.setSampleRate(rate);
    f.setChannelCount(channels);
    f.setSampleFormat(QAudioFormat::Float);
    return f;
  }

  // The backward flag lands at or before the target, and deliver() trims the remainder. Flushing
  // the codec drops frames from the old place and also ends the drained state left by the end of
  // the file, without which no further packet would be accepted. Reinitialising the resampler
  // clears the samples it still holds.
  bool seekTo(qint64 microseconds) {
    const int64_t target = av_rescale_q(microseconds, AVRational{1, 1000000}, timeBase);
    const bool ok = av_seek_frame(format, stream, target, AVSEEK_FLAG_BACKWARD) >= 0;
    avcodec_flush_buffers(codec);
    swr_init(resampler);
    return ok;
  }
};

}  // namespace

// One opened media and its decoding thread.
class ZarnMediaDecoder::Session {
 public:
  Session(ZarnMediaDecoder* owner, ZarnAudioBufferOutput* output) : owner_(owner), output_(output) {}
  ~Session() { shutdown(); }

  QString open(const QByteArray& bytes, const QString& path) { return demuxer_.open(bytes, path); }
  Demuxer& demuxer() { return demuxer_; }

  // The start position is handed over as a pending seek, so the first round of run() seeks even
  // for 0. Call this at most once per session: assigning to a thread that is still joinable
  // terminates the program.
  void start(qint64 positionMs) {
    {
      std::lock_guard lock(mutex_);
      seekUs_ = positionMs * 1000;
    }
    thread_ = std::thread([this] { run(); });
  }
  // A newer request overwrites one not yet taken, so quick successive seeks end at the last
  // target. The notify cuts short a wait in pause().
  void seek(qint64 positionMs) {
    std::lock_guard lock(mutex_);
    seekUs_ = positionMs * 1000;
    wake_.notify_all();
  }
  // The join happens outside the lock, because run() needs the mutex to see quit_; holding it here
  // would deadlock. Since the caller blocks until the worker is done, code reached through the
  // output's direct signal must not wait for this thread. A second call finds nothing to join.
  void shutdown() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
      wake_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
  }

 private:
  // Runs `call` on the owner's thread. The session may have been replaced by then, so `self` is
  // only compared with the current session and never dereferenced.
  void post(std::function<void(ZarnMediaDecoder&)> call) {
    ZarnMediaDecoder* owner = owner_;
    Session* self = this;
    QMetaObject::invokeMethod(
        owner,
        [owner, self, call = std::move(call)] {
          if (owner->session_.get() == self) call(*owner);
        },
        Qt::QueuedConnection);
  }

  // Waits up to `ms`; true when the session should end.
  bool pause(int ms) {
    std::unique_lock lock(mutex_);
    // The condition is tested before waiting too, so a request made just before is not missed. A
    // seek ends the wait with false, which sends run() round again to take it.
    wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return quit_ || seekUs_ >= 0; });
    return quit_;
  }

  void deliver(AVFrame* frame, qint64& nextUs, qint64& skipUntilUs) {
    const int rate = demuxer_.rate, channels = demuxer_.channels;
    // A frame's own timestamp wins over the running time; a frame without one follows on from the
    // samples counted so far.
    if (frame->best_effort_timestamp != AV_NOPTS_VALUE) {
      nextUs = av_rescale_q(frame->best_effort_timestamp, demuxer_.timeBase, AVRational{1, 1000000});
    }
    // The capacity is an upper bound, so the block is cut to the `got` frames really converted. A
    // frame takes 4 bytes per channel.
    const int capacity = swr_get_out_samples(demuxer_.resampler, frame->nb_samples);
    if (capacity <= 0) return;
    QByteArray bytes(capacity * channels * 4, Qt::Uninitialized);
    auto* out = reinterpret_cast<uint8_t*>(bytes.data());
    const int got = swr_convert(demuxer_.resampler, &out, capacity, const_cast<const uint8_t**>(frame->extended_data),
                                frame->nb_samples);
    if (got <= 0) return;
    qint64 startUs = nextUs;
    int first = 0;
    // With a target of 1,000,000 us at 44100 Hz, a 1024-sample frame starting at 970,000 gives
    // skip 1323 and is dropped whole. One starting at 990,000 gives 441, so 583 samples remain,
    // stamped 1,000,000. A frame already past the target gives a negative skip and passes uncut.
    // The first delivered frame ends the trimming.
    if (skipUntilUs >= 0) {
      // After a seek: drop what lies before the target, to the sample.
      const qint64 skip = (skipUntilUs - startUs) * rate / 1000000;
      if (skip >= got) {
        nextUs += static_cast<qint64>(got) * 1000000 / rate;
        return;
      }
      if (skip > 0) {
        first = static_cast<int>(skip);
        startUs = skipUntilUs;
      }
      skipUntilUs = -1;
    }
    nextUs += static_cast<qint64>(got) * 1000000 / rate;
    QByteArray block = bytes.mid(static_cast<qsizetype>(first) * channels * 4,
                                 static_cast<qsizetype>(got - first) * channels * 4);
    if (output_ != nullptr) output_->deliver(QAudioBuffer(block, demuxer_.audioFormat(), startUs));
  }

  // The order within a round matters: quit first, then a pending seek, which also revives an ended
  // session, then the waits, and only then a read.
  void run() {
    qint64 nextUs = 0, skipUntilUs = -1;
    bool ended = false;
    while (true) {
      qint64 seekUs;
      {
        // The request is taken and cleared under one lock, so a seek arriving later stays pending
        // for the next round.
        std::lock_guard lock(mutex_);
        if (quit_) return;
        seekUs = seekUs_;
        seekUs_ = -1;
      }
      if (seekUs >= 0) {
        demuxer_.seekTo(seekUs);
        nextUs = seekUs;
        skipUntilUs = seekUs;
        ended = false;
      }
      // After the end or a read error the thread stays alive, so that a seek can resume decoding
      // without opening the media again.
      if (ended) {
        if (pause(50)) return;
        continue;
      }
      // This is the pacing: while the route holds 200 ms or more, look again every 5 ms. A paused
      // route stops taking audio and so holds decoding here.
      if (output_ != nullptr && output_->queuedSourceMicroseconds() >= kLeadMicroseconds) {
        if (pause(5)) return;
        continue;
      }
      const int read = av_read_frame(demuxer_.format, demuxer_.packet);
      if (read < 0 && read != AVERROR_EOF) {
        post([text = QStringLiteral("The media could not be read")](ZarnMediaDecoder& d) { d.fail(ResourceError, text); });
        ended = true;
        continue;
      }
      const bool endOfFile = read == AVERROR_EOF;
      if (!endOfFile && demuxer_.packet->stream_index != demuxer_.stream) {
        av_packet_unref(demuxer_.packet);
        continue;
      }
      // At the end of the file a null packet drains the decoder, which brings out the frames it
      // still holds back.
      const int sent = avcodec_send_packet(demuxer_.codec, endOfFile ? nullptr : demuxer_.packet);
      if (!endOfFile) av_packet_unref(demuxer_.packet);
      if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_EOF) continue;  // a damaged packet is skipped
      while (avcodec_receive_frame(demuxer_.codec, demuxer_.frame) >= 0) {
        deliver(demuxer_.frame, nextUs, skipUntilUs);
        av_frame_unref(demuxer_.frame);
      }
      if (endOfFile) {
        ended = true;
        // Marks the end of decoding; the route may still hold audio delivered just before.
        post([](ZarnMediaDecoder& d) { d.setStatus(EndOfMedia); });
      }
    }
  }

  ZarnMediaDecoder* owner_;
  // A plain pointer used on the decoding thread, so the output must live until shutdown() has
  // joined.
  ZarnAudioBufferOutput* output_;
  Demuxer demuxer_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool quit_ = false;
  // Pending seek target in microseconds, guarded by mutex_; -1 means none, as 0 is a valid target.
  qint64 seekUs_ = -1;
};

namespace {
// FFmpeg's warnings about timestamps of skipped priming samples are noise
// on standard error; real failures come back as values.
void quietenFfmpeg() {
  // The log level is process-wide; the static initialiser sets it once, even when several threads
  // arrive together.
  static const bool quiet = [] {
    av_log_set_level(AV_LOG_ERROR);
    return true;
  }();
  Q_UNUSED(quiet);
}
}  // namespace

ZarnMediaDecoder::ZarnMediaDecoder(QObject* parent) : QObject(parent), positionTimer_(new QTimer(this)) {
  quietenFfmpeg();
  positionTimer_->setInterval(50);
  // The position is polled from the route, and a tick that finds the same millisecond value emits
  // nothing.
  connect(positionTimer_, &QTimer::timeout, this, [this] {
    const qint64 now = position();
    if (now != lastPositionMs_) {
      lastPositionMs_ = now;
      emit positionChanged(now);
    }
  });
}

ZarnMediaDecoder::~ZarnMediaDecoder() { stopSession(); }

void ZarnMediaDecoder::setAudioBufferOutput(ZarnAudioBufferOutput* output) {
  if (output == output_) return;
  // The running session holds the old output pointer, so its thread must be joined before the
  // output changes.
  stopSession();
  output_ = output;
  if (state_ != StoppedState) load();
}

// A QBuffer gives its whole contents whatever its read position, while another device gives what
// remains from its current position. The media is taken before stop(), whose signals run
// listeners' code.
void ZarnMediaDecoder::setSourceDevice(QIODevice* device, const QUrl& url) {
  QByteArray bytes;
  QString path;
  if (auto* buffer = qobject_cast<QBuffer*>(device)) {
    bytes = buffer->data();  // shared by value: the GUI may delete the buffer
  } else if (device != nullptr && device->isReadable()) {
    bytes = device->readAll();
  } else if (url.isLocalFile()) {
    path = url.toLocalFile();
  }
  stop();
  bytes_ = bytes;
  filePath_ = path;
  durationMs_ = 0;
  startPositionMs_ = 0;
  error_ = NoError;
  errorString_.clear();
  setStatus(bytes_.isEmpty() && filePath_.isEmpty() ? NoMedia : LoadingMedia);
  if (status_ == LoadingMedia) load();
}

void ZarnMediaDecoder::setSourceBytes(const QByteArray& bytes, const QUrl&) {
  stop();
  bytes_ = bytes;
  filePath_.clear();
  durationMs_ = 0;
  startPositionMs_ = 0;
  error_ = NoError;
  errorString_.clear();
  setStatus(bytes_.isEmpty() ? NoMedia : LoadingMedia);
  if (status_ == LoadingMedia) load();
}

// Opens the media synchronously on the calling thread and leaves the decoding thread unstarted.
// The session is stored only after a successful open, so callers check session_ to see whether
// loading worked.
void ZarnMediaDecoder::load() {
  stopSession();
  if (bytes_.isEmpty() && filePath_.isEmpty()) return;
  auto session = std::make_shared<Session>(this, output_.data());
  const QString problem = session->open(bytes_, filePath_);
  if (!problem.isEmpty()) {
    setStatus(InvalidMedia);
    fail(FormatError, problem);
    return;
  }
  const qint64 duration = session->demuxer().durationMs();
  const bool seekable = session->demuxer().seekable();
  session_ = std::move(session);
  if (duration != durationMs_) {
    durationMs_ = duration;
    emit durationChanged(duration);
  }
  if (seekable != seekable_) {
    seekable_ = seekable;
    emit seekableChanged(seekable);
  }
  setStatus(LoadedMedia);
}

// Calls the old session has already queued are dropped later, because session_ no longer points to
// it.
void ZarnMediaDecoder::stopSession() {
  if (session_) session_->shutdown();
  session_.reset();
}

// Resuming from a pause changes just the state and the timer, since the decoding thread kept
// running and was held back by the route. From stopped, decoding starts at startPositionMs_, so a
// position of 30000 set beforehand is honoured. After the end, a fresh session starts from 0.
void ZarnMediaDecoder::play() {
  if (status_ == NoMedia || status_ == InvalidMedia) return;
  if (!session_) load();
  if (!session_) return;
  if (state_ == StoppedState || status_ == EndOfMedia) {
    if (status_ == EndOfMedia) {
      load();
      if (!session_) return;
      startPositionMs_ = 0;
    }
    session_->start(startPositionMs_);
  }
  setStatus(BufferedMedia);
  setState(PlayingState);
  positionTimer_->start();
}

void ZarnMediaDecoder::pause() {
  if (status_ == NoMedia || status_ == InvalidMedia) return;
  // Pausing from stopped starts decoding as well, so the route is filled up to the lead before
  // play() is called.
  if (state_ == StoppedState) {
    if (!session_) load();
    if (!session_) return;
    session_->start(startPositionMs_);
  }
  setState(PausedState);
  positionTimer_->stop();
}

// When already stopped it returns at once, which keeps a start position chosen by setPosition().
// Otherwise it rewinds to 0 and, after buffered or ended media, opens the media again so that the
// status returns to LoadedMedia and the next play() has a session ready.
void ZarnMediaDecoder::stop() {
  if (state_ == StoppedState) return;
  stopSession();
  startPositionMs_ = 0;
  positionTimer_->stop();
  setState(StoppedState);
  if (status_ == BufferedMedia || status_ == EndOfMedia) {
    load();
  }
  if (lastPositionMs_ != 0) {
    lastPositionMs_ = 0;
    emit positionChanged(0);
  }
}

void ZarnMediaDecoder::setPosition(qint64 milliseconds) {
  // With a duration of 180000, a request for 200000 becomes 180000 and -5 becomes 0.
  milliseconds = std::max<qint64>(0, durationMs_ > 0 ? std::min(milliseconds, durationMs_) : milliseconds);
  startPositionMs_ = milliseconds;
  if (session_ && state_ != StoppedState) {
    // Leaving EndOfMedia keeps a following play() from starting over at 0; the waiting thread
    // takes up the seek instead.
    if (status_ == EndOfMedia) setStatus(BufferedMedia);
    session_->seek(milliseconds);
  }
  // Recorded here so that the timer does not announce the same position again.
  lastPositionMs_ = milliseconds;
  emit positionChanged(milliseconds);
}

void ZarnMediaDecoder::setPlaybackRate(double rate) {
  // Written as a negation so that NaN is refused along with zero and negative rates. The rate is
  // stored and announced; decoding does not depend on it.
  if (!(rate > 0) || rate == playbackRate_) return;
  playbackRate_ = rate;
  emit playbackRateChanged();
}

// Until the route reports something played (it answers -1 before that), the last requested
// position stands in. 1234567 us reads as 1234 ms.
qint64 ZarnMediaDecoder::position() const {
  if (state_ == StoppedState || !output_) return startPositionMs_;
  const qint64 played = output_->playedSourceMicroseconds();
  return played >= 0 ? played / 1000 : startPositionMs_;
}

void ZarnMediaDecoder::setState(PlaybackState state) {
  if (state == state_) return;
  state_ = state;
  emit playbackStateChanged(state);
}

void ZarnMediaDecoder::setStatus(MediaStatus status) {
  if (status == status_) return;
  // Stored before the signal, so a listener that asks for the status sees the new one.
  status_ = status;
  emit mediaStatusChanged(status);
}

void ZarnMediaDecoder::fail(Error error, const QString& text) {
  error_ = error;
  errorString_ = text;
  emit errorChanged();
  emit errorOccurred(error, text);
}

ZarnMediaDecoder::FirstBuffer ZarnMediaDecoder::decodeFirstBuffer(const QByteArray& bytes) {
  FirstBuffer result;
  QByteArray copy = bytes;
  QBuffer device(&copy);
  device.open(QIODevice::ReadOnly);
  // Answering true at the first buffer ends the scan there. The scan is synchronous, so the local
  // device and result outlive the callback.
  const BufferScan scan = scanBuffers(device, {}, [&result](const QAudioBuffer& buffer) {
    result.ok = true;
    result.format = buffer.format();
    result.frames = buffer.frameCount();
    result.bytes = buffer.byteCount();
    result.durationUs = buffer.duration();
    return true;
  });
  if (!result.ok) result.detail = scan.ending == BufferScan::Failed ? scan.detail : QStringLiteral("No decoded audio");
  return result;
}

bool ZarnMediaDecoder::decodingAvailable() {
  void* state = nullptr;
  while (const AVCodec* codec = av_codec_iterate(&state)) {
    // The iteration yields encoders as well as decoders, hence both tests.
    if (codec->type == AVMEDIA_TYPE_AUDIO && av_codec_is_decoder(codec)) return true;
  }
  return false;
}

ZarnMediaDecoder::BufferScan ZarnMediaDecoder::scanBuffers(QIODevice& device, const std::function<bool()>& interrupted,
                                                           const std::function<bool(const QAudioBuffer&)>& take) {
  quietenFfmpeg();
  BufferScan scan;
  const auto stopped = [&interrupted] { return interrupted && interrupted(); };
  Demuxer demuxer;
  const QString problem = demuxer.open(&device, &interrupted);
  if (!problem.isEmpty()) {
    // An interrupted open comes back as an ordinary failure, so the callback is asked again to
    // tell the two apart.
    scan.ending = stopped() ? BufferScan::Interrupted : BufferScan::Failed;
    scan.detail = problem;
    return scan;
  }
  const QAudioFormat format = demuxer.audioFormat();
  // Start times here count converted samples from 0 and ignore the stream's timestamps, unlike the
  // session's deliver().
  qint64 nextUs = 0;
  while (true) {
    const int read = av_read_frame(demuxer.format, demuxer.packet);
    // Tested before the result of the read, so that a cancelled scan is not reported as a failure
    // or as the end of the input.
    if (stopped() || read == AVERROR_EXIT) {
      scan.ending = BufferScan::Interrupted;
      return scan;
    }
    const bool endOfFile = read == AVERROR_EOF;
    if (read < 0 && !endOfFile) {
      scan.ending = BufferScan::Failed;
      scan.detail = QStringLiteral("The media could not be read");
      return scan;
    }
    if (!endOfFile && demuxer.packet->stream_index != demuxer.stream) {
      av_packet_unref(demuxer.packet);
      continue;
    }
    const int sent = avcodec_send_packet(demuxer.codec, endOfFile ? nullptr : demuxer.packet);
    if (!endOfFile) av_packet_unref(demuxer.packet);
    if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_EOF) continue;  // a damaged packet is skipped
    while (avcodec_receive_frame(demuxer.codec, demuxer.frame) >= 0) {
      // Converted as the route gets it: interleaved float.
      const int capacity = swr_get_out_samples(demuxer.resampler, demuxer.frame->nb_samples);
      // A negative capacity is an error code; it is clamped so that it never becomes a size, and
      // the conversion is then skipped.
      QByteArray bytes(static_cast<qsizetype>(std::max(capacity, 0)) * demuxer.channels * 4, Qt::Uninitialized);
      auto* out = reinterpret_cast<uint8_t*>(bytes.data());
      const int got = capacity <= 0 ? 0
                                    : swr_convert(demuxer.resampler, &out, capacity,
                                                  const_cast<const uint8_t**>(demuxer.frame->extended_data),
                                                  demuxer.frame->nb_samples);
      // Released straight after the conversion, so none of the exits below leaves the frame
      // holding data.
      av_frame_unref(demuxer.frame);
      if (got <= 0) continue;
      bytes.truncate(static_cast<qsizetype>(got) * demuxer.channels * 4);
      const QAudioBuffer buffer(bytes, format, nextUs);
      nextUs += static_cast<qint64>(got) * 1000000 / demuxer.rate;
      if (take(buffer)) {
        scan.ending = BufferScan::Taken;
        return scan;
      }
      if (stopped()) {
        scan.ending = BufferScan::Interrupted;
        return scan;
      }
    }
    // Reached after the drained frames were handed over, so `take` has seen the last audio before
    // EndOfInput is answered.
    if (endOfFile) {
      scan.ending = BufferScan::EndOfInput;
      return scan;
    }
  }
}
