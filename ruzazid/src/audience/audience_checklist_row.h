// The audience window as the tonight bar summarises it, and the labels of
// the attached screens the interface offers for it.
#pragma once

#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

namespace zarn::qtquick {

struct ScreenDescriptor {
  QString name;
  QSize size;
  // Top-left corner in virtual-desktop pixels.
  QPoint position;
  bool primary = false;
};

// "n: name (w x h)" for each screen, n from 1; an unnamed screen is
// "Display n".
QStringList audienceScreenLabels(const QList<ScreenDescriptor>& screens);

// One chip of the tonight bar, without its id and caption.
struct ChecklistRowFields {
  QString value;
  QString state;  // "ok", "warn", "error", "busy" or "neutral"
  QString target;
  QString fixTarget;
  QString fixLabel;
  bool fixVisible = false;
};

// Where the audience window is: hidden, on a screen that is gone, on the
// operator's own display (screen 0 when two or more are attached), on a
// chosen screen, or alone on the only one.
ChecklistRowFields audienceChecklistRow(bool visible, bool fullscreen, int screenIndex, const QStringList& labels,
                                        int screenCount);

}  // namespace zarn::qtquick
