#include "diagnostics/screen_inventory.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVariantMap>

namespace zarn::qtquick {

QList<ScreenEntry> collectScreenInventory() {
  QList<ScreenEntry> entries;
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return entries;
  const QList<QScreen*> screens = QGuiApplication::screens();
  const QScreen* primary = QGuiApplication::primaryScreen();
  for (qsizetype i = 0; i < screens.size(); ++i) {
    const QScreen* screen = screens.at(i);
    ScreenEntry entry;
    entry.index = static_cast<int>(i);
    entry.name = screen->name();
    entry.primary = screen == primary;
    entry.geometry = screen->geometry();
    const QRect available = screen->availableGeometry();
    entry.availableGeometry = available.isValid() ? available : entry.geometry;
    entries.append(entry);
  }
  return entries;
}

QRect screenGeometryForIndex(int index) {
  const QList<ScreenEntry> screens = collectScreenInventory();
  if (screens.isEmpty()) return {};
  if (index >= 0 && index < screens.size()) return screens.at(index).availableGeometry;
  for (const ScreenEntry& screen : screens) {
    if (screen.primary) return screen.availableGeometry;
  }
  return screens.constFirst().availableGeometry;
}

QStringList screenInventoryNames(const QList<ScreenEntry>& screens) {
  QStringList names;
  for (const ScreenEntry& screen : screens) {
    names.append(QStringLiteral("[%1] - %2  %3x%4")
                     .arg(screen.index + 1)
                     .arg(screen.name)
                     .arg(screen.geometry.width())
                     .arg(screen.geometry.height()));
  }
  return names;
}

QVariantList screenInventoryRows(const QList<ScreenEntry>& screens) {
  QVariantList rows;
  for (const ScreenEntry& screen : screens) {
    rows.append(QVariantMap{{QStringLiteral("number"), screen.index + 1},
                            {QStringLiteral("name"), screen.name},
                            {QStringLiteral("primary"), screen.primary},
                            {QStringLiteral("x"), screen.geometry.x()},
                            {QStringLiteral("y"), screen.geometry.y()},
                            {QStringLiteral("width"), screen.geometry.width()},
                            {QStringLiteral("height"), screen.geometry.height()},
                            {QStringLiteral("availableX"), screen.availableGeometry.x()},
                            {QStringLiteral("availableY"), screen.availableGeometry.y()},
                            {QStringLiteral("availableWidth"), screen.availableGeometry.width()},
                            {QStringLiteral("availableHeight"), screen.availableGeometry.height()}});
  }
  return rows;
}

}  // namespace zarn::qtquick
