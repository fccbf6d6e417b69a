// The operator state's shell layout: the two column fractions (set freely
// while a divider is dragged, written when it is released), the three
// collapsed panels (written at once), the layout reset, and the monitor
// dialogs open on with the geometry of the chosen screen. GUI thread only.
#include <QSettings>

#include <algorithm>
#include <cmath>

#include "diagnostics/screen_inventory.h"
#include "state/zarn_qt_quick_operator_state.h"

namespace zarn::qtquick {

// Holds the column widths, panel states and dialog monitor, each limited or compared before it is
// stored. The fraction setters only update memory and signal, so a drag causes no writes; panel
// changes and the reset go through persistShellLayout, which writes whatever fractions are current
// too. A value that is not finite is replaced before clamping, because clamp would let NaN
// through. The dialog geometry is looked up from the chosen index on each read.
void ZarnQtQuickOperatorState::setMainSingerColumnFraction(double value) {
  const double fraction = std::clamp(std::isfinite(value) ? value : 0.36, 0.05, 0.8);
  if (std::abs(fraction - mainSingerColumnFraction_) < 0.0001) return;
  mainSingerColumnFraction_ = fraction;
  emit shellLayoutChanged();
}

void ZarnQtQuickOperatorState::setMainQueueColumnFraction(double value) {
  const double fraction = std::clamp(std::isfinite(value) ? value : 0.22, 0.05, 0.8);
  // Steps below 0.0001 are ignored, so moving from 0.22 to 0.22005 sends no signal, while 0.9 is
  // first cut to 0.8.
  if (std::abs(fraction - mainQueueColumnFraction_) < 0.0001) return;
  mainQueueColumnFraction_ = fraction;
  emit shellLayoutChanged();
}

void ZarnQtQuickOperatorState::storeCollapsedPanel(bool& field, bool value) {
  if (field == value) return;
  // The reference is to a member that captureGeneralSettings reads, so it must be set before the
  // write or the old state would be stored.
  field = value;
  persistShellLayout();
  emit shellLayoutChanged();
}

void ZarnQtQuickOperatorState::setRuzazidPanelCollapsed(bool value) { storeCollapsedPanel(ruzazidPanelCollapsed_, value); }
void ZarnQtQuickOperatorState::setUtilityPanelCollapsed(bool value) { storeCollapsedPanel(utilityPanelCollapsed_, value); }

void ZarnQtQuickOperatorState::persistShellLayout() {
  QSettings store;
  writeGeneralSettings(store, captureGeneralSettings());
}

void ZarnQtQuickOperatorState::resetShellLayout() {
  // The members are set directly instead of through their setters, so the reset makes one write
  // and one layout signal. The fractions equal the fallbacks used above.
  mainSingerColumnFraction_ = 0.36;
  mainQueueColumnFraction_ = 0.22;
  ruzazidPanelCollapsed_ = false;
  fillerPanelCollapsed_ = false;
  utilityPanelCollapsed_ = false;
  persistShellLayout();
  status_ = QStringLiteral("Reset app layout");
  emit shellLayoutChanged();
  emit shellLayoutReset();
  emit changed();
}

// ---- Dialog screen ----

void ZarnQtQuickOperatorState::setDialogScreenIndex(int value) {
  // Monitors count from 0 and -1 means automatic. With two monitors a request for 5 becomes 1;
  // with none the range shrinks to -1 alone.
  const int upper = static_cast<int>(collectScreenInventory().size()) - 1;
  const int index = std::clamp(value, -1, std::max(-1, upper));
  if (index == dialogScreenIndex_) return;
  dialogScreenIndex_ = index;
  status_ = index == -1 ? QStringLiteral("Dialogs will open automatically")
                        : QStringLiteral("Dialogs will open on monitor %1").arg(index + 1);
  saveSettings(false);
  emit changed();
}

QStringList ZarnQtQuickOperatorState::dialogScreenNames() const {
  // Auto comes first, so a position in this list is one higher than the index it stands for:
  // position 0 is -1 and position 1 is monitor 0.
  QStringList names{QStringLiteral("Auto")};
  names.append(screenInventoryNames(collectScreenInventory()));
  return names;
}

QVariantList ZarnQtQuickOperatorState::dialogScreenRows() const {
  return screenInventoryRows(collectScreenInventory());
}

int ZarnQtQuickOperatorState::dialogScreenX() const { return screenGeometryForIndex(dialogScreenIndex_).x(); }
int ZarnQtQuickOperatorState::dialogScreenY() const { return screenGeometryForIndex(dialogScreenIndex_).y(); }
int ZarnQtQuickOperatorState::dialogScreenWidth() const { return screenGeometryForIndex(dialogScreenIndex_).width(); }
int ZarnQtQuickOperatorState::dialogScreenHeight() const {
  return screenGeometryForIndex(dialogScreenIndex_).height();
}

}  // namespace zarn::qtquick
