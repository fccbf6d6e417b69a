/*
 * Chooses the interface font and makes it the application's default. The font file is registered
 * first, then a family is picked from the installed ones by platform, and the application font is
 * replaced only if one was found.
 */
#include "appearance/application_font.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLoggingCategory>

namespace zarn::qtquick {

QString preferredUiFontFamily(const QString& platformKey, const QStringList& installedFamilies,
                              const QString& embeddedFamily) {
  // Stays empty for a platform key other than the two below, so the answer is then empty too.
  QStringList candidates;
  if (platformKey == QLatin1String("windows")) {
    candidates = {QStringLiteral("Segoe UI Variable Text"), QStringLiteral("Segoe UI Variable"),
                  QStringLiteral("Segoe UI"), embeddedFamily};
  } else if (platformKey == QLatin1String("linux")) {
    candidates = {embeddedFamily};
  }
  for (const QString& candidate : candidates) {
    // The embedded family is empty when its file could not be registered, and is then passed over.
    if (!candidate.isEmpty() && installedFamilies.contains(candidate, Qt::CaseInsensitive)) return candidate;
  }
  return {};
}

// Fontconfig substitutes a missing family silently, so the choice is made
// from the database's own family list, never from what QFontInfo resolves.
QString loadPreferredUiFontFrom(const QString& fontFile, const QString& platformKey) {
  QString embedded;
  const int id = QFontDatabase::addApplicationFont(fontFile);
  // A failed registration does not end the function, as an installed Segoe UI family may still be
  // found on Windows.
  if (id >= 0) {
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.contains(QStringLiteral("Inter Variable"))) {
      embedded = QStringLiteral("Inter Variable");
    } else if (!families.isEmpty()) {
      embedded = families.constFirst();
    }
  }
  // The family list is read after registration, so it includes the embedded font.
  const QString family = preferredUiFontFamily(platformKey, QFontDatabase::families(), embedded);
  if (family.isEmpty()) {
    qWarning("Preferred UI font could not be loaded; retaining the platform system font.");
    return {};
  }
  QFont font = QGuiApplication::font();
  font.setFamily(family);
  // A style name left from the old font could override the weight set next.
  font.setStyleName(QString());
  font.setWeight(QFont::Normal);
  QGuiApplication::setFont(font);
  return family;
}

// Builds for systems other than Windows all take the "linux" choice.
void loadPreferredUiFont() {
#ifdef Q_OS_WIN
  loadPreferredUiFontFrom(QString::fromLatin1(kInterfaceFontResource), QStringLiteral("windows"));
#else
  loadPreferredUiFontFrom(QString::fromLatin1(kInterfaceFontResource), QStringLiteral("linux"));
#endif
}

}  // namespace zarn::qtquick
