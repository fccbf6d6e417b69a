/*
 * Fits windows to the available area of the screen they are on. Each operation first resolves the
 * object to a window with a screen and otherwise does nothing or returns a null rectangle. Sizes
 * are set for the client area and positions mostly for the frame, so the frame margins are
 * subtracted before a resize and added back before a position is checked.
 */
#include "layout/zarn_qt_quick_layout_model.h"

#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace zarn::qtquick {

namespace {

// A null object or one that is no window gives nullptr.
QWindow* windowOnScreen(QObject* object) {
  auto* window = qobject_cast<QWindow*>(object);
  return window && window->screen() ? window : nullptr;
}

QSize frameExtra(const QWindow& window) {
  const QMargins margins = window.frameMargins();
  return {margins.left() + margins.right(), margins.top() + margins.bottom()};
}

QSize clientSize(const QWindow& window, const QRect& area) { return area.size() - frameExtra(window); }

}  // namespace

void ZarnQtQuickLayoutModel::fitDialogToScreen(QObject* object) const {
  QWindow* window = windowOnScreen(object);
  if (!window) return;
  const QRect area = window->screen()->availableGeometry().adjusted(20, 20, -20, -20);
  const QSize client = clientSize(*window, area);
  // The minimum comes down first, so it can't exceed the size requested next.
  window->setMinimumSize(window->minimumSize().boundedTo(client));
  window->resize(client);
  window->setFramePosition(area.topLeft());
}

void ZarnQtQuickLayoutModel::fitOperatorStartupWindow(QObject* object) const {
  QWindow* window = windowOnScreen(object);
  if (!window || window->visibility() == QWindow::FullScreen || window->visibility() == QWindow::Minimized) return;
  const QRect area = window->screen()->availableGeometry();
  const QSize client = clientSize(*window, area);
  if (client.width() <= 0 || client.height() <= 0 || window->frameGeometry() == area) return;
  window->resize(client);
  window->setFramePosition(area.topLeft());
}

// Linux has no auto-hide taskbar query: the whole screen is the operator's.
QRect ZarnQtQuickLayoutModel::operatorFullscreenBounds(QObject* object) const {
  QWindow* window = windowOnScreen(object);
  return window ? window->screen()->geometry() : QRect();
}

void ZarnQtQuickLayoutModel::constrainAudienceWindow(QObject* object) const {
  QWindow* window = windowOnScreen(object);
  if (!window || window->visibility() != QWindow::Windowed) return;
  const QRect area = window->screen()->availableGeometry();
  const QSize client = clientSize(*window, area);
  if (client.width() <= 0 || client.height() <= 0) return;
  // Client space of 300x150 lowers the 320x180 minimum to 300x150.
  window->setMinimumSize(QSize(audienceWindowMinWidth(), audienceWindowMinHeight()).boundedTo(client));
  const QSize limited = window->size().boundedTo(client);
  if (limited != window->size()) window->resize(limited);
  const QSize frame = limited + frameExtra(*window);
  const QPoint current = window->framePosition();
  // With an area from 0 to 1920 and a frame 1000 wide, x = 1500 becomes 920. The outer max lets
  // the left and top edges win if the frame is still too large.
  const QPoint fitted(std::max(area.left(), std::min(current.x(), area.left() + area.width() - frame.width())),
                      std::max(area.top(), std::min(current.y(), area.top() + area.height() - frame.height())));
  if (fitted == current) return;
  // Shifting the client position by the frame's offset moves both equally.
  window->setPosition(window->position() + (fitted - current));
}

}  // namespace zarn::qtquick
