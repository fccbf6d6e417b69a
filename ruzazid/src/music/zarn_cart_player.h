// The main window's cart player as a non-visual object: it follows the
// soundboard's loaded cart (a URL and the in-memory device), decodes it
// with the media decoder and plays it unprocessed on an output port of its
// own thread, at the soundboard volume. It reports the end of a cart and
// player errors; it never reads a cart from disk.
//
// Lives on the GUI thread; its signals arrive there.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

#include "audio/audio_output_port.h"

class QIODevice;
class QThread;
class ZarnAudioBufferOutput;
class ZarnMediaDecoder;

namespace zarn::qtquick {

class CartOutputWorker;

// The cart player's output volume: the soundboard volume, scaled by the
// goal monitor's percent while the goal horn plays during a performance.
double cartPlayerVolume(double soundboardVolume, bool goalHornActive, const QString& playbackStatus,
                        int performanceVolumePercent);

class ZarnCartPlayer : public QObject {
  Q_OBJECT

 public:
  // Plays through `backend`, or the process's default backend when null.
  explicit ZarnCartPlayer(std::shared_ptr<audio::AudioOutputBackend> backend = {}, QObject* parent = nullptr);
  ~ZarnCartPlayer() override;

  // What the soundboard holds now: an empty URL stops and clears; the URL
  // already playing changes nothing; a new URL with a device plays it.
  void follow(const QUrl& url, QIODevice* device);
  void setVolume(double volume);
  double volume() const { return volume_; }
  QUrl source() const { return source_; }

 signals:
  // The cart `url` played to its end.
  void finished(QUrl url);
  // The decoder or the output failed while `url` was the source.
  void failed(QUrl url, QString message);
  // The first samples of `url` reached the output port.
  void started(QUrl url);

 private:
  void clear();

  std::shared_ptr<audio::AudioOutputBackend> backend_;
  QThread* thread_;
  CartOutputWorker* worker_;
  ZarnAudioBufferOutput* bufferOutput_;
  ZarnMediaDecoder* decoder_;
  QUrl source_;
  quint64 generation_ = 0;
  double volume_ = 1.0;
};

}  // namespace zarn::qtquick
