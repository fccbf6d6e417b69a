// The shell-level facts the interface binds to: which dialogs show, which
// windows open by themselves at start-up, the open operator windows for
// the window menu, the two shell switches, and the companion programs.
#include "state/zarn_qt_quick_operator_state.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

#include "settings/interface_settings.h"
#include "shell/companion_launch.h"
#include "shell/operator_windows.h"
#include "state/list_orderings.h"

namespace zarn::qtquick {
namespace {

// Keeps the flags behind the dialogs and switches, and finds and raises the open operator windows.
// The setters store a value, set the status text, save where the value is lasting, and then emit
// changed(). A start-up key counts as known when filterStartupOpenWindows keeps it in a map of one
// entry, so that filter alone defines the list for setting, querying and opening.
// openStartupWindows then acts once on the enabled keys.
bool isStartupWindowKey(const QString& key) {
  return filterStartupOpenWindows(QVariantMap{{key, true}}).contains(key);
}

QList<QWindow*> operatorTopLevelWindows() {
  QList<QWindow*> windows;
  // Without a GUI application there are no windows to ask for, so callers get an empty list and
  // their loops do nothing.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return windows;
  const auto all = QGuiApplication::topLevelWindows();
  for (QWindow* window : all)
    if (isOperatorWindow(window)) windows.append(window);
  return windows;
}

// Clears one bit and keeps the others, so a window that was both maximized and minimized comes
// back maximized instead of at its normal size.
void clearMinimised(QWindow* window) { window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized); }

}  // namespace

// The dialog methods do not compare with the current flag, so a repeated call sets the status text
// and signals again. Visibility is not saved.
void ZarnQtQuickOperatorState::showAboutDialog() {
  aboutDialogVisible_ = true;
  status_ = QStringLiteral("About Zarn Ruzazid visible");
  emit changed();
}

void ZarnQtQuickOperatorState::hideAboutDialog() {
  aboutDialogVisible_ = false;
  status_ = QStringLiteral("About Zarn Ruzazid hidden");
  emit changed();
}

void ZarnQtQuickOperatorState::showSettingsDialog() {
  settingsDialogVisible_ = true;
  status_ = QStringLiteral("Settings visible");
  emit changed();
}

void ZarnQtQuickOperatorState::hideSettingsDialog() {
  settingsDialogVisible_ = false;
  status_ = QStringLiteral("Settings hidden");
  emit changed();
}

void ZarnQtQuickOperatorState::showShortcutsDialog() {
  shortcutsDialogVisible_ = true;
  status_ = QStringLiteral("Keyboard shortcuts visible");
  emit changed();
}

void ZarnQtQuickOperatorState::hideShortcutsDialog() {
  shortcutsDialogVisible_ = false;
  status_ = QStringLiteral("Keyboard shortcuts hidden");
  emit changed();
}

void ZarnQtQuickOperatorState::setStartupOpenWindow(const QString& key, bool enabled) {
  if (!isStartupWindowKey(key)) return;
  // An absent key counts as off, so switching it off adds no entry and writes nothing.
  if (startupOpenWindows_.value(key, false).toBool() == enabled) return;
  startupOpenWindows_.insert(key, enabled);
  status_ = enabled ? QStringLiteral("Startup window enabled") : QStringLiteral("Startup window disabled");
  saveSettings(false);
  emit changed();
}

bool ZarnQtQuickOperatorState::startupOpenWindowEnabled(const QString& key) const {
  // The key is checked again because applyInterfaceSettings replaces the whole map without passing
  // through the setter above.
  return isStartupWindowKey(key) && startupOpenWindows_.value(key, false).toBool();
}

