/*
 * Turns one snapshot of operator state into a list of row maps for the tonight bar. Each row
 * function reads the inputs, picks a text, a state and a target, and hands them to tonightBarRow,
 * which fixes the shape of the map. Some rows go through a numeric code and tonightRowState,
 * others write the state text themselves. Nothing is kept between calls, so rows depend on the
 * inputs alone and not on each other.
 */
#include "rotation/tonight_bar_checklist.h"

#include <cmath>

#include "audience/audience_checklist_row.h"

namespace zarn::qtquick {

// Code 1 has no case of its own and reaches "error" through the default, as an unknown code does.
// "neutral" has no code, so the rows that need it write it directly.
QString tonightRowState(int code) {
  switch (code) {
    case 0:
      return QStringLiteral("ok");
    case 2:
      return QStringLiteral("busy");
    case 3:
      return QStringLiteral("warn");
    default:
      return QStringLiteral("error");
  }
}

// All eight keys are present even when fixVisible is false, so a reader finds the same shape in
// each row.
QVariantMap tonightBarRow(const QString& id, const QString& label, const QString& value, const QString& state,
                          const QString& target, const QString& fixTarget, const QString& fixLabel, bool fixVisible) {
  return {{QStringLiteral("id"), id},
          {QStringLiteral("label"), label},
          {QStringLiteral("value"), value},
          {QStringLiteral("state"), state},
          {QStringLiteral("target"), target},
          {QStringLiteral("fixTarget"), fixTarget},
          {QStringLiteral("fixLabel"), fixLabel},
          {QStringLiteral("fixVisible"), fixVisible}};
}

// The order of the tests is the priority: with 0 folders and 500 songs the text is about the
// folders, and with 5 issues left while a preflight runs it is "Checking". mediaRow tests in the
// same order, which keeps its state in step with this text.
QString mediaRowValue(const TonightBarInputs& inputs) {
  if (inputs.activeMediaFolders < 1) return QStringLiteral("No enabled media folders");
  if (inputs.songCount < 1) return QStringLiteral("Library has no songs");
  if (inputs.mediaIndexing) return QStringLiteral("Indexing");
  if (inputs.mediaPreflightRunning) return QStringLiteral("Checking");
  if (inputs.mediaPreflightIssues < 1) return QStringLiteral("Ready");
  return QStringLiteral("%1 issues").arg(inputs.mediaPreflightIssues);
}

namespace {

// The venue is appended only behind a profile name, as in "Friday / Main Room"; without a profile
// the venue is left out and the row warns.
QVariantMap identityRow(const TonightBarInputs& in) {
  const bool none = in.profileName.isEmpty();
  QString value = none ? QStringLiteral("No profile") : in.profileName;
  if (!none && !in.venueName.isEmpty()) value += QStringLiteral(" / ") + in.venueName;
  return tonightBarRow(QStringLiteral("identity"), QStringLiteral("Tonight"), value,
                       none ? QStringLiteral("warn") : QStringLiteral("ok"), QStringLiteral("profiles"),
                       QStringLiteral("profiles"), QStringLiteral("Fix"), none);
}

// Indexing changes the text but not the state: that follows the song count, so a first scan with 0
// songs shows its progress text and still warns.
QVariantMap libraryRow(const TonightBarInputs& in) {
  const bool empty = in.songCount < 1;
  const QString value = in.mediaIndexing ? in.mediaIndexProgressText : QStringLiteral("%1 songs").arg(in.songCount);
  const QString target = empty ? QStringLiteral("media-settings") : QStringLiteral("library");
  return tonightBarRow(QStringLiteral("library"), QStringLiteral("Library"), value,
                       empty ? QStringLiteral("warn") : QStringLiteral("ok"), target, target,
                       empty ? QStringLiteral("Add") : QStringLiteral("Open"), empty);
}

QVariantMap mediaRow(const TonightBarInputs& in) {
  const bool unusable = in.activeMediaFolders < 1 || in.songCount < 1;
  const bool noIssues = in.mediaPreflightIssues < 1;
  // Code 3, "warn", is what remains when folders and songs exist, nothing is running and issues
  // are left. With 2 folders, 300 songs and 4 issues the row reads "4 issues", warns and leads to
  // the issue list under "Review".
  int code = 3;
  if (unusable)
    code = 1;
  else if (in.mediaIndexing || in.mediaPreflightRunning)
    code = 2;
  else if (noIssues)
    code = 0;
  // The target ignores running work: while indexing with no issues the state is "busy", yet the
  // target is already the preflight run.
  QString target = QStringLiteral("media-preflight-issues");
  if (unusable)
    target = QStringLiteral("media-settings");
  else if (noIssues)
    target = QStringLiteral("media-preflight-run");
  QString fixLabel = QStringLiteral("Review");
  if (noIssues) fixLabel = in.songCount < 1 ? QStringLiteral("Fix") : QStringLiteral("Check");
  // The fix button shows for any state but "ok", so a busy row has one too.
  const QString state = tonightRowState(code);
  return tonightBarRow(QStringLiteral("media"), QStringLiteral("Media"), mediaRowValue(in), state, target, target,
                       fixLabel, state != QLatin1String("ok"));
}

QVariantMap audioRow(const TonightBarInputs& in) {
  QString value;
  // A missing device is reported before a muted volume, since the volume means nothing without an
  // output.
  if (!in.audioOutputs) {
    value = QStringLiteral("No audio output device");
  } else if (in.appVolume <= 0.0) {
    value = QStringLiteral("App volume is muted");
  } else {
    const QString device = in.audioOutputDeviceName.isEmpty() ? QStringLiteral("System Default")
                                                              : in.audioOutputDeviceName;
    // The last percent sign has no digit after it, so arg() leaves it in the text. A volume of
    // 0.756 gives 75.6, rounded to 76, and the text ends in "App 76%".
    value = QStringLiteral("%1 / App %2%").arg(device).arg(std::llround(in.appVolume * 100.0));
  }
  // These are the two conditions that chose a problem text above; a new problem text needs its
  // condition here too, or the row would show it as "ok".
  const bool error = !in.audioOutputs || in.appVolume <= 0.0;
  return tonightBarRow(QStringLiteral("audio"), QStringLiteral("Audio"), value, tonightRowState(error ? 1 : 0),
                       QStringLiteral("audio-settings"), QStringLiteral("audio-settings"), QStringLiteral("Fix"),
                       error);
}

// audienceChecklistRow decides everything here, the state text included, so no code is involved.
// The screen count is taken from the label list, which keeps the two in agreement.
QVariantMap audienceRow(const TonightBarInputs& in) {
  const ChecklistRowFields row =
      audienceChecklistRow(in.audienceVisible, in.audienceFullscreen, in.audienceScreenIndex, in.screenLabels,
                           static_cast<int>(in.screenLabels.size()));
  return tonightBarRow(QStringLiteral("audience"), QStringLiteral("Audience"), row.value, row.state, row.target,
                       row.fixTarget, row.fixLabel, row.fixVisible);
}

// A closed server is a valid way to run, so the row is "neutral" and its fix button stays hidden
// in both cases, though label and target are filled.
QVariantMap remoteRow(const TonightBarInputs& in) {
  const bool on = in.requestServerOn;
  const QString target = on ? QStringLiteral("remote-queue") : QStringLiteral("remote-settings");
  return tonightBarRow(QStringLiteral("remote"), QStringLiteral("Remote"),
                       on ? QStringLiteral("Live") : QStringLiteral("Closed"),
                       on ? QStringLiteral("ok") : QStringLiteral("neutral"), target, target,
                       on ? QStringLiteral("Open") : QStringLiteral("Set"), false);
}

QVariantMap recoveryRow(const TonightBarInputs& in) {
  QString value;
  // A failed save outranks protection for the text, so with both flags set the row shows
  // recoveryStatus; the state is "error" either way.
  if (in.recoverySaveFailed)
    value = in.recoveryStatus;
  else if (in.recoveryProtected)
    value = QStringLiteral("Recovery is protected");
  else if (in.recoveryAvailable)
    value = in.recoveryStatus.isEmpty() ? QStringLiteral("Ready") : in.recoveryStatus;
  else
    value = QStringLiteral("No saved recovery yet");
  // Code 0 is left only when a recovery is available and neither flag is set; any other outcome
  // also shows the fix button.
  int code = 0;
  if (in.recoveryProtected || in.recoverySaveFailed)
    code = 1;
  else if (!in.recoveryAvailable)
    code = 3;
  return tonightBarRow(QStringLiteral("recovery"), QStringLiteral("Recovery"), value, tonightRowState(code),
                       QStringLiteral("recovery-sessions"), QStringLiteral("recovery-sessions"),
                       QStringLiteral("Review"), code != 0);
}

QVariantMap nextRow(const TonightBarInputs& in) {
  const bool loaded = !in.currentTitle.isEmpty();
  const bool ready = in.selectedSingerReady;
  const bool noSinger = in.selectedSingerIndex < 0;
  QString value;
  // A loaded title outranks a ready singer. The two-argument arg() fills both places in one pass,
  // so a "%2" inside a singer's name is not replaced.
  if (loaded)
    value = QStringLiteral("%1 - %2").arg(in.currentSinger, in.playbackStatus);
  else if (ready)
    value = QStringLiteral("%1 ready").arg(in.selectedSingerPreviewSinger);
  else
    value = noSinger ? QStringLiteral("Choose singer") : QStringLiteral("Choose song");
  QString target = QStringLiteral("search");
  QString fixLabel = QStringLiteral("Song");
  // The branches follow the order used for the text, so text and target agree: index 3 with the
  // singer not ready gives "Choose song", target "search" and label "Song", while index -1 gives
  // "Choose singer" and "add-singer".
  if (loaded || ready) {
    target = QStringLiteral("queue");
    fixLabel = QStringLiteral("Queue");
  } else if (noSinger) {
    target = QStringLiteral("add-singer");
    fixLabel = QStringLiteral("Singer");
  }
  return tonightBarRow(QStringLiteral("next"), QStringLiteral("Next"), value,
                       loaded || ready ? QStringLiteral("ok") : QStringLiteral("neutral"), target, target, fixLabel,
                       target == QLatin1String("add-singer") || target == QLatin1String("search"));
}

}  // namespace

QVariantList tonightBarChecklist(const TonightBarInputs& inputs) {
  return {identityRow(inputs), libraryRow(inputs), mediaRow(inputs),    audioRow(inputs),
          audienceRow(inputs), remoteRow(inputs),  recoveryRow(inputs), nextRow(inputs)};
}

}  // namespace zarn::qtquick
