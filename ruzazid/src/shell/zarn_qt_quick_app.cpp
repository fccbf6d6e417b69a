/*
 * Wires the application together: load() publishes the models and controllers to the QML root
 * context, loads Main, connects its signals and then starts the update schedule and the
 * performance sync. From there control comes in through eventFilter, which sits on the application
 * object and deals with native hooks, shortcuts, frame pacing and quit requests. An ordinary quit
 * goes to Main as requestQuit and comes back as quitAccepted, which runs finishQuit; an
 * installation sets installQuitApproved_ first and skips the question. nativeWindowHandle_ is
 * non-zero only while the main window is hooked.
 */
#include "shell/zarn_qt_quick_app.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QPlatformSurfaceEvent>
#include <QQmlContext>
#include <QQuickWindow>
#include <QScreen>
#include <QVariantMap>

#include "diagnostics/session_trace.h"
#include "image_providers/zarn_cdg_image_provider.h"
#include "image_providers/zarn_qr_image_provider.h"

namespace zarn::qtquick {

namespace {

struct PaletteRole {
  const char* name;
  QPalette::ColorRole role;
};

// Qt 6.4 has no accent role: the highlight stands in for it.
const PaletteRole kMenuRoles[] = {
    {"window", QPalette::Window},
    {"windowText", QPalette::WindowText},
    {"base", QPalette::Base},
    {"alternateBase", QPalette::AlternateBase},
    {"toolTipBase", QPalette::ToolTipBase},
    {"toolTipText", QPalette::ToolTipText},
    {"text", QPalette::Text},
    {"button", QPalette::Button},
    {"buttonText", QPalette::ButtonText},
    {"brightText", QPalette::BrightText},
    {"light", QPalette::Light},
    {"midlight", QPalette::Midlight},
    {"dark", QPalette::Dark},
    {"mid", QPalette::Mid},
    {"shadow", QPalette::Shadow},
    {"highlight", QPalette::Highlight},
    {"highlightedText", QPalette::HighlightedText},
    {"link", QPalette::Link},
    {"linkVisited", QPalette::LinkVisited},
    {"placeholderText", QPalette::PlaceholderText},
    {"accent", QPalette::Highlight},
};

// Keyed by role name for use from QML. "accent" and "highlight" carry the same colour.
QVariantMap colourGroup(const QPalette& palette, QPalette::ColorGroup group) {
  QVariantMap colours;
  for (const PaletteRole& entry : kMenuRoles)
    colours.insert(QLatin1String(entry.name), palette.color(group, entry.role));
  return colours;
}

bool isAutoRepeat(const QKeyEvent* event) { return event->type() == QEvent::KeyPress && event->isAutoRepeat(); }

}  // namespace

// The style goes through the environment the controls read when a document
// first imports them: linking Qt Quick Controls for its setter alone would
// load and relocate it and its templates at every exec, before any window.
ZarnQtQuickApp::ZarnQtQuickApp() { qputenv("QT_QUICK_CONTROLS_STYLE", "Basic"); }

ZarnQtQuickApp::~ZarnQtQuickApp() {
  // Stopped first, because its payload callback reads operatorState_.
  performanceSync_.stop();
  operatorState_.prepareForShutdown();
  unhookMainWindow();
  // The application object may already be gone, and its filter list with it.
  if (QCoreApplication* application = QCoreApplication::instance()) application->removeEventFilter(this);
  // The engine, and with it the CD+G provider, goes before the operator state.
  operatorState_.setCdgImageProvider(nullptr);
}

// Null before load() and after a failed one, so callers test the result.
QObject* ZarnQtQuickApp::rootObject() const {
  const QList<QObject*> roots = engine_.rootObjects();
  return roots.isEmpty() ? nullptr : roots.first();
}

QQuickWindow* ZarnQtQuickApp::mainWindow() const { return qobject_cast<QQuickWindow*>(rootObject()); }

// A window shown again may still be hooked; the old hooks go first so that they do not pile up. A
// failed install leaves 0, which reads as unhooked.
void ZarnQtQuickApp::hookMainWindow(QQuickWindow* window) {
  if (nativeWindowHandle_ != 0) removeNativeWindowHooks(nativeWindowHandle_, *this);
  nativeWindowHandle_ = installNativeWindowHooks(window, *this);
}

// Clearing the handle makes a second call harmless, as when the destructor runs after the surface
// has already gone.
void ZarnQtQuickApp::unhookMainWindow() {
  if (nativeWindowHandle_ == 0) return;
  removeNativeWindowHooks(nativeWindowHandle_, *this);
  nativeWindowHandle_ = 0;
}

// Karaoke, or music playing or fading on either deck.
void ZarnQtQuickApp::updatePlaybackActivity() {
  // Read by property name: a name that does not exist gives an empty text and counts as not
  // playing.
  const auto playing = [this](const char* name) {
    return operatorState_.property(name).toString() == QLatin1String("playing");
  };
  // A prefix test, so any status that begins with "fading" counts.
  const auto fading = [this](const char* name) {
    return operatorState_.property(name).toString().startsWith(QLatin1String("fading"));
  };
  framePacing_.setPlaybackActive(playing("playbackStatus") || playing("fillerDeckAStatus") ||
                                 playing("fillerDeckBStatus") || fading("fillerDeckAStatus") ||
                                 fading("fillerDeckBStatus"));
}

// An updated version counts as started only once Main has drawn a frame while the show is idle.
void ZarnQtQuickApp::confirmUpdatedStart() {
  QQuickWindow* window = mainWindow();
  // Runs for each swapped frame while the watch is connected, so a busy show merely puts the
  // confirmation off to a later frame.
  if (window && window->isExposed() && operatorState_.updateInstallBlockReason().isEmpty()) {
    updateController_.confirmUpdatedStart();
  }
  // Ends the watch once nothing is pending or an error is recorded; otherwise this would be called
  // for every frame of the run.
  if (!updateController_.updatedStartPending() || !updateController_.updatedStartError().isEmpty()) {
    disconnect(updatedStartWatch_);
  }
}

void ZarnQtQuickApp::publishSystemMenuColors() {
  const QPalette palette = QGuiApplication::palette();
  // Set once before Main loads and again on each palette change; the new map replaces the old one
  // whole.
  engine_.rootContext()->setContextProperty(
      QStringLiteral("systemMenuColors"),
      QVariantMap{{QStringLiteral("active"), colourGroup(palette, QPalette::Active)},
                  {QStringLiteral("inactive"), colourGroup(palette, QPalette::Inactive)},
                  {QStringLiteral("disabled"), colourGroup(palette, QPalette::Disabled)}});
}

// Context properties are set before engine_.load, so that Main's first bindings find them. A false
// return comes before the event filter, the schedule and the performance sync are set up.
bool ZarnQtQuickApp::load() {
  // The engine owns both providers; the operator state only feeds the first.
  auto* cdgProvider = new ZarnCdgImageProvider;
  operatorState_.setCdgImageProvider(cdgProvider);
  engine_.addImageProvider(QStringLiteral("zarn-cdg"), cdgProvider);
  engine_.addImageProvider(QStringLiteral("zarn-qr"), new ZarnQrImageProvider);
  publishSystemMenuColors();
  connect(qGuiApp, &QGuiApplication::paletteChanged, this, &ZarnQtQuickApp::publishSystemMenuColors);
  QQmlContext* context = engine_.rootContext();
  context->setContextProperty(QStringLiteral("layout"), &layout_);
  context->setContextProperty(QStringLiteral("operatorState"), &operatorState_);
  context->setContextProperty(QStringLiteral("updates"), &updateController_);
  context->setContextProperty(QStringLiteral("diagnosticUploads"), &diagnosticUploads_);
  diagnosticUploads_.start();
  // Captures this, so the credentials are read from operatorState_ at each call and not copied
  // here.
  liveSupport_.credentialProvider = [this] { return operatorState_.liveSupportCredentials(); };
  context->setContextProperty(QStringLiteral("liveSupport"), &liveSupport_);
  // Being set is enough, even to an empty value. With both variables set the mode is off.
  const bool uiSmokeMode =
      qEnvironmentVariableIsSet("ZARN_UI_SMOKE_DATA_ROOT") && !qEnvironmentVariableIsSet("ZARN_REAL_MEDIA_SMOKE");
  context->setContextProperty(QStringLiteral("uiSmokeMode"), uiSmokeMode);
  // Both decks play whether or not the Music panel or window is shown.
  fillerDeckPlayers_ = std::make_unique<ZarnFillerDeckPlayers>(operatorState_, uiSmokeMode);
  context->setContextProperty(QStringLiteral("fillerDeckAPlayer"), fillerDeckPlayers_->deck(true));
  context->setContextProperty(QStringLiteral("fillerDeckBPlayer"), fillerDeckPlayers_->deck(false));
  // Only a value that parses as 1 mutes; an unset or non-numeric one reads as 0.
  context->setContextProperty(QStringLiteral("smokeAudioMuted"),
                              qEnvironmentVariableIntValue("ZARN_SMOKE_AUDIO_MUTED") == 1);
  engine_.load(QUrl(QStringLiteral("qrc:/qt/qml/ZarnQtQuick/qml/Main.qml")));
  QObject* main = rootObject();
  if (!main) return false;
  // Signals declared in QML have no C++ member to point at, hence the text-based connections. A
  // renamed signal shows up at run time, not when building.
  connect(main, SIGNAL(quitAccepted()), this, SLOT(finishQuit()));
  connect(main, SIGNAL(windowRestoreRequested()), this, SLOT(restoreOperatorWindow()));
  // The third callback marks the quit as approved before shutting the state down. Without that
  // mark finishQuit would cancel the very installation it is ending the run for.
  updateController_.setInstallLifecycle({
      [this] { return operatorState_.updateInstallBlockReason(); },
      [this](QString* path, QString* error) { return operatorState_.prepareUpdateDataSnapshot(path, error); },
      [this] {
        installQuitApproved_ = true;
        performanceSync_.stop();
        operatorState_.prepareForShutdown();
      },
      [this] { finishQuit(); },
  });
  // Installed after Main has loaded, so the Show event of a window that is already visible has
  // been missed. The next steps make up for it by hooking Main and tracking the existing windows
  // directly.
  QCoreApplication::instance()->installEventFilter(this);
  QQuickWindow* window = mainWindow();
  if (nativeWindowHooksAvailable() && window && window->isVisible()) hookMainWindow(window);
  for (QWindow* each : QGuiApplication::allWindows()) framePacing_.trackWindow(qobject_cast<QQuickWindow*>(each));
  connect(&operatorState_, &ZarnQtQuickOperatorState::playbackControlsChanged, this,
          &ZarnQtQuickApp::updatePlaybackActivity);
  // The signal reports changes only, so the starting state is worked out once by hand.
  updatePlaybackActivity();
  connect(qApp, &QCoreApplication::aboutToQuit, &framePacing_, &ZarnFramePacing::writeReport);
  updateController_.startSchedule([this] { return operatorState_.updateScheduleBusy(); });
  if (window && updateController_.updatedStartPending() && updateController_.updatedStartError().isEmpty()) {
    // Frames are swapped on the render thread.
    updatedStartWatch_ = connect(window, &QQuickWindow::frameSwapped, this, &ZarnQtQuickApp::confirmUpdatedStart,
                                 Qt::QueuedConnection);
  }
  performanceSync_.start([this] { return operatorState_.performanceSyncPayload(); });
  return true;
}

void ZarnQtQuickApp::restoreOperatorWindow() {
  auto* window = qobject_cast<QQuickWindow*>(rootObject());
  if (!window) return;
  writeSessionTraceEvent(QStringLiteral("window.restoreRequested"),
                         {{QStringLiteral("visibility"), static_cast<int>(window->visibility())}});
  // Comes before the size test, which is about the normal size and not that of a minimised or
  // maximised window.
  window->showNormal();
  QScreen* screen = window->screen();
  if (screen && (window->width() < window->minimumWidth() || window->height() < window->minimumHeight())) {
    // Too small to work in: 85 % of the work area, centred.
    const QRect available = screen->availableGeometry();
    // A work area of 1920 x 1040 gives 1632 x 884. The order settles conflicts: the minimum size
    // beats the 85 %, and the work area, applied last, beats the minimum.
    const QSize size = QSize(static_cast<int>(available.width() * 0.85), static_cast<int>(available.height() * 0.85))
                           .expandedTo(window->minimumSize())
                           .boundedTo(available.size());
    window->resize(size);
    window->setFramePosition(available.center() - QPoint(size.width() / 2, size.height() / 2));
  }
  // Without native hooks, Qt's own showNormal above is the whole restore.
  if (nativeWindowHandle_ == 0) return;
  restoreNativeWindow(nativeWindowHandle_, window);
  writeSessionTraceEvent(QStringLiteral("window.restoreApplied"),
                         {{QStringLiteral("nativeZoomed"), nativeWindowZoomed(nativeWindowHandle_)},
                          {QStringLiteral("visibility"), static_cast<int>(window->visibility())}});
}

void ZarnQtQuickApp::finishQuit() {
  // A quit that did not come from the installer drops any installation under way.
  if (!installQuitApproved_) updateController_.cancelInstallation();
  performanceSync_.stop();
  // The destructor calls this again, and an approved installation has called it before, so it has
  // to bear repeated calls.
  operatorState_.prepareForShutdown();
  // Not quit(), which the application may refuse: eventFilter would turn the Quit event back into
  // a question to Main.
  QCoreApplication::exit(0);
}

// Returns true for a combination it claims even when it does nothing with it, so that repeats and
// blocked keys do not reach the focused item. Both KeyPress and ShortcutOverride come here; action
// is taken on KeyPress alone, or one stroke would count twice.
bool ZarnQtQuickApp::filterKey(QObject* watched, QKeyEvent* event) {
  // Drops the keypad bit, so that Ctrl+1 on the keypad matches like Ctrl+1 on the main row.
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  const bool press = event->type() == QEvent::KeyPress;
  const int key = event->key();
  // Asks the window that received the key, not Main, so Escape closes that window's menus. With
  // none open, the key passes on.
  if (key == Qt::Key_Escape && modifiers == Qt::NoModifier && watched->property("contextMenusOpen").toBool()) {
    if (press) QMetaObject::invokeMethod(watched, "dismissContextMenus", Qt::DirectConnection);
    return true;
  }
  // The index counts from zero: Ctrl+1 sends 0 and Ctrl+9 sends 8.
  if (modifiers == Qt::ControlModifier && key >= Qt::Key_1 && key <= Qt::Key_9 && rootObject()) {
    if (press && !event->isAutoRepeat()) {
      QMetaObject::invokeMethod(rootObject(), "activateNumberedWindow", Qt::DirectConnection,
                                Q_ARG(QVariant, QVariant(key - Qt::Key_1)));
    }
    return true;
  }
  if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier) && (key == Qt::Key_A || key == Qt::Key_F)) {
    // While a start-up profile still has to be chosen, the keys are swallowed without effect.
    if (press && !isAutoRepeat(event) && !operatorState_.property("startupProfileSelectionRequired").toBool()) {
      QMetaObject::invokeMethod(&operatorState_, key == Qt::Key_A ? "toggleAudience" : "toggleAudienceFullscreen");
    }
    return true;
  }
  // Shift is allowed for larger because many layouts put plus on Shift with the equals key; a bare
  // Ctrl+= works as well.
  const bool larger = (modifiers == Qt::ControlModifier || modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) &&
                      (key == Qt::Key_Plus || key == Qt::Key_Equal);
  const bool smaller = modifiers == Qt::ControlModifier && key == Qt::Key_Minus;
  if (larger || smaller) {
    // Auto-repeat is let through here, so holding the key keeps stepping: from 12, plus asks for
    // 13, then 14.
    if (press) {
      const int size = operatorState_.property("applicationFontSize").toInt();
      operatorState_.setProperty("applicationFontSize", size + (larger ? 1 : -1));
    }
    return true;
  }
  return false;
}

