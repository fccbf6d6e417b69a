/*
 * Narrows the stored language to a supported code and, unless that is English, loads and installs
 * its catalogue.
 */
#include "startup/interface_language.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTranslator>

namespace zarn::qtquick {

bool isSupportedUiLanguage(const QString& code) {
  return code == QLatin1String("en") || code == QLatin1String("es_MX") || code == QLatin1String("fr_CA");
}

QString configuredUiLanguage() {
  // A default QSettings goes by the application's organisation and name, so both must be set
  // earlier.
  const QString stored = QSettings().value(QStringLiteral("application/uiLanguage")).toString();
  if (stored == QLatin1String("es")) return QStringLiteral("es_MX");
  return isSupportedUiLanguage(stored) ? stored : QStringLiteral("en");
}

void installInterfaceTranslator(QTranslator& translator) {
  const QString code = configuredUiLanguage();
  if (code == QLatin1String("en")) return;
  if (translator.load(QStringLiteral(":/i18n/zarn_%1.qm").arg(code))) {
    // Qt keeps just the pointer: the caller's translator must outlive its use.
    QCoreApplication::installTranslator(&translator);
  } else {
    qWarning() << "Zarn UI catalog could not be loaded:" << code;
  }
}

}  // namespace zarn::qtquick
