#include "audience/audience_settings.h"

namespace zarn::qtquick {

AudienceSettings readAudienceSettings(const QSettings&, const AudienceSettings& current, int) { return current; }

void writeAudienceSettings(QSettings&, const AudienceSettings&) {}

AudienceSettings audienceSettingsFromJson(const QJsonObject&, const QString&, const AudienceSettings& current,
                                          const std::function<bool(const QString&)>&) {
  return current;
}

QJsonObject audienceSettingsToJson(const AudienceSettings&, const QString&) { return {}; }

}  // namespace zarn::qtquick
