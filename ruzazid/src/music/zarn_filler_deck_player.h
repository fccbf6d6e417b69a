// The two background-music deck players as non-visual objects: each
// follows its deck on the operator state (media, status, volume inputs),
// decodes the deck's in-memory copy with the media decoder into the deck's
// processed audio route, runs the deck's fade level and fade-out timer, and
// reports back: progress every 100 ms while a deck sounds, the end of a
// track once the route has drained, fade-outs that reached silence, and
// player errors. The route plays at the volume computed here; the decoder
// has no output of its own.
//
// The pair owns both players and the shared progress timer. Everything
// lives on the GUI thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QIODevice;
class QTimer;
class QVariantAnimation;
class ZarnMediaDecoder;
class ZarnQtQuickAudioProcessor;

namespace zarn::qtquick {

class ZarnQtQuickOperatorState;

// The crossfader's share of a deck's volume: p = (crossfader + 1) / 2 in
// 0..1; deck A gets 1 - p ("linear") or cos(p·π/2), deck B p or sin(p·π/2);
// a deck that does not follow the crossfader gets 1.
double fillerDeckFader(bool deckA, double crossfader, const QString& curve, bool useCrossfader);

class ZarnFillerDeckPlayer : public QObject {
  Q_OBJECT
  Q_PROPERTY(qint64 position READ position NOTIFY positionChanged)
  Q_PROPERTY(qint64 duration READ duration NOTIFY durationChanged)
  Q_PROPERTY(bool seekable READ seekable NOTIFY seekableChanged)
  Q_PROPERTY(bool reachedEnd READ reachedEnd NOTIFY reachedEndChanged)
  Q_PROPERTY(bool volumeEditing READ volumeEditing WRITE setVolumeEditing NOTIFY volumeEditingChanged)
  Q_PROPERTY(double fadeLevel READ fadeLevel NOTIFY outputVolumeChanged)
  Q_PROPERTY(double outputVolume READ outputVolume NOTIFY outputVolumeChanged)

 public:
  // `smokeMode`: the interface self-test, which never loads media.
  ZarnFillerDeckPlayer(ZarnQtQuickOperatorState& state, bool deckA, bool smokeMode, QObject* parent = nullptr);
  ~ZarnFillerDeckPlayer() override;

  bool deckA() const { return deckA_; }
  qint64 position() const;
  qint64 duration() const;
  bool seekable() const;
  bool reachedEnd() const { return reachedEnd_; }
  bool volumeEditing() const { return volumeEditing_; }
  void setVolumeEditing(bool editing);
  double fadeLevel() const { return fadeLevel_; }
  double outputVolume() const { return outputVolume_; }
  // The deck status sounds: "playing", "fadingIn" or "fadingOut".
  bool audible() const;

  // Resets the route, clears the end mark, moves the player and reports
  // the new progress.
  Q_INVOKABLE void seek(qint64 milliseconds);

  // What the pair runs on the operator state's notifications.
  void loadCurrentSource();
  void syncWithState();
  void syncFadeState(bool force);
  // The decoder, for tests and benchmarks.
  ZarnMediaDecoder* decoder() const { return decoder_; }

 signals:
  void positionChanged();
  void durationChanged();
  void seekableChanged();
  void reachedEndChanged();
  void volumeEditingChanged();
  void outputVolumeChanged();

 private:
  QString status() const;
  QString path() const;
  QIODevice* mediaDevice() const;
  QUrl mediaUrl() const;
  double baseVolume() const;
  void setFadeLevel(double level);
  void animateFade(double to, int milliseconds);
  void pushVolume(bool always);
  void setReachedEnd(bool reached);
  // The bytes go to the decoder only when the deck first plays or seeks,
  // so a deck that merely holds a track opens no decoder.
  void openPendingSource();

  ZarnQtQuickOperatorState& state_;
  const bool deckA_;
  const bool smokeMode_;
  QPointer<ZarnQtQuickAudioProcessor> route_;
  ZarnMediaDecoder* decoder_;
  QVariantAnimation* fade_;
  QTimer* fadeOutTimer_;
  QPointer<QIODevice> pendingDevice_;
  QUrl pendingUrl_;
  bool sourcePending_ = false;
  bool reachedEnd_ = false;
  bool volumeEditing_ = false;
  QString lastRequestedState_ = QStringLiteral("idle");
  QString lastFadeStatus_;
  QString lastFadePath_;
  double fadeLevel_ = 0.0;
  double outputVolume_ = -1.0;
};

class ZarnFillerDeckPlayers : public QObject {
  Q_OBJECT

 public:
  ZarnFillerDeckPlayers(ZarnQtQuickOperatorState& state, bool smokeMode, QObject* parent = nullptr);

  ZarnFillerDeckPlayer* deck(bool deckA) const { return deckA ? deckA_ : deckB_; }
  bool progressRunning() const;

 private:
  void sync();
  void reportProgress();

  ZarnQtQuickOperatorState& state_;
  ZarnFillerDeckPlayer* deckA_;
  ZarnFillerDeckPlayer* deckB_;
  QTimer* progress_;
};

}  // namespace zarn::qtquick
