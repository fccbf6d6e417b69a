// The application shell: owns the operator state, the update client and
// the interface engine, publishes them to the interface document Main,
// and routes application-wide keys and every quit request through Main's
// quit flow. One per run, on the interface thread.
#pragma once

#include <QObject>
#include <QQmlApplicationEngine>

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

  bool installQuitApproved_ = false;
  ZarnQtQuickOperatorState operatorState_;
  ZarnUpdateController updateController_;
  QQmlApplicationEngine engine_;
};

}  // namespace zarn::qtquick
