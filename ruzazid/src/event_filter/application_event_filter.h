// The operator application's event filter: what must work whatever window
// or control has the keyboard focus. It keeps the profile login window in
// front while a profile must be chosen at start-up, gives the shortcut
// system first look at key presses (function-row learning, action keys),
// and takes the keys of the effects tap tempo and of an armed effect pattern.
//
// The owner installs one QObject as event filter of the application and of
// every window, and its eventFilter override returns filter(watched, event)
// (false: hand the event on to QObject::eventFilter). Interface thread only.
// Automatic key repeats are never acted on or consumed.
#pragma once

#include <QString>
#include <QtGlobal>

class QEvent;
class QKeyEvent;
class QObject;

// What the filter reads and runs on its owner.
class ZarnApplicationEventFilterHost {
 public:
  virtual ~ZarnApplicationEventFilterHost() = default;

  virtual bool startupProfileSelectionRequired() const = 0;
  virtual bool effectsTapOverrideActive() const = 0;
  // Empty when no pattern is armed.
  virtual QString armedEffectPattern() const = 0;

  // The shortcut system: true when it took the key (the event is consumed).
  virtual bool handleFunctionRowLearningKey(const QKeyEvent& event) = 0;
  virtual bool handleActionKeyPress(const QKeyEvent& event) = 0;

  virtual void tapEffectsTempo() = 0;
  virtual void resetEffectsTapTempo() = 0;
  virtual void clearEffectPattern() = 0;
  // Stores what recordEffectPatternTap answers for the armed pattern's tap
  // list, timing and tap counter at this time (ms since the epoch).
  virtual void recordEffectPatternTap(qint64 nowMilliseconds) = 0;
  virtual void pushEffectsToAudioProcessors() = 0;
  // Emits the owner's effectsChanged signal.
  virtual void emitEffectsChanged() = 0;
};

class ZarnApplicationEventFilter {
 public:
  explicit ZarnApplicationEventFilter(ZarnApplicationEventFilterHost& host) : host_(host) {}

  // True when the event is consumed.
  bool filter(QObject* watched, QEvent* event);

 private:
  bool filterProfileLoginWindow(QObject* watched, QEvent* event);
  bool filterKeyPress(QKeyEvent& event);

  ZarnApplicationEventFilterHost& host_;
};
