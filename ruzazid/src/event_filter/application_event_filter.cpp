/*
 * Sorts the application's events into those it consumes and those it lets pass. Close and hide
 * events of the profile login window are handled first, then key presses go through a fixed order
 * in which the first taker wins: required profile selection, shortcuts, tap tempo, armed pattern.
 * It keeps no state of its own and asks the host afresh for each event.
 */
#include "event_filter/application_event_filter.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWindow>

namespace {

void bringToFront(QWindow* window) {
  window->raise();
  window->requestActivate();
}

}  // namespace

bool ZarnApplicationEventFilter::filter(QObject* watched, QEvent* event) {
  if (filterProfileLoginWindow(watched, event)) return true;
  if (event->type() != QEvent::KeyPress) return false;
  return filterKeyPress(*static_cast<QKeyEvent*>(event));
}

bool ZarnApplicationEventFilter::filterProfileLoginWindow(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::Close && type != QEvent::Hide) return false;
  if (watched == nullptr || !watched->isWindowType()) return false;
  auto* window = static_cast<QWindow*>(watched);
  if (window->objectName() != QLatin1String("profileLoginPanel")) return false;
  if (!host_.startupProfileSelectionRequired()) return false;

  // A close can still be refused by ignoring it, so the window never disappears; a hide cannot,
  // hence the deferred show below.
  if (type == QEvent::Close) {
    event->ignore();
    bringToFront(window);
    return true;
  }
  // The window is already hidden by the time this arrives: show it again
  // once the hide has run its course.
  QTimer::singleShot(0, window, [window] {
    window->show();
    bringToFront(window);
  });
  return true;
}

bool ZarnApplicationEventFilter::filterKeyPress(QKeyEvent& event) {
  if (event.isAutoRepeat()) return false;
  const int key = event.key();

  // Comes before the shortcuts, so Escape cannot trigger an action while a profile must still be
  // chosen.
  if (key == Qt::Key_Escape && host_.startupProfileSelectionRequired()) {
    event.accept();
    if (QWindow* modal = QGuiApplication::modalWindow()) bringToFront(modal);
    return true;
  }

  if (host_.handleFunctionRowLearningKey(event)) return true;
  if (host_.handleActionKeyPress(event)) return true;

  // With a pattern armed as well, Escape resets the tempo here and leaves the pattern armed; a
  // second Escape clears it only once the override is off.
  if (host_.effectsTapOverrideActive()) {
    if (key == Qt::Key_Control) {
      host_.tapEffectsTempo();
      event.accept();
      return true;
    }
    if (key == Qt::Key_Escape) {
      host_.resetEffectsTapTempo();
      event.accept();
      return true;
    }
  }

  if (!host_.armedEffectPattern().isEmpty()) {
    if (key == Qt::Key_Escape) {
      host_.clearEffectPattern();
      event.accept();
      return true;
    }
    if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
      // The tap is stored before the effects are pushed and announced, so both work from the
      // updated pattern.
      host_.recordEffectPatternTap(QDateTime::currentMSecsSinceEpoch());
      host_.pushEffectsToAudioProcessors();
      host_.emitEffectsChanged();
      event.accept();
      return true;
    }
  }
  return false;
}
