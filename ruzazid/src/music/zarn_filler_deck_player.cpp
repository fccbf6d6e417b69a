/*
 * Runs two music decks from the operator state, keeping decoding, transport and loudness apart. On
 * each state change the pair first syncs both decks' fades and then their transport, and a change
 * of media source reloads the deck concerned. A deck's volume is its base volume times a fade
 * level that an animation moves between 0 and 1, and it is sent to the deck's audio route through
 * the state. The end of a track passes from the decoder to the route, and the deck is finished
 * only when the route has drained. The state is held by reference and must outlive the players.
 */
#include "music/zarn_filler_deck_player.h"

#include <QIODevice>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "audio/zarn_audio_buffer_output.h"
#include "audio/zarn_media_decoder.h"
#include "audio/zarn_qt_quick_audio_processor.h"
#include "state/zarn_qt_quick_operator_state.h"

namespace zarn::qtquick {
namespace {

const QString kPlaying = QStringLiteral("playing");
const QString kFadingIn = QStringLiteral("fadingIn");
const QString kFadingOut = QStringLiteral("fadingOut");
const QString kPaused = QStringLiteral("paused");
const QString kIdle = QStringLiteral("idle");

bool startsPlayback(const QString& status) { return status == kPlaying || status == kFadingIn; }
bool sounds(const QString& status) { return startsPlayback(status) || status == kFadingOut; }

// Negative seconds count as 0, and 2.5 becomes 2500.
int fadeMilliseconds(double seconds) { return static_cast<int>(std::lround(std::max(0.0, seconds) * 1000.0)); }

}  // namespace

double fillerDeckFader(bool deckA, double crossfader, const QString& curve, bool useCrossfader) {
  if (!useCrossfader) return 1.0;
  const double p = std::clamp((crossfader + 1.0) / 2.0, 0.0, 1.0);
  if (curve == QLatin1String("linear")) return deckA ? 1.0 - p : p;
  // With the crossfader at 0, p is 0.5 and both decks get about 0.707, so their squares add up to
  // 1 and the combined power stays even; "linear" would give 0.5 each. A curve name other than
  // "linear" also ends up here.
  const double angle = p * std::numbers::pi / 2.0;
  return deckA ? std::cos(angle) : std::sin(angle);
}

// The cast leaves route_ null when the state's pipeline is not a ZarnQtQuickAudioProcessor, which
// is why each use of it is guarded.
ZarnFillerDeckPlayer::ZarnFillerDeckPlayer(ZarnQtQuickOperatorState& state, bool deckA, bool smokeMode,
                                           QObject* parent)
    : QObject(parent),
      state_(state),
      deckA_(deckA),
      smokeMode_(smokeMode),
      route_(qobject_cast<ZarnQtQuickAudioProcessor*>(deckA ? state.fillerAudioPipelineA()
                                                            : state.fillerAudioPipelineB())),
      decoder_(new ZarnMediaDecoder(this)),
      fade_(new QVariantAnimation(this)),
      fadeOutTimer_(new QTimer(this)) {
  setObjectName(deckA ? QStringLiteral("fillerMediaPlayerA") : QStringLiteral("fillerMediaPlayerB"));
  decoder_->setAudioBufferOutput(qobject_cast<ZarnAudioBufferOutput*>(
      deckA ? state.fillerDeckAAudioBufferOutput() : state.fillerDeckBAudioBufferOutput()));
  connect(decoder_, &ZarnMediaDecoder::positionChanged, this, &ZarnFillerDeckPlayer::positionChanged);
  connect(decoder_, &ZarnMediaDecoder::durationChanged, this, &ZarnFillerDeckPlayer::durationChanged);
  connect(decoder_, &ZarnMediaDecoder::seekableChanged, this, &ZarnFillerDeckPlayer::seekableChanged);
  connect(decoder_, &ZarnMediaDecoder::mediaStatusChanged, this, [this](ZarnMediaDecoder::MediaStatus status) {
    if (status != ZarnMediaDecoder::EndOfMedia) return;
    // The decoder is done, but the route may still hold sound. The mark is set before the route is
    // told, so it already stands when drained arrives.
    setReachedEnd(true);
    if (route_) route_->finishStream();
  });
  connect(decoder_, &ZarnMediaDecoder::errorOccurred, this,
          [this](ZarnMediaDecoder::Error error, const QString& text) {
            if (error != ZarnMediaDecoder::NoError) state_.reportFillerError(deckA_, text);
          });
  if (route_) {
    // Only a track heard to its end counts: a reset or a reload in between
    // cleared the mark.
    connect(route_, &ZarnQtQuickAudioProcessor::drained, this, [this] {
      if (reachedEnd_) state_.finishFillerDeck(deckA_);
    });
  }

  fade_->setEasingCurve(QEasingCurve::Linear);
  connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    setFadeLevel(value.toDouble());
    // Animation steps send a volume only when it has changed.
    pushVolume(false);
  });
  fadeOutTimer_->setSingleShot(true);
  // The state is told by this timer and not by the animation, which moves nothing but the level.
  connect(fadeOutTimer_, &QTimer::timeout, this, [this] { state_.completeFillerFadeOut(deckA_); });

  // Forced, as no earlier status exists to compare with. Loading then ends in syncWithState, so a
  // deck that is already meant to play starts here.
  syncFadeState(true);
  loadCurrentSource();
}

