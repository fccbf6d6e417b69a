/*
 * Builds the texts the interface shows about the audience window: numbered screen labels, and one
 * chip describing where the window is. The labels come back in as an argument of the chip
 * function, which picks one by zero-based index although the label itself counts from 1.
 */
#include "audience/audience_checklist_row.h"

namespace zarn::qtquick {

QStringList audienceScreenLabels(const QList<ScreenDescriptor>& screens) {
  QStringList labels;
  labels.reserve(screens.size());
  for (qsizetype k = 1; k <= screens.size(); ++k) {
    const ScreenDescriptor& screen = screens.at(k - 1);
    QString name = screen.name.trimmed();
    if (name.isEmpty()) name = QStringLiteral("Display %1").arg(k);
    labels.append(QStringLiteral("%1: %2 (%3 x %4)").arg(k).arg(name).arg(screen.size.width()).arg(screen.size.height()));
  }
  return labels;
}

ChecklistRowFields audienceChecklistRow(bool visible, bool fullscreen, int screenIndex, const QStringList& labels,
                                        int screenCount) {
  const QString mode = fullscreen ? QStringLiteral("Fullscreen") : QStringLiteral("Windowed");
  // The label list and the screen count are separate arguments, so an index the list does not
  // reach gets a plain word.
  const QString label =
      screenIndex >= 0 && screenIndex < labels.size() ? labels.at(screenIndex) : QStringLiteral("Display");
  const bool missing = visible && (screenIndex < 0 || screenIndex >= screenCount);
  const bool operatorDisplay = visible && !missing && screenCount >= 2 && screenIndex == 0;
  ChecklistRowFields row;
  if (!visible)
    row.value = QStringLiteral("Hidden");
  else if (missing)
    row.value = QStringLiteral("%1 - display missing").arg(mode);
  else if (screenCount > 1 && operatorDisplay)
    row.value = QStringLiteral("%1 - operator display").arg(mode);
  else if (screenCount > 1)
    row.value = QStringLiteral("%1 - %2").arg(mode, label);
  else
    row.value = QStringLiteral("%1 fallback").arg(mode);
  // The operator's own display warns without offering a fix: visible, fullscreen, index 0 of 2
  // screens gives "Fullscreen - operator display", "warn" and fixVisible false.
  row.state = !visible || missing || operatorDisplay ? QStringLiteral("warn") : QStringLiteral("ok");
  row.target = visible ? QStringLiteral("audience-settings") : QStringLiteral("audience-show");
  row.fixTarget = row.target;
  row.fixLabel = visible ? QStringLiteral("Set") : QStringLiteral("Show");
  row.fixVisible = !visible || missing;
  return row;
}

}  // namespace zarn::qtquick
