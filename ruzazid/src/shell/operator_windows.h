// Which top-level windows count as the operator's own: the window menu
// lists them and "bring all to front" raises them.
#pragma once

class QWindow;

namespace zarn::qtquick {

// Exists, is visible or minimised, has a title, is a plain, dialog or tool
// window and takes input. Splash screens, pop-ups, tooltips, untitled
// helpers and input-transparent overlays never count.
bool isOperatorWindow(const QWindow* window);

}  // namespace zarn::qtquick
