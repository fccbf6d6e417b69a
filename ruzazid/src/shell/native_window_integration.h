// The native hooks of the operator main window. Only Windows has them (the
// resizable frameless frame, the work-area maximise, the snap-layout
// maximise button, the restore routed through the shell); everywhere else
// this layer hooks nothing and the window keeps Qt's own behaviour.
#pragma once

#include <QtGlobal>

class QQuickWindow;

namespace zarn::qtquick {

class ZarnQtQuickApp;

// A hooked native window; 0 when none is hooked.
using NativeWindowHandle = quintptr;

// Whether this platform has native hooks at all.
bool nativeWindowHooksAvailable();
// The handle of the hooked window, or 0 when hooking failed or is not available.
NativeWindowHandle installNativeWindowHooks(QQuickWindow* window, ZarnQtQuickApp& shell);
void removeNativeWindowHooks(NativeWindowHandle handle, ZarnQtQuickApp& shell);
// Restores the hooked window natively and reconciles Qt's state 50 ms later.
void restoreNativeWindow(NativeWindowHandle handle, QQuickWindow* window);
// Whether the system reports the hooked window as maximised.
bool nativeWindowZoomed(NativeWindowHandle handle);

}  // namespace zarn::qtquick
