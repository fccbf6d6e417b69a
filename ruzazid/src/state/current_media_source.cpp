// The karaoke player's source: the loaded performance's media read whole
// into memory and offered as a read-only buffer (a video without CD+G
// graphics plays from its file) and the background-music decks' buffers.
// Every completion checks that its request is still the current one before
// it touches anything.
#include <QBuffer>
#include <QFileInfo>

#include "playback/bounded_media_read.h"
#include "playback/media_source_rules.h"
#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/rotation.h"

namespace zarn::qtquick {
namespace {

// The completions look up the read results under these keys. The bytes key also names the size
// field in the trace events, so renaming it changes the trace as well.
const QString kOk = QStringLiteral("ok");
const QString kBytes = QStringLiteral("bytes");
const QString kReason = QStringLiteral("reason");
const QString kError = QStringLiteral("error");

// Counted in QString characters. It bounds a failure text before it reaches the status line and
// the stored error.
constexpr int kMediaPreparationErrorLength = 2048;

// Cancelling takes two steps. Setting the shared bool reaches the copies held by a running read
// and its completion, and dropping the member's pointer means no later completion can match it. A
// null flag is left alone.
void raise(MediaCancelFlag& flag) {
  if (flag) flag->exchange(true);
  flag.reset();
}

// The reason wins over the error, and presence decides rather than content: an empty reason is
// returned as it is, and failMediaPreparation then puts its own default text in place.
QString failureText(const QVariantMap& result, const QString& fallback) {
  if (result.contains(kReason)) return result.value(kReason).toString();
  if (result.contains(kError)) return result.value(kError).toString();
  return fallback;
}

}  // namespace

// ---- Read accessors ----

QIODevice* ZarnQtQuickOperatorState::currentMediaDevice() const {
  // A video without graphics has no buffer to offer, and currentMediaUrl gives its file instead.
  // The loaded graphics path is part of the test, so it has to be set before either accessor is
  // asked.
  if (loadedCdgPath_.isEmpty() && isVideoMediaPath(currentPath_)) return nullptr;
  // An open buffer alone is not enough: while the current path has moved on and its media is not
  // installed yet, the buffer can still hold the previous song.
  if (currentMediaBuffer_ != nullptr && currentMediaBuffer_->isOpen() &&
      sameAbsoluteFilePath(preloadedMediaPath_, currentPath_))
    return currentMediaBuffer_;
  return nullptr;
}

QUrl ZarnQtQuickOperatorState::currentMediaUrl() const {
  if (currentPath_.isEmpty()) return {};
  if (loadedCdgPath_.isEmpty() && isVideoMediaPath(currentPath_)) return QUrl::fromLocalFile(currentPath_);
  // The file's URL goes out only together with a ready buffer. While a read is running or after it
  // failed the answer is empty, so a caller cannot start from the file by mistake.
  if (currentMediaDevice() != nullptr) return QUrl::fromLocalFile(currentPath_);
  return {};
}

QIODevice* ZarnQtQuickOperatorState::fillerDeckAMediaDevice() const {
  const FillerMediaSource& deck = fillerMediaSources_[0];
  // The stored path was made absolute when the bytes were installed, so the deck's path is made
  // absolute before the two are compared. A deck that was just given another track offers nothing
  // until that track's bytes arrive.
  if (deck.buffer == nullptr || !deck.buffer->isOpen() || fillerDeckAPath_.isEmpty() ||
      deck.preloadedPath != QFileInfo(fillerDeckAPath_).absoluteFilePath())
    return nullptr;
  return deck.buffer;
}

QIODevice* ZarnQtQuickOperatorState::fillerDeckBMediaDevice() const {
  const FillerMediaSource& deck = fillerMediaSources_[1];
  if (deck.buffer == nullptr || !deck.buffer->isOpen() || fillerDeckBPath_.isEmpty() ||
      deck.preloadedPath != QFileInfo(fillerDeckBPath_).absoluteFilePath())
    return nullptr;
  return deck.buffer;
}

// ---- The loaded performance's media ----

void ZarnQtQuickOperatorState::activateCurrentMediaBufferForPath(const QString& path) {
  // The earlier request is cancelled before anything else, for the archive, text and empty-path
  // branches too. Otherwise a slow read of the last song could complete after this one was chosen
  // and install its bytes.
  raise(mediaPreparationCancel_);
  pendingMediaPath_.clear();
  holdZipPreparation(nullptr, QString());
  clearMediaPreparationError();
  clearUltraStarWindow();

  // Archives and text files go to their own preparation and leave here early, so the current
  // source is not cleared on this path.
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == QLatin1String("zip")) {
    prepareArchivePlayback(path);
    return;
  }
  if (suffix == QLatin1String("txt")) {
    prepareUltraStarPlayback(path);
    return;
  }
  if (path.trimmed().isEmpty()) {
    clearCurrentMediaSource();
    return;
  }
  const QString absolute = QFileInfo(path).absoluteFilePath();
  if (absolute.isEmpty() || (loadedCdgPath_.isEmpty() && isVideoMediaPath(absolute))) {
    clearCurrentMediaSource();
    return;
  }
  // The same file is loaded again. A new buffer over the bytes already held starts at position 0
  // and announces a source change, which restarts the song without reading the disk.
  if (absolute == preloadedMediaPath_ && currentMediaBuffer_ != nullptr && currentMediaBuffer_->isOpen()) {
    setPreparedMediaSource(absolute, preloadedMediaBytes_);
    writeSessionTraceEvent(QStringLiteral("media.preload.activate"),
                           {{QStringLiteral("path"), traceFileName(absolute)},
                            {kBytes, preloadedMediaBytes_.size()},
                            {QStringLiteral("source"), QStringLiteral("active-rewind")}});
    return;
  }
  // Bytes that were read ahead for the queue are used directly. QByteArray shares its data, so
  // taking them out of the cache does not copy the media.
  if (queuedPreloadCache_.contains(absolute)) {
    const QByteArray bytes = queuedPreloadCache_.value(absolute);
    setPreparedMediaSource(absolute, bytes);
    writeSessionTraceEvent(QStringLiteral("media.preload.activate"),
                           {{QStringLiteral("path"), traceFileName(absolute)},
                            {kBytes, bytes.size()},
                            {QStringLiteral("source"), QStringLiteral("preload")},
                            {QStringLiteral("cached"), queuedPreloadCache_.count()}});
    return;
  }

