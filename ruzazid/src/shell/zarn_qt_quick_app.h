// The application shell: owns the layout model, the operator state, the
// update client, the service controllers and the interface engine (with
// its two image providers), publishes them to the interface document Main,
// and routes application-wide keys and every quit request through Main's
// quit flow. One per run, on the interface thread.
#pragma once

#include <QObject>
#include <QQmlApplicationEngine>

#include <memory>

#include "diagnostics/zarn_diagnostic_upload_controller.h"
#include "diagnostics/zarn_frame_pacing.h"
#include "diagnostics/zarn_performance_sync_controller.h"
#include "layout/zarn_qt_quick_layout_model.h"
#include "music/zarn_filler_deck_player.h"
#include "service_link/zarn_live_support.h"
#include "shell/native_window_integration.h"
#include "state/zarn_qt_quick_operator_state.h"
#include "update/zarn_update_controller.h"

namespace zarn::qtquick {

class ZarnQtQuickApp : public QObject {
  Q_OBJECT

 public:
  ZarnQtQuickApp();
  ~ZarnQtQuickApp() override;

  // Loads Main once; false when it produced no root object.
  bool load();

  ZarnQtQuickOperatorState& operatorState() { return operatorState_; }
  ZarnUpdateController& updateController() { return updateController_; }
  ZarnFramePacing& framePacing() { return framePacing_; }
  ZarnPerformanceSyncController& performanceSync() { return performanceSync_; }
  ZarnLiveSupport& liveSupport() { return liveSupport_; }
  bool installQuitApproved() const { return installQuitApproved_; }
  // The main window, or null while none exists.
  QObject* rootObject() const;

 public slots:
  void restoreOperatorWindow();
  // Ends the run with 0 after the one-time shutdown of the operator state.
  void finishQuit();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool filterKey(QObject* watched, QKeyEvent* event);
  void publishSystemMenuColors();
  void updatePlaybackActivity();
  void confirmUpdatedStart();
  void hookMainWindow(QQuickWindow* window);
  void unhookMainWindow();
  QQuickWindow* mainWindow() const;

  NativeWindowHandle nativeWindowHandle_ = 0;
  QMetaObject::Connection updatedStartWatch_;
  bool installQuitApproved_ = false;
  ZarnQtQuickLayoutModel layout_;
  ZarnQtQuickOperatorState operatorState_;
  // The music decks' players: made with the interface, gone before the state.
  std::unique_ptr<ZarnFillerDeckPlayers> fillerDeckPlayers_;
  ZarnPerformanceSyncController performanceSync_;
  ZarnUpdateController updateController_;
  ZarnDiagnosticUploadController diagnosticUploads_;
  ZarnLiveSupport liveSupport_;
  ZarnFramePacing framePacing_;
  QQmlApplicationEngine engine_;
};

}  // namespace zarn::qtquick
