// The karaoke and music players' audio decoder: FFmpeg over an in-memory
// copy of the media (or a file for media played from disk), decoding to
// float PCM and handing QAudioBuffers to a processed audio route through its
// buffer output. It follows the transport (play, pause, stop, seek) and
// never changes it; what it reports back is position, duration, media
// status, the end of the media and errors.
//
// Decoding runs on a thread of its own, kept about 200 ms ahead of the
// route: it waits while the route holds that much undelivered source, so a
// paused route stops it without a command. The position is the source time
// of the audio leaving the output device, as the route measures it.
//
// All members are used on the GUI thread; signals arrive there.
#pragma once

#include <QAudioBuffer>
#include <QAudioFormat>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

#include "audio/zarn_audio_buffer_output.h"

class QIODevice;
class QTimer;

class ZarnMediaDecoder : public QObject {
  Q_OBJECT
  Q_PROPERTY(qint64 position READ position NOTIFY positionChanged)
  Q_PROPERTY(qint64 duration READ duration NOTIFY durationChanged)
  Q_PROPERTY(double playbackRate READ playbackRate WRITE setPlaybackRate NOTIFY playbackRateChanged)
  Q_PROPERTY(PlaybackState playbackState READ playbackState NOTIFY playbackStateChanged)
  Q_PROPERTY(MediaStatus mediaStatus READ mediaStatus NOTIFY mediaStatusChanged)
  Q_PROPERTY(bool seekable READ isSeekable NOTIFY seekableChanged)
  Q_PROPERTY(QString errorString READ errorString NOTIFY errorChanged)

 public:
  enum PlaybackState { StoppedState, PlayingState, PausedState };
  Q_ENUM(PlaybackState)
  enum MediaStatus { NoMedia, LoadingMedia, LoadedMedia, BufferedMedia, EndOfMedia, InvalidMedia };
  Q_ENUM(MediaStatus)
  enum Error { NoError, ResourceError, FormatError };
  Q_ENUM(Error)

  explicit ZarnMediaDecoder(QObject* parent = nullptr);
  ~ZarnMediaDecoder() override;

  void setAudioBufferOutput(ZarnAudioBufferOutput* output);
  // The media: the bytes of `device` when it is a buffer or readable (copied
  // by value at this call, so the device may go away), else the file of a
  // local `url`; neither clears the source.
  void setSourceDevice(QIODevice* device, const QUrl& url = QUrl());
  void setSourceBytes(const QByteArray& bytes, const QUrl& name = QUrl());

  Q_INVOKABLE void play();
  Q_INVOKABLE void pause();
  Q_INVOKABLE void stop();
  Q_INVOKABLE void setPosition(qint64 milliseconds);
  void setPlaybackRate(double rate);

  qint64 position() const;
  qint64 duration() const { return durationMs_; }
  double playbackRate() const { return playbackRate_; }
  PlaybackState playbackState() const { return state_; }
  MediaStatus mediaStatus() const { return status_; }
  bool isSeekable() const { return seekable_; }
  Error error() const { return error_; }
  QString errorString() const { return errorString_; }

  // Decodes `bytes` only until its first audio buffer; answers that
  // buffer's format and frame count, or the reason there is none.
  struct FirstBuffer {
    bool ok = false;
    QAudioFormat format;
    qint64 frames = 0;
    qint64 bytes = 0;
    qint64 durationUs = 0;
    QString detail;
  };
  static FirstBuffer decodeFirstBuffer(const QByteArray& bytes);

  // Decodes `device` in place (never copied), handing each buffer to `take`
  // as a route gets it (interleaved float at the stream's rate) until
  // `take` answers true. `interrupted` (may be empty) is asked by FFmpeg
  // during the open and before every read, so a stuck or cancelled decode
  // ends without an event loop.
  struct BufferScan {
    enum Ending { Taken, EndOfInput, Failed, Interrupted };
    Ending ending = Failed;
    QString detail;  // why, when Failed
  };
  static BufferScan scanBuffers(QIODevice& device, const std::function<bool()>& interrupted,
                                const std::function<bool(const QAudioBuffer&)>& take);
  // Whether this FFmpeg build has any audio decoder at all.
  static bool decodingAvailable();

 signals:
  void positionChanged(qint64 position);
  void durationChanged(qint64 duration);
  void playbackRateChanged();
  void playbackStateChanged(ZarnMediaDecoder::PlaybackState state);
  void mediaStatusChanged(ZarnMediaDecoder::MediaStatus status);
  void seekableChanged(bool seekable);
  void errorChanged();
  void errorOccurred(ZarnMediaDecoder::Error error, const QString& errorString);

 private:
  class Session;
  void load();
  void setState(PlaybackState state);
  void setStatus(MediaStatus status);
  void fail(Error error, const QString& text);
  void stopSession();

  QPointer<ZarnAudioBufferOutput> output_;
  QByteArray bytes_;
  QString filePath_;
  std::shared_ptr<Session> session_;
  QTimer* positionTimer_;
  qint64 durationMs_ = 0;
  qint64 startPositionMs_ = 0;
  qint64 lastPositionMs_ = 0;
  double playbackRate_ = 1.0;
  PlaybackState state_ = StoppedState;
  MediaStatus status_ = NoMedia;
  bool seekable_ = false;
  Error error_ = NoError;
  QString errorString_;
};