  // The old source goes before the read starts, so the previous song is not offered under the new
  // path while the bytes are on their way.
  clearCurrentMediaSource();
  writeSessionTraceEvent(QStringLiteral("media.preload.miss"), {{QStringLiteral("path"), traceFileName(absolute)}});
  // The flag is captured twice: the read gets it so that it can be told to stop, and the
  // completion compares it to learn whether its request is still the one wanted.
  const MediaCancelFlag flag = beginMediaPreparation(absolute);
  runMediaCheck([absolute, flag] { return readPlaybackAudioFile(absolute, kPlaybackMediaByteLimit, flag); },
                [this, absolute, flag](const QVariantMap& result) {
                  // Flag and path are both checked. If song A is chosen, then B, then A again, the
                  // first read of A has the right path but an older flag and is dropped. The
                  // current path is compared too, because it can change without a new preparation.
                  if (!mediaPreparationCurrent(flag, absolute) || !sameAbsoluteFilePath(absolute, currentPath_))
                    return;
                  // The request is closed before the result is applied, so nothing done below
                  // still sees a pending read.
                  endMediaPreparation();
                  // A flag raised through one of its other copies ends the request quietly,
                  // without an error on the status line.
                  if (flag->load()) return;
                  if (result.value(kOk).toBool()) {
                    const QByteArray bytes = result.value(kBytes).toByteArray();
                    setPreparedMediaSource(absolute, bytes);
                    writeSessionTraceEvent(QStringLiteral("media.preload.activate"),
                                           {{QStringLiteral("path"), traceFileName(absolute)},
                                            {kBytes, bytes.size()},
                                            {QStringLiteral("source"), QStringLiteral("active-load")}});
                    return;
                  }
                  failMediaPreparation(failureText(result, QStringLiteral("Unable to read audio")));
                },
                ZarnMediaWorkQueue::Playback, flag);
}

// Starting a request cancels the one before it, so at most one is current. Each request gets a
// newly allocated flag, and that pointer serves as its identity.
MediaCancelFlag ZarnQtQuickOperatorState::beginMediaPreparation(const QString& pendingPath) {
  raise(mediaPreparationCancel_);
  mediaPreparationCancel_ = std::make_shared<std::atomic_bool>(false);
  pendingMediaPath_ = pendingPath;
  return mediaPreparationCancel_;
}

// The null test matters: after a request ended or was cancelled the member is null, and a null
// flag would otherwise compare equal to it.
bool ZarnQtQuickOperatorState::mediaPreparationCurrent(const MediaCancelFlag& flag, const QString& path) const {
  return flag != nullptr && flag == mediaPreparationCancel_ && pendingMediaPath_ == path;
}

// Unlike raise, this leaves the bool unset: the work has already delivered, so there is nothing to
// stop.
void ZarnQtQuickOperatorState::endMediaPreparation() {
  mediaPreparationCancel_.reset();
  pendingMediaPath_.clear();
}

