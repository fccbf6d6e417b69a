/*
 * Finds a free display name for an imported profile by cleaning the wanted name and comparing it,
 * case-folded, with the cleaned stored names. It also builds the refusal preview and the time
 * stamp used as a last resort.
 */
#include "profiles/profile_import_naming.h"

#include <QJsonObject>
#include <QSet>

namespace zarn::qtquick {
namespace {

constexpr qsizetype kNameLimit = 80;

QString cleanedName(const QString& text, const QString& fallback) {
  QString kept;
  // The cut comes before the filter, so control characters count towards the 80.
  const QString cut = text.left(kNameLimit);
  kept.reserve(cut.size());
  for (const QChar c : cut)
    if (c.unicode() >= 0x20 && c.unicode() != 0x7F) kept.append(c);
  kept = kept.trimmed();
  return kept.isEmpty() ? fallback : kept;
}

}  // namespace

QVariantMap invalidProfilePreview(const QString& message) {
  return QVariantMap{{QStringLiteral("valid"), false}, {QStringLiteral("message"), message}};
}

QString importedProfileName(const QString& wantedName, const QJsonArray& storedProfiles, const QString& stamp) {
  const QString fallback = QStringLiteral("Imported Profile");
  QSet<QString> taken{QStringLiteral("default")};
  for (const QJsonValue& profile : storedProfiles)
    taken.insert(cleanedName(profile.toObject().value(QStringLiteral("name")).toString(), QStringLiteral("DJ Profile"))
                     .toCaseFolded());
  const QString name = cleanedName(wantedName, fallback);
  if (!taken.contains(name.toCaseFolded())) return name;
  for (int number = 2; number <= 999; ++number) {
    const QString suffix = QStringLiteral(" %1").arg(number);
    // The name is shortened to make room for the number: " 2" leaves 78 characters of it and "
    // 100" leaves 76, so the suffix is never cut off.
    const QString candidate = name.left(std::max<qsizetype>(1, kNameLimit - suffix.size())) + suffix;
    if (!taken.contains(candidate.toCaseFolded())) return candidate;
  }
  return cleanedName(QStringLiteral("Imported Profile %1").arg(stamp), fallback);
}

QString importProfileNameStamp(const QDateTime& moment) {
  return moment.toUTC().toString(QStringLiteral("yyyyMMddHHmmss"));
}

}  // namespace zarn::qtquick