ZarnFillerDeckPlayer::~ZarnFillerDeckPlayer() {
  // Fade and decoder are stopped before the output is detached, so no volume step or decoding goes
  // on while the members are torn down.
  fade_->stop();
  decoder_->stop();
  decoder_->setAudioBufferOutput(nullptr);
}

QString ZarnFillerDeckPlayer::status() const {
  return deckA_ ? state_.fillerDeckAStatus() : state_.fillerDeckBStatus();
}
QString ZarnFillerDeckPlayer::path() const { return deckA_ ? state_.fillerDeckAPath() : state_.fillerDeckBPath(); }
QIODevice* ZarnFillerDeckPlayer::mediaDevice() const {
  return deckA_ ? state_.fillerDeckAMediaDevice() : state_.fillerDeckBMediaDevice();
}
// The URL names only what the device holds.
QUrl ZarnFillerDeckPlayer::mediaUrl() const {
  return mediaDevice() != nullptr ? QUrl::fromLocalFile(path()) : QUrl();
}

qint64 ZarnFillerDeckPlayer::position() const { return decoder_->position(); }
qint64 ZarnFillerDeckPlayer::duration() const { return decoder_->duration(); }
bool ZarnFillerDeckPlayer::seekable() const { return decoder_->isSeekable(); }
bool ZarnFillerDeckPlayer::audible() const { return sounds(status()); }

void ZarnFillerDeckPlayer::setVolumeEditing(bool editing) {
  if (editing == volumeEditing_) return;
  volumeEditing_ = editing;
  emit volumeEditingChanged();
}

void ZarnFillerDeckPlayer::setReachedEnd(bool reached) {
  if (reached == reachedEnd_) return;
  reachedEnd_ = reached;
  emit reachedEndChanged();
}

double ZarnFillerDeckPlayer::baseVolume() const {
  const double gain = deckA_ ? state_.fillerDeckAGain() : state_.fillerDeckBGain();
  const bool follows = deckA_ ? state_.fillerDeckAUseCrossfader() : state_.fillerDeckBUseCrossfader();
  // All factors multiply: output gain 1, filler volume 0.8, deck gain 0.5 and a centred crossfader
  // at 0.707 give about 0.283.
  return state_.appOutputGain() * state_.fillerVolume() * gain *
         fillerDeckFader(deckA_, state_.fillerCrossfader(), state_.fillerCrossfaderCurve(), follows);
}

void ZarnFillerDeckPlayer::setFadeLevel(double level) { fadeLevel_ = std::clamp(level, 0.0, 1.0); }

