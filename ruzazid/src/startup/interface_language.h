// The interface language: which ones exist, which one the settings ask
// for, and the translator that carries it. Fixed for the life of the
// process; a changed setting applies at the next start.
#pragma once

#include <QString>

class QTranslator;

namespace zarn::qtquick {

// Exactly "en", "es_MX" and "fr_CA".
bool isSupportedUiLanguage(const QString& code);
// "application/uiLanguage", with the legacy "es" read as "es_MX"; "en" otherwise.
QString configuredUiLanguage();
// Loads ":/i18n/zarn_<code>.qm" into `translator` and installs it, unless
// the language is "en"; a missing catalogue leaves the English texts.
void installInterfaceTranslator(QTranslator& translator);

}  // namespace zarn::qtquick
