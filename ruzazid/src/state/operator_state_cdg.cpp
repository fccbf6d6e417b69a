// The operator state's side of CD+G playback: one renderer generation per
// graphics file, prepared on the Playback lane; frame requests at 30 a
// second from the presentation time; publication of changed pictures with
// ink to the audience image provider.
#include <QElapsedTimer>

#include <cmath>

#include "playback/cdg_frame_publication.h"
#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/cdg_renderer.h"

namespace zarn::qtquick {

namespace {

constexpr double kDefaultStanzaLeadPercent = 10.0;
// The lowest position for the first request after a load: at position 0 the frame at 250 ms is
// asked for, at 5000 ms the one at 5000.
constexpr double kFirstFrameMilliseconds = 250.0;

// A plain function, so that it can serve as a callback; user must point to a live atomic flag.
// Answering 1 tells the checkpoint preparation to stop.
int pollCancelFlag(void* user) { return static_cast<std::atomic_bool*>(user)->load() ? 1 : 0; }

}  // namespace

QString ZarnQtQuickOperatorState::activeCdgPath() const {
  // A staged path counts only while a zip preparation exists; one left behind afterwards is
  // ignored and the loaded path is used.
  if (zipPreparation_ && !zipStagedCdgPath_.isEmpty()) return zipStagedCdgPath_;
  return loadedCdgPath_;
}

QString ZarnQtQuickOperatorState::currentCdgPath() const { return activeCdgPath(); }

double ZarnQtQuickOperatorState::cdgStanzaLeadPercent() const {
  const QVariantMap overlay = audienceImageOverlay();
  const QVariant styles = overlay.value(QStringLiteral("styles"));
  const QVariant lyrics = styles.toMap().value(QStringLiteral("lyrics"));
  const QVariant lead = lyrics.toMap().value(QStringLiteral("stanzaLead"));
  bool numeric = false;
  const double value = lead.toDouble(&numeric);
  return styles.isValid() && lyrics.isValid() && lead.isValid() && numeric ? value : kDefaultStanzaLeadPercent;
}

void ZarnQtQuickOperatorState::resetCdgPresentation() {
  if (cdgPrepareCancelFlag_) cdgPrepareCancelFlag_->store(true);
  // The new token makes everything already under way stale: the finish step of prepareCdgRenderer
  // and handleCdgFrame both drop work that carries another number. The cancel flag alone would not
  // stop a result already queued.
  ++cdgRequestToken_;
  pendingCdgPath_.clear();
  cdgRendererPath_.clear();
  cdgFrameDataUrl_.clear();
  // With -1 no frame counts as requested or shown, so the next file starts without the old file's
  // numbers.
  lastRequestedCdgFrame_ = -1;
  lastCdgFrameRevision_ = -1;
  if (cdgPlayback_ != nullptr) cdgPlayback_->clearRenderer();
  if (cdgImageProvider_ != nullptr) cdgImageProvider_->clearFrame();
}

void ZarnQtQuickOperatorState::abandonCdgPreparation() { resetCdgPresentation(); }

void ZarnQtQuickOperatorState::invalidateCdgTimeline() {
  if (cdgPlayback_ != nullptr) cdgPlayback_->invalidateTimeline();
}

void ZarnQtQuickOperatorState::prepareCdgRenderer() {
  if (shuttingDown_.load() || !mediaPreparationError_.isEmpty() || cdgPlayback_ == nullptr) return;
  const QString path = activeCdgPath();
  // Makes repeated calls harmless to work in progress: a file already loaded or still being
  // prepared is not started again.
  if (path == cdgRendererPath_ || (!pendingCdgPath_.isEmpty() && pendingCdgPath_ == path)) return;
  // The reset must come before the new flag and the token copy. It cancels the old flag, which the
  // old worker still holds, and raises the token that this preparation then remembers.
  resetCdgPresentation();
  cdgPrepareCancelFlag_ = std::make_shared<std::atomic_bool>(false);
  const quint64 token = cdgRequestToken_;
  pendingCdgPath_ = path;
  // Sent after the reset has emptied the frame URL, and before the empty-path return, so going to
  // a song without graphics also announces that the picture is gone.
  emit cdgFrameChanged();
  cdgCounters_ = {};
  lyricsSyncChangeCount_ = 0;
  if (path.isEmpty()) return;

  using RendererBox = std::unique_ptr<zarn_cdg_renderer, void (*)(zarn_cdg_renderer*)>;
  // Both lambdas share this box. If the result is stale or the load failed, the renderer is freed
  // with the last copy of the box.
  auto box = std::make_shared<RendererBox>(nullptr, zarn_cdg_renderer_free);
  std::shared_ptr<std::atomic_bool> flag = cdgPrepareCancelFlag_;
  runMediaCheck(
      [box, path, flag]() -> QVariantMap {
        QElapsedTimer timer;
        timer.start();
        box->reset(zarn_cdg_renderer_create());
        bool loaded = false;
        // Loading and checkpoint preparation must both return 1; a cancelled or failed step leaves
        // "loaded" false.
        if (*box && zarn_cdg_renderer_load_file(box->get(), path.toUtf8().constData()) == 1) {
          loaded = zarn_cdg_renderer_prepare_seek_checkpoints(box->get(), pollCancelFlag, flag.get()) == 1;
        }
        return {{QStringLiteral("loaded"), loaded},
                {QStringLiteral("prepareMs"), static_cast<double>(timer.nsecsElapsed()) / 1e6}};
      },
      [this, box, path, token](const QVariantMap& result) {
        // By the time this runs another file may have been chosen. The token catches a reset, and
        // the path catches a change of file for which no reset has happened yet.
        if (token != cdgRequestToken_ || activeCdgPath() != path) return;
        // Cleared even when the load failed, so a later call for the same path is not taken for
        // one still pending and can try again.
        pendingCdgPath_.clear();
        if (!result.value(QStringLiteral("loaded")).toBool() || !*box || cdgPlayback_ == nullptr) return;
        recordPerformanceSample(QStringLiteral("Playback.CDGPrepare"),
                                result.value(QStringLiteral("prepareMs")).toDouble(),
                                QStringLiteral("worker load and checkpoint preparation"));
        // release() gives up the box's ownership, so the renderer is not freed a second time with
        // it. The token passed along comes back in each frame as rendererToken.
        cdgPlayback_->setRenderer(ZarnCdgPlayback::adoptRenderer(box->release()), token);
        // Set before the request below, because requestCdgFrame refuses while this path is empty.
        cdgRendererPath_ = path;
        requestCdgFrame(std::max(playbackPositionMilliseconds_, kFirstFrameMilliseconds));
      },
      ZarnMediaWorkQueue::Lane::Playback, flag);
}

bool ZarnQtQuickOperatorState::requestCdgFrame(double positionMilliseconds) {
  if (cdgPlayback_ == nullptr || cdgRendererPath_.isEmpty()) return false;
  const CdgFrameRequestPlan plan =
      planCdgFrameRequest(positionMilliseconds, lyricsSyncMilliseconds_, lastRequestedCdgFrame_);
  if (!plan.changed) return false;
  // When the request is refused, the last frame number is left alone, so the next time update asks
  // for the same frame again.
  if (!cdgPlayback_->requestFrame(plan.positionMilliseconds, plan.frameIndex, cdgStanzaLeadPercent() / 100.0)) {
    return false;
  }
  lastRequestedCdgFrame_ = plan.frameIndex;
  return true;
}

void ZarnQtQuickOperatorState::updatePresentationTime(double sourceMilliseconds) {
  if (shuttingDown_.load() || !std::isfinite(sourceMilliseconds)) return;
  // Negative times count as the start: -40 becomes 0.
  const double time = std::max(sourceMilliseconds, 0.0);
  if (time != presentationPositionMilliseconds_) {
    presentationPositionMilliseconds_ = time;
    emit presentationTimeChanged();
  }
  // Runs even when the time has not changed, so a new sync offset takes effect while paused. At
  // 5000 ms with an offset of -200, the lyrics are set to 4800.
  lyricProjection_.setSourceTime(lyricsSyncMilliseconds_ + time);
  // The time goes in without the offset, because planCdgFrameRequest receives
  // lyricsSyncMilliseconds_ itself; adding it here would count it twice.
  requestCdgFrame(time);
}

void ZarnQtQuickOperatorState::handleCdgFrame(ZarnCdgPlayback::Frame frame) {
  // A frame rendered for an earlier file carries an old token and is dropped before it can reach
  // the counters or the picture.
  if (shuttingDown_.load() || frame.rendererToken != cdgRequestToken_ || cdgRendererPath_.isEmpty()) return;
  const CdgFramePublicationPlan plan = planCdgFramePublication(
      frame.image.width(), frame.image.height(), frame.image.sizeInBytes(), kCdgFrameByteLimit, frame.inkPixels,
      !frame.image.isNull(), cdgImageProvider_ != nullptr, frame.frameRevision, lastCdgFrameRevision_,
      frame.rendererToken);
  // The revision is remembered even when the plan does not publish, so a changed picture that is
  // held back is not judged as new a second time.
  if (plan.changed) lastCdgFrameRevision_ = static_cast<qint64>(frame.frameRevision);
  if (plan.publish) {
    // The provider gets the picture before cdgFrameChanged is emitted below, so a listener that
    // follows the new URL finds the matching image.
    cdgImageProvider_->setFrame(frame.image);
    cdgFrameDataUrl_ = plan.url;
  }
  CdgFrameCounters& counters = cdgCounters_;
  ++counters.frames;
  counters.renderTotal += frame.renderMilliseconds;
  counters.renderMaximum = std::max(counters.renderMaximum, frame.renderMilliseconds);
  const qint64 now = cdgFrameClockMilliseconds();
  // A gap needs an earlier frame, and a negative time means there is none. Frames at 1000, 1033
  // and 1100 ms give gaps of 33 and 67: a total of 100 and a maximum of 67.
  if (counters.lastFrameAt >= 0) {
    const qint64 gap = now - counters.lastFrameAt;
    counters.gapTotal += gap;
    counters.gapMaximum = std::max(counters.gapMaximum, gap);
  }
  counters.lastFrameAt = now;
  recordPerformanceSample(QStringLiteral("Playback.CDGRender"), frame.renderMilliseconds,
                          QStringLiteral("worker decode and copy"));
  // Each accepted frame is reported as a sample, but the picture signal is sent only for a
  // published one, so unchanged frames cause no redraw through it.
  emit cdgFrameSampled();
  if (plan.publish) emit cdgFrameChanged();
}

}  // namespace zarn::qtquick