void ZarnFillerDeckPlayer::pushVolume(bool always) {
  const double volume = baseVolume() * fadeLevel_;
  // outputVolume_ starts at -1, which no volume of 0 or more equals, so the first push counts as a
  // change.
  const bool changed = volume != outputVolume_;
  outputVolume_ = volume;
  if (changed || always) state_.setFillerAudioRouteVolume(deckA_, volume);
  if (changed) emit outputVolumeChanged();
}

void ZarnFillerDeckPlayer::animateFade(double to, int milliseconds) {
  fade_->stop();
  if (milliseconds <= 0) {
    setFadeLevel(to);
    return;
  }
  // Starts from the present level, so a fade-out that interrupts a fade-in at 0.4 goes down from
  // 0.4 without a jump.
  fade_->setStartValue(fadeLevel_);
  fade_->setEndValue(to);
  fade_->setDuration(milliseconds);
  fade_->start();
}

// Runs on every state notification, so it must tell a new fade from one under way: a gain change
// in the middle of a fade has the same status and path and leaves the animation alone, while the
// push at the end applies the new base volume.
void ZarnFillerDeckPlayer::syncFadeState(bool force) {
  const QString now = status();
  const QString track = path();
  const bool deckChanged = force || now != lastFadeStatus_ || track != lastFadePath_;
  if (now == kFadingIn && deckChanged) {
    fade_->stop();
    setFadeLevel(0.0);
    // The zero level is sent before the animation starts, so the deck does not begin at the level
    // left from before.
    pushVolume(false);
    animateFade(1.0, volumeEditing_ ? 0 : fadeMilliseconds(state_.fillerFadeInSeconds()));
  } else if (now == kFadingOut && deckChanged) {
    // A fade-out lasts at least one second: a setting of 0.2 gives 1000 ms. The timer below uses
    // the same minimum.
    animateFade(0.0, volumeEditing_ ? 0 : fadeMilliseconds(std::max(1.0, state_.fillerFadeOutSeconds())));
  } else if (now == kPlaying) {
    // Reaching "playing" ends a running fade at full level, even if the animation had not quite
    // arrived.
    fade_->stop();
    setFadeLevel(1.0);
  } else if (!sounds(now)) {
    fade_->stop();
    setFadeLevel(0.0);
  }
  // The fade-out timer runs from the first sync that sees "fadingOut" and
  // lasts as long as the fade-out itself.
  if (now != kFadingOut) {
    fadeOutTimer_->stop();
  } else if (lastFadeStatus_ != kFadingOut || force) {
    fadeOutTimer_->start(std::max(1, fadeMilliseconds(std::max(1.0, state_.fillerFadeOutSeconds()))));
  }
  lastFadeStatus_ = now;
  lastFadePath_ = track;
  pushVolume(true);
}

void ZarnFillerDeckPlayer::loadCurrentSource() {
  // The route is emptied and the end mark cleared before the new source is noted, so the old
  // track's end cannot finish the deck for the new one.
  if (route_) route_->reset();
  setReachedEnd(false);
  // The old track goes at once, whatever comes next.
  if (decoder_->mediaStatus() != ZarnMediaDecoder::NoMedia) decoder_->setSourceDevice(nullptr, QUrl());
  pendingDevice_.clear();
  pendingUrl_.clear();
  sourcePending_ = false;
  if (!smokeMode_ && !path().isEmpty()) {
    // Only noted here and opened on the first play or seek. The device is held in a QPointer,
    // which turns null if the device is destroyed in the meantime.
    pendingDevice_ = mediaDevice();
    pendingUrl_ = mediaUrl();
    sourcePending_ = pendingDevice_ != nullptr || !pendingUrl_.isEmpty();
  }
  syncWithState();
}

void ZarnFillerDeckPlayer::openPendingSource() {
  if (!sourcePending_) return;
  // Cleared so that the source is set once per load; resuming from a pause goes on with the source
  // already open.
  sourcePending_ = false;
  decoder_->setSourceDevice(pendingDevice_.data(), pendingUrl_);
}

