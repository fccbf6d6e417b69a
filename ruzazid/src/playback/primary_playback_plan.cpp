/*
 * Turns the playback status and the protection setting into one of three outcomes: ask for
 * confirmation, arm for a second press, or act at once and disarm. Nothing is remembered here, so
 * the armed state and its running window have to come back in the inputs of the next press. The
 * captions and questions are chosen separately, from whether playback is active and whether a
 * label is known.
 */
#include "playback/primary_playback_plan.h"

#include <QCoreApplication>

// Translated where the operator state shows them.
#define ZARN_OPERATOR_TEXT(text) QT_TRANSLATE_NOOP("zarn::qtquick::ZarnQtQuickOperatorState", text)

namespace zarn::qtquick {

PrimaryPlaybackDecision planPrimaryPlaybackAction(const PrimaryPlaybackInputs& in) {
  PrimaryPlaybackDecision decision;
  // Paused counts as active, so a press then stops and does not resume; any other status means
  // start.
  decision.stopAction = in.playbackStatus == QLatin1String("playing") || in.playbackStatus == QLatin1String("paused");
  if (in.safetyMode && in.protection == QLatin1String("confirmation")) {
    decision.confirm = true;
    decision.actionName = decision.stopAction ? QStringLiteral("stop") : QStringLiteral("start");
    decision.message =
        decision.stopAction ? QStringLiteral("Confirm stopping playback") : QStringLiteral("Confirm starting playback");
    return decision;
  }
  const bool doubleClick = in.safetyMode && in.protection == QLatin1String("doubleClick");
  // The second press must mean the same as the first. If Play was armed and playback has begun
  // since, the press now means stop, so it arms again for Stop and stops nothing yet.
  if (!doubleClick || (in.armed && in.armedActionIsStop == decision.stopAction && in.windowRunning)) {
    decision.disarm = true;
    decision.stop = decision.stopAction;
    decision.start = !decision.stopAction;
    return decision;
  }
  decision.arm = true;
  decision.message = decision.stopAction ? QStringLiteral("Activate Stop again") : QStringLiteral("Activate Play again");
  return decision;
}

// planPrimaryPlaybackAction compares the protection untrimmed, so a value with spaces around it
// counts there as no protection unless it passes through here first.
QString planStartStopProtection(const QString& value) {
  const QString trimmed = value.trimmed();
  if (trimmed == QLatin1String("confirmation") || trimmed == QLatin1String("doubleClick")) return trimmed;
  return QStringLiteral("none");
}

QString performanceLabel(const QString& singer, const QString& title) {
  if (!singer.isEmpty() && !title.isEmpty()) return QStringLiteral("%1 - %2").arg(singer, title);
  return !singer.isEmpty() ? singer : title;
}

// The label is returned apart from the source text, because a translation is looked up by the
// exact literal that ZARN_OPERATOR_TEXT marks; the %1 is still to be filled.
PrimaryPlaybackTexts primaryPlaybackButtonText(bool active, bool armedForSameAction, const QString& label) {
  if (armedForSameAction) {
    if (active) return label.isEmpty() ? PrimaryPlaybackTexts{ZARN_OPERATOR_TEXT("Stop again"), {}} : PrimaryPlaybackTexts{ZARN_OPERATOR_TEXT("Stop %1 again"), label};
    return label.isEmpty() ? PrimaryPlaybackTexts{ZARN_OPERATOR_TEXT("Play again"), {}} : PrimaryPlaybackTexts{ZARN_OPERATOR_TEXT("Start %1 again"), label};
  }
  if (active) return label.isEmpty() ? PrimaryPlaybackTexts{ZARN_OPERATOR_TEXT("Stop"), {}} : PrimaryPlaybackTexts{ZARN_OPERATOR_TEXT("Stop %1"), label};
  return label.isEmpty() ? PrimaryPlaybackTexts{ZARN_OPERATOR_TEXT("Load next"), {}} : PrimaryPlaybackTexts{ZARN_OPERATOR_TEXT("Start %1"), label};
}

PrimaryPlaybackTexts primaryPlaybackQuestionText(bool active, const QString& label) {
  if (active)
    return label.isEmpty() ? PrimaryPlaybackTexts{ZARN_OPERATOR_TEXT("Stop the current performance?"), {}}
                           : PrimaryPlaybackTexts{ZARN_OPERATOR_TEXT("Stop %1?"), label};
  return label.isEmpty() ? PrimaryPlaybackTexts{ZARN_OPERATOR_TEXT("Load and start the next eligible singer?"), {}}
                         : PrimaryPlaybackTexts{ZARN_OPERATOR_TEXT("Start %1?"), label};
}

}  // namespace zarn::qtquick