// Path, bytes and an opened buffer are all in place before the signal, because a listener that
// asks currentMediaDevice from its slot has each of them checked. A new QBuffer is made instead of
// refilling the old one, which a player may still be reading.
void ZarnQtQuickOperatorState::setPreparedMediaSource(const QString& path, const QByteArray& bytes) {
  QBuffer* previous = currentMediaBuffer_;
  auto* buffer = new QBuffer(this);
  buffer->setData(bytes);
  buffer->open(QIODevice::ReadOnly);
  preloadedMediaPath_ = path;
  preloadedMediaBytes_ = bytes;
  currentMediaBuffer_ = buffer;
  emit currentMediaSourceChanged();
  // The player may still hold the old one until it takes the new source.
  if (previous != nullptr) previous->deleteLater();
}

// The member is null before the signal goes out, so listeners are not handed the buffer that is
// about to be deleted. The signal is sent even when there was no source.
void ZarnQtQuickOperatorState::clearCurrentMediaSource() {
  QBuffer* previous = currentMediaBuffer_;
  preloadedMediaPath_.clear();
  preloadedMediaBytes_.clear();
  currentMediaBuffer_ = nullptr;
  emit currentMediaSourceChanged();
  if (previous != nullptr) previous->deleteLater();
}

// Ends the preparation and everything that depended on it: lyrics, graphics, a held start, the
// staged archive and the autoplay run. The state is reset first and the lyric, graphics and error
// signals follow, so listeners see the finished failure.
void ZarnQtQuickOperatorState::failMediaPreparation(const QString& error) {
  raise(mediaPreparationCancel_);
  pendingMediaPath_.clear();
  abandonLyricPreparation();
  lastRequestedCdgFrame_ = -1;
  abandonCdgPreparation();
  if (cdgImageProvider_ != nullptr) cdgImageProvider_->clearFrame();

  // Nothing waits for media that will not come: neither a start held for
  // the opening-silence check nor an autoplay run.
  gapKillerStartPending_ = false;
  gapKillerPendingPath_.clear();
  preloadedMediaPath_.clear();
  preloadedMediaBytes_.clear();
  emit currentMediaSourceChanged();
  // The buffer is closed but stays in the member. The accessors and the rewind branch test isOpen
  // and so ignore it, and the next install or clear deletes it.
  if (currentMediaBuffer_ != nullptr) currentMediaBuffer_->close();
  holdZipPreparation(nullptr, QString());
  clearUltraStarWindow();

  mediaPreparationError_ =
      error.isEmpty() ? QStringLiteral("Unable to prepare audio") : error.left(kMediaPreparationErrorLength);
  status_ = mediaPreparationError_;
  // Remembers which path failed; the next activation clears it along with the error text.
  failedMediaPath_ = currentPath_;
  autoplayContinuation_ = false;
  zarn_core_stop(core());

  emit lyricTimelineChanged();
  emit cdgFrameChanged();
  emit mediaPreparationErrorChanged();
  refreshPublishedState();
}

void ZarnQtQuickOperatorState::holdZipPreparation(std::shared_ptr<ZarnZipPreparation> preparation,
                                                  const QString& stagedCdgPath) {
  zipPreparation_ = std::move(preparation);
  // The staged path is kept only together with a preparation, so passing null drops both. The test
  // reads the member because the parameter has been moved from.
  zipStagedCdgPath_ = zipPreparation_ ? stagedCdgPath : QString();
}

void ZarnQtQuickOperatorState::clearMediaPreparationError() {
  // The failed path is forgotten even if no text is set, while the signal is sent only when a text
  // really goes away.
  failedMediaPath_.clear();
  if (mediaPreparationError_.isEmpty()) return;
  mediaPreparationError_.clear();
  emit mediaPreparationErrorChanged();
}

void ZarnQtQuickOperatorState::clearUltraStarWindow() {
  // Reset on each activation and failure, so one song's window is not applied to the next.
  ultraStarStartMs_ = 0;
  ultraStarEndMs_ = -1;
}

// ---- The background-music decks ----

