// The connected screens as the platform lists them: index, name, primary
// flag, full and available geometry (the full one when the platform gives
// no valid available geometry). Read afresh on every call; GUI thread.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace zarn::qtquick {

struct ScreenEntry {
  int index = 0;
  QString name;
  bool primary = false;
  QRect geometry;
  QRect availableGeometry;
};

// Empty without a GUI application.
QList<ScreenEntry> collectScreenInventory();
// The available geometry of the screen at the index, of the primary screen
// when the index names none, empty when there is no screen.
QRect screenGeometryForIndex(int index);
// "[%1] - %2  %3x%4": number, name, full width and height.
QStringList screenInventoryNames(const QList<ScreenEntry>& screens);
QVariantList screenInventoryRows(const QList<ScreenEntry>& screens);
// The hardware inventory's "displays": 13 keys per screen, the rectangles
// nested and flat.
QJsonArray screenInventoryJson(const QList<ScreenEntry>& screens);
QJsonObject rectToJson(const QRect& rect);

}  // namespace zarn::qtquick
