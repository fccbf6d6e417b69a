// Where the audience window goes: the show, hide and fullscreen reducers,
// the screen index helpers, and the corner the window is moved to.
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include "audience/audience_checklist_row.h"

namespace zarn::qtquick {

struct AudienceWindowChange {
  int screenIndex = 0;
  bool visible = false;
  bool fullscreen = false;
  QString status;
};

AudienceWindowChange audienceWindowAfterHide(int screenIndex);
// Shown off the primary screen when there are two or more; primaryIndex -1
// when the primary is not among them.
AudienceWindowChange audienceWindowAfterShow(int screenIndex, bool fullscreen, int screenCount, int primaryIndex);
AudienceWindowChange audienceWindowAfterFullscreenToggle(int screenIndex, bool fullscreen);

int clampedAudienceScreenIndex(int index, int screenCount);
int nextAudienceScreenIndex(int index, int screenCount);

// The connected screens in the platform's order (the name trimmed, or
// "Monitor n" when the platform gives none), and the primary's index.
QList<ScreenDescriptor> audienceScreenDescriptors();
int audiencePrimaryScreenIndex();
// The primary's geometry, else the first screen's; null with no screen.
QRect audienceFallbackScreenRect(const QList<ScreenDescriptor>& screens);
QPoint audienceScreenTopLeft(const QList<ScreenDescriptor>& screens, int index, const QRect& fallback);

}  // namespace zarn::qtquick
