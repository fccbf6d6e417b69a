/*
 * Decides by a chain of early refusals; the null test has to stay ahead of the others, which all
 * read the window.
 */
#include "shell/operator_windows.h"

#include <QWindow>

namespace zarn::qtquick {

bool isOperatorWindow(const QWindow* window) {
  if (window == nullptr) return false;
  if (!window->isVisible() && !(window->windowStates() & Qt::WindowMinimized)) return false;
  if (window->title().isEmpty()) return false;
  const Qt::WindowType type = window->type();
  if (type != Qt::Window && type != Qt::Dialog && type != Qt::Tool) return false;
  return !(window->flags() & Qt::WindowTransparentForInput);
}

}  // namespace zarn::qtquick
