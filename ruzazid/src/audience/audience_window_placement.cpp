/*
 * Works out the audience window's next state and position as plain values, without touching a
 * window. The three state functions each return a complete record of screen, visibility,
 * fullscreen and status, which the caller has to act on. The rest list the connected screens
 * through Qt, or pick an index, rectangle or corner with a fallback for when the index or the list
 * does not fit.
 */
#include "audience/audience_window_placement.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace zarn::qtquick {

AudienceWindowChange audienceWindowAfterHide(int screenIndex) {
  // Hiding also leaves fullscreen, so the next show is windowed.
  return {screenIndex, false, false, QStringLiteral("Audience window hidden")};
}

AudienceWindowChange audienceWindowAfterShow(int screenIndex, bool fullscreen, int screenCount, int primaryIndex) {
  int index = screenIndex;
  // An index that is out of range or names the primary moves to the first other screen: with the
  // primary at 0, index 0 becomes 1; with the primary at 2, index 2 becomes 0. A primaryIndex of
  // -1 equals no valid index, so then only out-of-range values are replaced, by 0.
  if (screenCount <= 1)
    index = 0;
  else if (screenIndex < 0 || screenIndex >= screenCount || screenIndex == primaryIndex)
    index = primaryIndex == 0 ? 1 : 0;
  return {index, true, fullscreen, QStringLiteral("Audience window visible")};
}

AudienceWindowChange audienceWindowAfterFullscreenToggle(int screenIndex, bool fullscreen) {
  // The flag holds the state before the toggle, so the text names the mode being entered.
  const QString status = fullscreen ? QCoreApplication::translate("ZarnAudiencePresentation", "Audience windowed")
                                    : QCoreApplication::translate("ZarnAudiencePresentation", "Audience fullscreen");
  return {screenIndex, true, !fullscreen, status};
}

int clampedAudienceScreenIndex(int index, int screenCount) {
  // The count is tested first because std::clamp is undefined when its upper bound, here -1, lies
  // below the lower one.
  return screenCount < 1 ? 0 : std::clamp(index, 0, screenCount - 1);
}

int nextAudienceScreenIndex(int index, int screenCount) {
  // Clamping first lets a stale index wrap as well: with 3 screens, 1 goes to 2, 2 goes to 0, and
  // 7 is clamped to 2 and goes to 0.
  return screenCount < 1 ? 0 : (clampedAudienceScreenIndex(index, screenCount) + 1) % screenCount;
}

QList<ScreenDescriptor> audienceScreenDescriptors() {
  QList<ScreenDescriptor> screens;
  // The screen queries below need a GUI application; without one the list stays empty.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return screens;
  const QScreen* primary = QGuiApplication::primaryScreen();
  const auto list = QGuiApplication::screens();
  for (qsizetype n = 0; n < list.size(); ++n) {
    const QScreen* screen = list.at(n);
    QString name = screen->name().trimmed();
    if (name.isEmpty()) name = QStringLiteral("Monitor %1").arg(n + 1);
    const QRect geometry = screen->geometry();
    screens.append({name, geometry.size(), geometry.topLeft(), screen == primary});
  }
  return screens;
}

int audiencePrimaryScreenIndex() {
  const QList<ScreenDescriptor> screens = audienceScreenDescriptors();
  for (qsizetype n = 0; n < screens.size(); ++n)
    if (screens.at(n).primary) return static_cast<int>(n);
  return -1;
}

QRect audienceFallbackScreenRect(const QList<ScreenDescriptor>& screens) {
  for (const ScreenDescriptor& screen : screens)
    if (screen.primary) return {screen.position, screen.size};
  if (!screens.isEmpty()) return {screens.first().position, screens.first().size};
  return {};
}

QPoint audienceScreenTopLeft(const QList<ScreenDescriptor>& screens, int index, const QRect& fallback) {
  if (index >= 0 && index < screens.size()) return screens.at(index).position;
  // A null rectangle is not valid, so with no screens at all the result is the origin.
  return fallback.isValid() ? fallback.topLeft() : QPoint(0, 0);
}

}  // namespace zarn::qtquick
