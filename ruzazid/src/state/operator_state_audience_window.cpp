// The audience window's screen, visibility and fullscreen flag as the
// operator state decides them; the window document only follows.
#include "audience/audience_window_placement.h"
#include "state/zarn_qt_quick_operator_state.h"

namespace zarn::qtquick {

namespace {

// Asks for the screens on each call, so a display plugged in or removed since the last call is
// counted.
int connectedScreenCount() { return static_cast<int>(audienceScreenDescriptors().size()); }

}  // namespace

// Takes over all four values of a decision before the one signal, so a listener never sees the new
// screen with the old visibility. Nothing is saved here, unlike in setAudienceScreenIndex.
void ZarnQtQuickOperatorState::applyAudienceWindowChange(const AudienceWindowChange& change) {
  audienceScreenIndex_ = change.screenIndex;
  audienceVisible_ = change.visible;
  audienceFullscreen_ = change.fullscreen;
  status_ = change.status;
  emit changed();
}

void ZarnQtQuickOperatorState::hideAudience() { applyAudienceWindowChange(audienceWindowAfterHide(audienceScreenIndex_)); }

void ZarnQtQuickOperatorState::showAudience() {
  const QList<ScreenDescriptor> screens = audienceScreenDescriptors();
  // Stays -1 when no screen is marked primary. The loop has no early exit, so the last marked
  // screen would win if there were several.
  int primary = -1;
  for (qsizetype n = 0; n < screens.size(); ++n)
    if (screens.at(n).primary) primary = static_cast<int>(n);
  applyAudienceWindowChange(
      audienceWindowAfterShow(audienceScreenIndex_, audienceFullscreen_, static_cast<int>(screens.size()), primary));
}

void ZarnQtQuickOperatorState::toggleAudience() {
  if (audienceVisible_)
    hideAudience();
  else
    showAudience();
}

void ZarnQtQuickOperatorState::toggleAudienceFullscreen() {
  applyAudienceWindowChange(audienceWindowAfterFullscreenToggle(audienceScreenIndex_, audienceFullscreen_));
}

void ZarnQtQuickOperatorState::setAudienceScreenIndex(int index) {
  const QList<ScreenDescriptor> screens = audienceScreenDescriptors();
  // The index is clamped before it is compared, so a request that clamps to the current screen
  // changes no status and saves nothing.
  const int clamped = clampedAudienceScreenIndex(index, static_cast<int>(screens.size()));
  if (clamped == audienceScreenIndex_) return;
  audienceScreenIndex_ = clamped;
  const QStringList labels = audienceScreenLabels(screens);
  // The word "display" stands in when the clamped index has no label, which keeps at() within the
  // list.
  status_ = QStringLiteral("Audience moved to %1")
                .arg(clamped < labels.size() ? labels.at(clamped) : QStringLiteral("display"));
  saveSettings(false);
  emit changed();
}

void ZarnQtQuickOperatorState::cycleAudienceDisplay() {
  const int count = connectedScreenCount();
  // With no screen connected there is nothing to step to, and the window is not made visible
  // either.
  if (count < 1) return;
  setAudienceScreenIndex(nextAudienceScreenIndex(audienceScreenIndex_, count));
  // Kept apart from the screen change because setAudienceScreenIndex returns early when the next
  // screen is the current one. A hidden window still has to appear then.
  if (!audienceVisible_) {
    audienceVisible_ = true;
    emit changed();
  }
}

QStringList ZarnQtQuickOperatorState::audienceScreenNames() const {
  return audienceScreenLabels(audienceScreenDescriptors());
}

int ZarnQtQuickOperatorState::audienceScreenX() const {
  const QList<ScreenDescriptor> screens = audienceScreenDescriptors();
  // The position is worked out afresh on each read and not cached. audienceScreenY uses the same
  // inputs, so the two must change together to describe one point.
  return audienceScreenTopLeft(screens, audienceScreenIndex_, audienceFallbackScreenRect(screens)).x();
}

int ZarnQtQuickOperatorState::audienceScreenY() const {
  const QList<ScreenDescriptor> screens = audienceScreenDescriptors();
  return audienceScreenTopLeft(screens, audienceScreenIndex_, audienceFallbackScreenRect(screens)).y();
}

}  // namespace zarn::qtquick