void ZarnFillerDeckPlayer::syncWithState() {
  const QString now = status();
  // A fresh request to play clears the end mark.
  if (startsPlayback(now) && !startsPlayback(lastRequestedState_)) setReachedEnd(false);
  lastRequestedState_ = now;
  // The route is told "playing" during both fades, since a fade is only a matter of volume here.
  if (route_) route_->setTransportState(now == kFadingIn || now == kFadingOut ? kPlaying : now);
  if (path().isEmpty() || now == kIdle) {
    if (decoder_->playbackState() != ZarnMediaDecoder::StoppedState) decoder_->stop();
    if (decoder_->position() != 0) decoder_->setPosition(0);
    return;
  }
  // Without the reachedEnd_ test, a notification that arrives while the route drains could start
  // the finished track again. "fadingOut" matches neither branch, so the decoder keeps running
  // under the fade.
  if (startsPlayback(now) && !reachedEnd_ && decoder_->playbackState() != ZarnMediaDecoder::PlayingState) {
    openPendingSource();
    decoder_->play();
  } else if (now == kPaused && decoder_->playbackState() == ZarnMediaDecoder::PlayingState) {
    decoder_->pause();
  }
}

void ZarnFillerDeckPlayer::seek(qint64 milliseconds) {
  if (route_) route_->reset();
  setReachedEnd(false);
  // A deck that has not played yet must get its source first, or there would be nothing to
  // position in.
  openPendingSource();
  decoder_->setPosition(milliseconds);
  // The route's clock still tells the old place until its reset lands.
  const qint64 duration = decoder_->duration();
  // With a duration of 200000, a request for 250000 is reported as 200000; while the duration is
  // still 0 only the lower limit applies.
  const qint64 target = std::max<qint64>(0, duration > 0 ? std::min(milliseconds, duration) : milliseconds);
  state_.updateFillerDeckProgress(deckA_, static_cast<double>(target), static_cast<double>(duration));
}

ZarnFillerDeckPlayers::ZarnFillerDeckPlayers(ZarnQtQuickOperatorState& state, bool smokeMode, QObject* parent)
    : QObject(parent),
      state_(state),
      deckA_(new ZarnFillerDeckPlayer(state, true, smokeMode, this)),
      deckB_(new ZarnFillerDeckPlayer(state, false, smokeMode, this)),
      progress_(new QTimer(this)) {
  // Automatic crossfades start from these reports: a coarse timer could
  // let one run 5 ms late.
  progress_->setTimerType(Qt::PreciseTimer);
  progress_->setInterval(100);
  connect(progress_, &QTimer::timeout, this, &ZarnFillerDeckPlayers::reportProgress);
  connect(&state, &ZarnQtQuickOperatorState::changed, this, &ZarnFillerDeckPlayers::sync);
  connect(&state, &ZarnQtQuickOperatorState::playbackControlsChanged, this, &ZarnFillerDeckPlayers::sync);
  connect(&state, &ZarnQtQuickOperatorState::fillerMediaSourceChanged, this,
          [this](bool deckA) { deck(deckA)->loadCurrentSource(); });
  // Takes up the state as it stands now, including the progress timer, without waiting for a first
  // notification.
  sync();
}

bool ZarnFillerDeckPlayers::progressRunning() const { return progress_->isActive(); }

void ZarnFillerDeckPlayers::sync() {
  // Fades come before transport, so the volume is in place when a decoder starts to play.
  deckA_->syncFadeState(false);
  deckB_->syncFadeState(false);
  deckA_->syncWithState();
  deckB_->syncWithState();
  const bool run = deckA_->audible() || deckB_->audible();
  // start() on a running timer would begin its 100 ms anew, and frequent notifications could then
  // hold back the reports.
  if (run && !progress_->isActive()) {
    progress_->start();
  } else if (!run) {
    progress_->stop();
  }
}

// Reports both decks, even when only one sounds.
void ZarnFillerDeckPlayers::reportProgress() {
  state_.updateFillerDeckProgress(true, static_cast<double>(deckA_->position()),
                                  static_cast<double>(deckA_->duration()));
  state_.updateFillerDeckProgress(false, static_cast<double>(deckB_->position()),
                                  static_cast<double>(deckB_->duration()));
}

}  // namespace zarn::qtquick
