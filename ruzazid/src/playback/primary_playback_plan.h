// The decisions behind the operator's main Play/Stop button: whether a
// press stops, starts, arms for a second press or asks first (only in
// Safety Mode), and the button's caption and question.
#pragma once

#include <QString>

namespace zarn::qtquick {

struct PrimaryPlaybackInputs {
  QString playbackStatus;
  bool safetyMode = false;
  QString protection;
  bool armed = false;
  bool armedActionIsStop = false;
  bool windowRunning = false;
};

struct PrimaryPlaybackDecision {
  bool stopAction = false;
  bool arm = false;
  bool disarm = false;
  bool confirm = false;
  bool stop = false;
  bool start = false;
  QString actionName;
  QString message;
};

PrimaryPlaybackDecision planPrimaryPlaybackAction(const PrimaryPlaybackInputs& in);

// "confirmation" and "doubleClick" (exact, after trimming); anything else
// is "none".
QString planStartStopProtection(const QString& value);

// "singer - title", whichever is present, or empty.
QString performanceLabel(const QString& singer, const QString& title);

// Untranslated source texts, for the translator of the caller's context.
struct PrimaryPlaybackTexts {
  const char* source = "";
  QString argument;  // empty when the text takes none
};
PrimaryPlaybackTexts primaryPlaybackButtonText(bool active, bool armedForSameAction, const QString& label);
PrimaryPlaybackTexts primaryPlaybackQuestionText(bool active, const QString& label);

}  // namespace zarn::qtquick
