// The tonight bar as the operator state publishes it: the checklist's
// inputs gathered from the state and the platform at each read.
#include <QGuiApplication>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QScreen>

#include "audience/audience_checklist_row.h"
#include "rotation/tonight_bar_checklist.h"
#include "state/zarn_qt_quick_operator_state.h"

namespace zarn::qtquick {

// Takes a snapshot of the state's fields and the platform's screens and outputs, and hands it to
// tonightBarChecklist, which builds the rows. Nothing is kept between calls, so a view sees news
// only by reading again; the constructor makes both changed and recoveryStateChanged emit
// tonightBarRowsChanged for that purpose.
QVariantList ZarnQtQuickOperatorState::tonightBarRows() const {
  QList<ScreenDescriptor> screens;
  for (const QScreen* screen : QGuiApplication::screens()) screens.append({screen->name(), screen->size()});
  TonightBarInputs in;
  in.profileName = profileName_;
  in.venueName = activeDJVenueName_;
  in.activeMediaFolders = activeMediaFolderSourceCount();
  in.songCount = songCount_;
  in.mediaIndexing = mediaIndexing_;
  in.mediaIndexProgressText = mediaIndexProgressText();
  in.mediaPreflightRunning = mediaPreflightInProgress_;
  in.mediaPreflightIssues = mediaPreflightIssueCount_;
  // Only whether an output exists is passed here; the chosen device travels separately as
  // audioOutputDeviceName.
  in.audioOutputs = !QMediaDevices::audioOutputs().isEmpty();
  in.appVolume = appVolume_;
  in.audioOutputDeviceName = audioOutputDeviceName_;
  in.audienceVisible = audienceVisible_;
  in.audienceFullscreen = audienceFullscreen_;
  in.audienceScreenIndex = audienceScreenIndex_;
  // The descriptors keep the order of QGuiApplication::screens(), the same list whose size bounds
  // audienceScreenIndex_ when a screen is removed.
  in.screenLabels = audienceScreenLabels(screens);
  in.requestServerOn = remoteQueueEnabled_;
  in.recoveryAvailable = recoveryAvailable_;
  in.recoveryProtected = recoveryProtected_;
  in.recoverySaveFailed = recoverySaveFailed_;
  in.recoveryStatus = recoveryStatus_;
  in.currentTitle = currentTitle_;
  in.currentSinger = currentSinger_;
  in.playbackStatus = playbackStatus_;
  in.selectedSingerIndex = selectedSingerIndex_;
  in.selectedSingerReady = selectedSingerReadyForPlayback();
  in.selectedSingerPreviewSinger = selectedSingerPreviewSinger();
  return tonightBarChecklist(in);
}

}  // namespace zarn::qtquick
