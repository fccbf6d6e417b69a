/*
 * Hooks nothing: installing yields 0, the handle that stands for no hooked window, so the
 * functions that take a handle have nothing to do.
 */
#include "shell/native_window_integration.h"

#include <QGuiApplication>

namespace zarn::qtquick {

bool nativeWindowHooksAvailable() { return QGuiApplication::platformName() == QLatin1String("windows"); }

NativeWindowHandle installNativeWindowHooks(QQuickWindow*, ZarnQtQuickApp&) { return 0; }

void removeNativeWindowHooks(NativeWindowHandle, ZarnQtQuickApp&) {}

void restoreNativeWindow(NativeWindowHandle, QQuickWindow*) {}

bool nativeWindowZoomed(NativeWindowHandle) { return false; }

}  // namespace zarn::qtquick
