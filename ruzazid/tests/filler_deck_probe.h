// The background music's decks as the deck tests drive them: a playlist and
// mode set straight on the operator state, and the offline output mixed in
// real time as a sound card would play it.
#pragma once

#include <QStringList>

#include <memory>

#include "audio/offline_audio_output_backend.h"
#include "operator_state_probe.h"

class FillerDeckProbe : public OperatorStateProbe {
 public:
  using OperatorStateProbe::OperatorStateProbe;
  void setTracks(const QStringList& tracks) {
    filler_.tracks = tracks;
    syncFillerMembers();
  }
  void setMode(const QString& mode) {
    filler_.mode = mode;
    syncFillerMembers();
  }
};

// Installs a fresh real-time offline output as every route's default.
inline std::shared_ptr<zarn::audio::OfflineAudioOutputBackend> installRealTimeOfflineOutput() {
  zarn::audio::OfflineAudioOutputBackend::Options options;
  options.realTimeMix = true;
  auto output = std::make_shared<zarn::audio::OfflineAudioOutputBackend>(options);
  zarn::audio::setDefaultAudioOutputBackend(output);
  return output;
}