void ZarnQtQuickOperatorState::openStartupWindows() {
  // While a profile still has to be chosen, this leaves without marking the work as done, so a
  // later call can open the windows.
  if (startupWindowsOpened_ || startupProfileSelectionRequired_) return;
  // Set before anything opens, so a call that comes back in through one of the signals below
  // returns at once.
  startupWindowsOpened_ = true;
  autoStartRemoteRequests();
  const auto enabled = [this](const char* key) { return startupOpenWindowEnabled(QLatin1String(key)); };
  if (!audienceVisible_ && enabled("audience")) {
    const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    // Fullscreen only with a second screen: with one, the audience window would cover the
    // operator's own. The flag is set first so that showAudience finds it in place.
    audienceFullscreen_ = gui && QGuiApplication::screens().size() > 1;
    showAudience();
  }
  if (enabled("library")) showLibraryDialog();
  // Each block writes its own status text, so with music and profiles both enabled the second text
  // replaces the first.
  if (enabled("music")) {
    fillerDialogVisible_ = true;
    status_ = QStringLiteral("Music visible");
    emit changed();
  }
  if (enabled("soundboard")) {
    refreshSoundboardClips();
    showSoundboardDialog();
  }
  if (enabled("profiles")) {
    profilesDialogVisible_ = true;
    rebuildDJProfileRows();
    status_ = QStringLiteral("Zarn profiles visible");
    emit changed();
  }
  if (enabled("remoteQueue")) {
    remoteQueueVisible_ = true;
    status_ = QStringLiteral("Remote Queue visible");
    emit changed();
  }
  if (enabled("manageSingers")) showRemoteSingerManagement();
}

QVariantList ZarnQtQuickOperatorState::openOperatorWindows(QObject* mainWindow) {
  QList<QWindow*> windows = operatorTopLevelWindows();
  // A null or non-window argument casts to null, which matches no entry, so the full list is kept.
  windows.removeAll(qobject_cast<QWindow*>(mainWindow));
  sortOperatorWindows(windows);
  QVariantList list;
  // Wrapped as QObject pointers, which QML can use directly. The list is a snapshot and does not
  // own the windows.
  for (QWindow* window : windows) list.append(QVariant::fromValue<QObject*>(window));
  return list;
}

void ZarnQtQuickOperatorState::raiseOperatorWindow(QObject* window) {
  auto* target = qobject_cast<QWindow*>(window);
  if (!isOperatorWindow(target)) return;
  // Comes before raise(), since raising alone does not restore a minimised window.
  clearMinimised(target);
  target->raise();
  target->requestActivate();
}

void ZarnQtQuickOperatorState::bringAllWindowsToFront() {
  const QList<QWindow*> windows = operatorTopLevelWindows();
  // Raises without asking for activation, so the keyboard focus is not requested for one window
  // after another.
  for (QWindow* window : windows) {
    clearMinimised(window);
    window->raise();
  }
}

void ZarnQtQuickOperatorState::setSafetyMode(bool value) {
  if (safetyMode_ == value) return;
  safetyMode_ = value;
  status_ = value ? QStringLiteral("Safety Mode on") : QStringLiteral("Safety Mode off");
  saveSettings(false);
  emit changed();
}

void ZarnQtQuickOperatorState::setQuitProtectionEnabled(bool value) {
  if (quitProtectionEnabled_ == value) return;
  quitProtectionEnabled_ = value;
  status_ = value ? QStringLiteral("Quit protection enabled") : QStringLiteral("Quit protection disabled");
  saveSettings(false);
  emit changed();
}

bool ZarnQtQuickOperatorState::launchSoundbench() {
  QString message;
  const bool launched =
      launchCompanion(CompanionKind::Soundbench, QCoreApplication::applicationDirPath(), &message);
  // The message is shown after success and failure alike; the return value tells the caller which
  // it was.
  showToast(message);
  return launched;
}

bool ZarnQtQuickOperatorState::launchTideline() {
  QString message;
  const bool launched = launchCompanion(CompanionKind::Tideline, QCoreApplication::applicationDirPath(), &message);
  showToast(message);
  return launched;
}

}  // namespace zarn::qtquick
