// The audience settings record as the save cycle and the portable document
// see it: read from the `audience` group, written to it, and the "audience"
// portable section. A stand-in that carries no field yet: the audience
// presentation's own record replaces this file whole.
#pragma once

#include <QJsonObject>
#include <QSettings>
#include <QString>

#include <functional>

namespace zarn::qtquick {

struct AudienceSettings {};

AudienceSettings readAudienceSettings(const QSettings& store, const AudienceSettings& current, int screenCount);
void writeAudienceSettings(QSettings& store, const AudienceSettings& settings);
AudienceSettings audienceSettingsFromJson(const QJsonObject& section, const QString& platformKey,
                                          const AudienceSettings& current,
                                          const std::function<bool(const QString&)>& pathCheck);
QJsonObject audienceSettingsToJson(const AudienceSettings& settings, const QString& platformKey);

}  // namespace zarn::qtquick
