// The output device all three routes play on: the chosen id (empty: the
// system default), the rows the settings show, and the hand-over to the
// routes whenever the choice or the system's devices change.
#include "audio/audio_output_rows.h"
#include "state/zarn_qt_quick_operator_state.h"

namespace zarn::qtquick {

void ZarnQtQuickOperatorState::refreshAudioOutputDevices() {
  refreshAudioOutputRows();
  emit changed();
  emit diagnosticsChanged();
}

void ZarnQtQuickOperatorState::resolveAudioOutputChoice() {
  const std::shared_ptr<audio::AudioOutputBackend> backend = audio::defaultAudioOutputBackend();
  const audio::AudioOutputChoice choice =
      audio::buildAudioOutputRows(audioOutputDeviceId_, backend->defaultOutput(), backend->outputs());
  audioOutputDeviceId_ = choice.id;
  audioOutputOptions_ = choice.rows;
  audioOutputDeviceName_ = choice.name;
}

void ZarnQtQuickOperatorState::refreshAudioOutputRows() {
  resolveAudioOutputChoice();
  for (ZarnQtQuickAudioProcessor* route : {mainAudioPipeline_, fillerAudioPipelineA_, fillerAudioPipelineB_}) {
    if (route != nullptr) route->setOutputDeviceId(audioOutputDeviceId_);
  }
  storeHardwareInventory();
}

void ZarnQtQuickOperatorState::setAudioOutputDeviceId(const QString& deviceId) {
  const QString id = deviceId.trimmed();
  if (id == audioOutputDeviceId_) return;
  audioOutputDeviceId_ = id;
  refreshAudioOutputDevices();
  status_ = id.isEmpty() ? QStringLiteral("Audio output follows System Default")
                         : QStringLiteral("Audio output set to %1").arg(audioOutputDeviceName_);
  saveSettings(false);
  emit changed();
}

}  // namespace zarn::qtquick