// Sees the events of every object on the interface thread before the object does, so each case
// narrows down its target first. Returning true keeps the event from its receiver.
bool ZarnQtQuickApp::eventFilter(QObject* watched, QEvent* event) {
  // The native window can be destroyed and made anew during a run, and the hooks follow it. This
  // step consumes nothing: the same Show event still reaches the switch below.
  if ((event->type() == QEvent::PlatformSurface || event->type() == QEvent::Show) && watched->isWindowType() &&
      watched == rootObject()) {
    if (event->type() == QEvent::PlatformSurface &&
        static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
            QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
      // The last moment at which the native window still exists and can be unhooked.
      unhookMainWindow();
    } else if (event->type() == QEvent::Show && nativeWindowHooksAvailable()) {
      hookMainWindow(mainWindow());
    }
  }
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
      if (watched->isWindowType() && filterKey(watched, static_cast<QKeyEvent*>(event))) {
        // An accepted ShortcutOverride tells Qt to deliver the key as a plain KeyPress instead of
        // firing a shortcut; that KeyPress then comes back here and acts.
        event->accept();
        return true;
      }
      break;
    case QEvent::Show:
      framePacing_.trackWindow(qobject_cast<QQuickWindow*>(watched));
      break;
    case QEvent::Expose:
      if (auto* window = qobject_cast<QQuickWindow*>(watched)) framePacing_.updateExposure(window);
      break;
    case QEvent::Quit:
      if (watched == QCoreApplication::instance() && rootObject()) {
        // Every quit goes through Main's quit flow, so nothing ends the show unasked.
        if (installQuitApproved_) {
          finishQuit();
        } else {
          // Queued, so Main's quit flow starts after this event is done and not from inside the
          // filter.
          QMetaObject::invokeMethod(rootObject(), "requestQuit", Qt::QueuedConnection);
        }
        // Consumed, so Qt's own handling of Quit does not end the event loop.
        event->accept();
        return true;
      }
      break;
    case QEvent::ApplicationActivate:
      if (watched == QCoreApplication::instance() && rootObject()) {
        QMetaObject::invokeMethod(rootObject(), "bringZarnForward", Qt::QueuedConnection);
      }
      break;
    case QEvent::ApplicationStateChange:
      // Only the change to active counts; losing the focus or being hidden must not bring the
      // windows forward.
      if (watched == QCoreApplication::instance() && rootObject() &&
          static_cast<QApplicationStateChangeEvent*>(event)->applicationState() == Qt::ApplicationActive) {
        QMetaObject::invokeMethod(rootObject(), "bringZarnForward", Qt::QueuedConnection);
      }
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace zarn::qtquick
