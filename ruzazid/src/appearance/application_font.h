// The default font of the operator application: the interface font carried
// in the resources (":/typography/InterVariable.ttf", its licence beside it
// as LICENSE.txt), preferred over the system's on Linux; Windows builds
// prefer the installed Segoe UI families. GUI thread, once at start-up,
// right after the application object exists.
#pragma once

#include <QString>
#include <QStringList>

namespace zarn::qtquick {

inline constexpr const char* kInterfaceFontResource = ":/typography/InterVariable.ttf";

// The first candidate of the platform that is installed (compared without
// regard to case, spelled as the candidate), or empty.
QString preferredUiFontFamily(const QString& platformKey, const QStringList& installedFamilies,
                              const QString& embeddedFamily);
// Registers the font file and makes the preferred family the application
// font (weight 400, no style name, the size left alone). Answers the family
// chosen, empty when none was (the system font stays, with one warning).
QString loadPreferredUiFontFrom(const QString& fontFile, const QString& platformKey);
void loadPreferredUiFont();

}  // namespace zarn::qtquick
