/*
 * Takes a snapshot of the screens Qt reports and turns it into the forms its callers need.
 * collectScreenInventory builds the entries, and the names, rows and JSON functions only format a
 * list handed to them, so one snapshot can feed all three and they agree. screenGeometryForIndex
 * takes its own snapshot on each call, so its answer can differ from a list collected earlier if a
 * screen was plugged in or removed between them.
 */
#include "diagnostics/screen_inventory.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QScreen>
#include <QVariantMap>

namespace zarn::qtquick {

QList<ScreenEntry> collectScreenInventory() {
  QList<ScreenEntry> entries;
  // The cast fails both without an application object and with a plain QCoreApplication, so a
  // process without a GUI gets an empty list before any screen is asked for.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return entries;
  const QList<QScreen*> screens = QGuiApplication::screens();
  const QScreen* primary = QGuiApplication::primaryScreen();
  for (qsizetype i = 0; i < screens.size(); ++i) {
    const QScreen* screen = screens.at(i);
    if (screen == nullptr) continue;
    ScreenEntry entry;
    entry.index = static_cast<int>(i);
    const QString name = screen->name().trimmed();
    // The index counts from 0 but the fallback name from 1: an unnamed second screen has index 1
    // and is called "Monitor 2". The name is trimmed first, so one made of blanks counts as
    // unnamed.
    entry.name = name.isEmpty() ? QStringLiteral("Monitor %1").arg(i + 1) : name;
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
  // With two screens, 0 and 1 are answered here; -1 and 2 fall through to the primary screen, so a
  // stored index survives the removal of its screen.
  if (index >= 0 && index < screens.size()) return screens.at(index).availableGeometry;
  for (const ScreenEntry& screen : screens) {
    if (screen.primary) return screen.availableGeometry;
  }
  // Reached only when no entry is marked primary; the list was checked for being empty above,
  // which constFirst requires.
  return screens.constFirst().availableGeometry;
}

QStringList screenInventoryNames(const QList<ScreenEntry>& screens) {
  QStringList names;
  for (const ScreenEntry& screen : screens) {
    // An entry with index 0, name "Main" and a 1920 by 1080 geometry becomes "[1] - Main
    // 1920x1080".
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
    // Counted from 1 like the names list, whereas the JSON form below reports the index from 0.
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

QJsonObject rectToJson(const QRect& rect) {
  return {{QStringLiteral("x"), rect.x()},
          {QStringLiteral("y"), rect.y()},
          {QStringLiteral("width"), rect.width()},
          {QStringLiteral("height"), rect.height()}};
}

QJsonArray screenInventoryJson(const QList<ScreenEntry>& screens) {
  QJsonArray displays;
  for (const ScreenEntry& screen : screens) {
    const QRect& full = screen.geometry;
    const QRect& available = screen.availableGeometry;
    displays.append(QJsonObject{{QStringLiteral("index"), screen.index},
                                {QStringLiteral("name"), screen.name},
                                {QStringLiteral("primary"), screen.primary},
                                {QStringLiteral("geometry"), rectToJson(full)},
                                {QStringLiteral("availableGeometry"), rectToJson(available)},
                                {QStringLiteral("x"), full.x()},
                                {QStringLiteral("y"), full.y()},
                                {QStringLiteral("width"), full.width()},
                                {QStringLiteral("height"), full.height()},
                                {QStringLiteral("availableX"), available.x()},
                                {QStringLiteral("availableY"), available.y()},
                                {QStringLiteral("availableWidth"), available.width()},
                                {QStringLiteral("availableHeight"), available.height()}});
  }
  return displays;
}

}  // namespace zarn::qtquick
