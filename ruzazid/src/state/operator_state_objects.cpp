// Read accessors of the properties that answer an owned object or ask
// another part of the program rather than a stored value.
#include "state/zarn_qt_quick_operator_state.h"

#include <QGuiApplication>
#include <QWindow>

namespace zarn::qtquick {

// Answers properties with pointers to objects that stay owned elsewhere, so callers must not
// delete them. Most are plain member reads, but the catalog upload is created on demand and the
// audio taps are reached through their pipelines, giving null while a pipeline is absent. The
// const casts exist because these getters are const while their callers need mutable objects. The
// focused window is asked for only under a QGuiApplication; with a plain core application the
// answer is null.
QObject* ZarnQtQuickOperatorState::focusedWindow() const {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr ? QGuiApplication::focusWindow()
                                                                                : nullptr;
}

QObject* ZarnQtQuickOperatorState::catalogUpload() const {
  // Made on first read; never while shutting down.
  if (!catalogUpload_ && !shuttingDown_.load()) {
    // Parented to the operator state, which deletes it at the latest. Once shutdown has begun, an
    // object made earlier is still returned, but a first read gives null.
    catalogUpload_ = new ZarnCatalogUpload(QString(), const_cast<ZarnQtQuickOperatorState*>(this));
  }
  return catalogUpload_.data();
}

QObject* ZarnQtQuickOperatorState::library() const { return library_; }
QObject* ZarnQtQuickOperatorState::recording() const { return recording_; }
QObject* ZarnQtQuickOperatorState::adTracking() const { return adTracking_.get(); }

// The controller is a direct member, so its address stays the same and is valid exactly as long as
// the operator state.
QObject* ZarnQtQuickOperatorState::soundboard() const {
  return const_cast<ZarnSoundboardController*>(&soundboardController_);
}

QObject* ZarnQtQuickOperatorState::nhl() const { return nhl_; }
QObject* ZarnQtQuickOperatorState::mainAudioPipeline() const { return mainAudioPipeline_; }
QObject* ZarnQtQuickOperatorState::fillerAudioPipelineA() const { return fillerAudioPipelineA_; }
QObject* ZarnQtQuickOperatorState::fillerAudioPipelineB() const { return fillerAudioPipelineB_; }

ZarnLyricProjection* ZarnQtQuickOperatorState::lyricPresentation() const {
  return const_cast<ZarnLyricProjection*>(&lyricProjection_);
}

ZarnRemoteAccess* ZarnQtQuickOperatorState::remoteAccess() const { return remoteAccess_; }

// Each route is its own tap of decoded audio.
QObject* ZarnQtQuickOperatorState::mainAudioBufferOutput() const {
  return mainAudioPipeline_ ? mainAudioPipeline_->audioBufferOutput() : nullptr;
}
QObject* ZarnQtQuickOperatorState::fillerDeckAAudioBufferOutput() const {
  return fillerAudioPipelineA_ ? fillerAudioPipelineA_->audioBufferOutput() : nullptr;
}
QObject* ZarnQtQuickOperatorState::fillerDeckBAudioBufferOutput() const {
  return fillerAudioPipelineB_ ? fillerAudioPipelineB_->audioBufferOutput() : nullptr;
}

QStringList ZarnQtQuickOperatorState::themePresetOptions() const { return builtInThemePresetIds(); }
QStringList ZarnQtQuickOperatorState::skinPresetOptions() const { return builtInThemePresetIds(); }

}  // namespace zarn::qtquick