void ZarnQtQuickOperatorState::activateFillerMediaBufferForDeck(bool deckA, bool rewind) {
  FillerMediaSource& deck = fillerMediaSources_[deckA ? 0 : 1];
  const QString deckName = deckA ? QStringLiteral("A") : QStringLiteral("B");
  const QString path = deckA ? fillerDeckAPath_ : fillerDeckBPath_;
  raise(deck.cancel);
  deck.pendingPath.clear();

  // The deck comes in as a parameter and only values are captured, so the completion can keep a
  // copy of this lambda after the function has returned.
  const auto install = [this, deckA](FillerMediaSource& source, const QString& absolute, const QByteArray& bytes) {
    source.preloadedPath = absolute;
    source.preloadedBytes = bytes;
    // One buffer per deck, refilled: the deck player keeps its device.
    if (source.buffer == nullptr) source.buffer = new QBuffer(this);
    // QBuffer ignores setData while it is open, so it must be closed first. Opening it again puts
    // the position back to 0.
    source.buffer->close();
    source.buffer->setData(bytes);
    source.buffer->open(QIODevice::ReadOnly);
    emit fillerMediaSourceChanged(deckA);
  };
  const auto clear = [this, deckA](FillerMediaSource& source) {
    source.preloadedPath.clear();
    source.preloadedBytes.clear();
    // Closing is enough to withdraw the source: the deck accessors return null for a closed
    // buffer, and the object stays for the next track.
    if (source.buffer != nullptr) source.buffer->close();
    emit fillerMediaSourceChanged(deckA);
  };

  if (path.trimmed().isEmpty()) {
    clear(deck);
    return;
  }
  const QString absolute = QFileInfo(path).absoluteFilePath();
  if (absolute == deck.preloadedPath && deck.buffer != nullptr && deck.buffer->isOpen()) {
    // Without a rewind, a deck that already holds this track keeps its position and no source
    // change is announced, so a playing deck is not disturbed.
    if (rewind) {
      deck.buffer->seek(0);
      emit fillerMediaSourceChanged(deckA);
    }
    writeSessionTraceEvent(QStringLiteral("filler.preload.activate"),
                           {{QStringLiteral("deck"), deckName},
                            {QStringLiteral("path"), traceFileName(absolute)},
                            {kBytes, deck.preloadedBytes.size()},
                            {QStringLiteral("source"), QStringLiteral("active-rewind")}});
    return;
  }
  if (fillerPreloadCache_.contains(absolute)) {
    const QByteArray bytes = fillerPreloadCache_.value(absolute);
    install(deck, absolute, bytes);
    writeSessionTraceEvent(QStringLiteral("filler.preload.activate"),
                           {{QStringLiteral("deck"), deckName},
                            {QStringLiteral("path"), traceFileName(absolute)},
                            {kBytes, bytes.size()},
                            {QStringLiteral("source"), QStringLiteral("preload")},
                            {QStringLiteral("cached"), fillerPreloadCache_.count()}});
    return;
  }

  clear(deck);
  writeSessionTraceEvent(QStringLiteral("filler.preload.miss"),
                         {{QStringLiteral("deck"), deckName}, {QStringLiteral("path"), traceFileName(absolute)}});
  // The two decks keep separate flags and pending paths, so a new track on one does not cancel the
  // read of the other.
  deck.pendingPath = absolute;
  deck.cancel = std::make_shared<std::atomic_bool>(false);
  const MediaCancelFlag flag = deck.cancel;
  runMediaCheck([absolute, flag] { return readBoundedMediaFile(absolute, kPlaybackMediaByteLimit, flag); },
                [this, deckA, deckName, absolute, flag, install](const QVariantMap& result) {
                  FillerMediaSource& source = fillerMediaSources_[deckA ? 0 : 1];
                  const QString current = deckA ? fillerDeckAPath_ : fillerDeckBPath_;
                  // Besides the flag and the pending path, the deck must still name this file: its
                  // path may have been changed or emptied without a new activation.
                  if (source.cancel != flag || source.pendingPath != absolute || current.isEmpty() ||
                      QFileInfo(current).absoluteFilePath() != absolute)
                    return;
                  source.cancel.reset();
                  source.pendingPath.clear();
                  if (flag->load()) return;
                  if (result.value(kOk).toBool()) {
                    const QByteArray bytes = result.value(kBytes).toByteArray();
                    install(source, absolute, bytes);
                    writeSessionTraceEvent(QStringLiteral("filler.preload.activate"),
                                           {{QStringLiteral("deck"), deckName},
                                            {QStringLiteral("path"), traceFileName(absolute)},
                                            {kBytes, bytes.size()},
                                            {QStringLiteral("source"), QStringLiteral("active-load")}});
                    return;
                  }
                  // The deck was already cleared before the read began, so a failure leaves it
                  // without a source and only has to be reported.
                  reportFillerError(deckA, QStringLiteral("Could not load media without disk streaming: %1")
                                               .arg(result.value(kReason, QStringLiteral("read")).toString()));
                },
                ZarnMediaWorkQueue::Playback, flag);
}

}  // namespace zarn::qtquick
