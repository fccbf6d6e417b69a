// The recording bridge: the recording controller's state republished as
// the operator state's "recording..." properties, its commands forwarded,
// and the settings saved whenever a recording preference changes.
#include "state/zarn_qt_quick_operator_state.h"

#include <QUrl>

namespace zarn::qtquick {

// Passes the recording controller's state and commands through the operator state without keeping
// a copy, so a read reflects the controller at that moment. Preference setters let the controller
// decide: its return value tells whether settings need saving, while commands such as stop or show
// save nothing here. Starting is the one command that adds data, giving the controller the loaded
// media first. recording_ is used without a null check throughout, so it must exist before any of
// these is called.
bool ZarnQtQuickOperatorState::recordingDialogVisible() const { return recording_->dialogVisible(); }
bool ZarnQtQuickOperatorState::recordingArmed() const { return recording_->armed(); }
QString ZarnQtQuickOperatorState::recordingDestinationFolder() const { return recording_->destinationFolder(); }
QString ZarnQtQuickOperatorState::recordingDefaultFormat() const { return recording_->defaultFormat(); }
bool ZarnQtQuickOperatorState::recordingSplitTracks() const { return recording_->splitTracks(); }
bool ZarnQtQuickOperatorState::recordingIncludeDeviceInputs() const { return recording_->includeDeviceInputs(); }
bool ZarnQtQuickOperatorState::recordingIncludeAppSources() const { return recording_->includeAppSources(); }
bool ZarnQtQuickOperatorState::recordingAutoStartWithPerformance() const {
  return recording_->autoStartWithPerformance();
}
bool ZarnQtQuickOperatorState::recordingOpenFolderAfterStop() const { return recording_->openFolderAfterStop(); }

// A changed preference saves (the controller's own relay saved already;
// this later save supersedes that one's queued document write).
void ZarnQtQuickOperatorState::setRecordingDestinationFolder(const QString& value) {
  // The save depends on the setter's result, so a refused or unchanged value does not cause a
  // write.
  if (recording_->setDestinationFolder(value)) saveSettings(false);
}
void ZarnQtQuickOperatorState::setRecordingDefaultFormat(const QString& value) {
  if (recording_->setDefaultFormat(value)) saveSettings(false);
}
void ZarnQtQuickOperatorState::setRecordingSplitTracks(bool value) {
  if (recording_->setSplitTracks(value)) saveSettings(false);
}
void ZarnQtQuickOperatorState::setRecordingIncludeDeviceInputs(bool value) {
  if (recording_->setIncludeDeviceInputs(value)) saveSettings(false);
}
void ZarnQtQuickOperatorState::setRecordingIncludeAppSources(bool value) {
  if (recording_->setIncludeAppSources(value)) saveSettings(false);
}
void ZarnQtQuickOperatorState::setRecordingAutoStartWithPerformance(bool value) {
  if (recording_->setAutoStartWithPerformance(value)) saveSettings(false);
}
void ZarnQtQuickOperatorState::setRecordingOpenFolderAfterStop(bool value) {
  if (recording_->setOpenFolderAfterStop(value)) saveSettings(false);
}

void ZarnQtQuickOperatorState::setRecordingDestinationFolderUrl(const QString& url) {
  const QUrl parsed(url);
  const QString folder = parsed.isLocalFile() ? parsed.toLocalFile() : url;
  if (recording_->setDestinationFolder(folder)) saveSettings(false);
}

void ZarnQtQuickOperatorState::resetRecordingDestinationFolder() {
  // Follows the same rule as the setters: settings are saved only when the controller reports
  // true.
  if (recording_->resetDestinationFolder()) saveSettings(false);
}

void ZarnQtQuickOperatorState::startRecording() {
  // The bundle carries the karaoke media that was playing.
  recording_->setCurrentRuzazidAssets(currentPath_, currentCdgPath());
  // Comes after the media paths are set, so the recording starts with the song loaded at this
  // moment. This method does not pass on songs loaded later.
  recording_->start();
}

// Leaves the media paths given at the start in place; the next startRecording replaces them.
void ZarnQtQuickOperatorState::stopRecording() { recording_->stop(); }
void ZarnQtQuickOperatorState::showRecordingDialog() { recording_->showDialog(); }
void ZarnQtQuickOperatorState::hideRecordingDialog() { recording_->hideDialog(); }
void ZarnQtQuickOperatorState::openRecordingDestinationFolder() { recording_->openDestinationFolder(); }
void ZarnQtQuickOperatorState::openRecordingPreview() { recording_->openPreview(); }

}  // namespace zarn::qtquick
