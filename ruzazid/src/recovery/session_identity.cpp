/*
 * Cleans session names and formats an event's name and start time, with the current time standing
 * in for an invalid start.
 */
#include "recovery/session_identity.h"

#include <QLocale>

namespace zarn::recovery {
namespace {

QDateTime validOrNow(const QDateTime& startedAt) {
  return startedAt.isValid() ? startedAt : QDateTime::currentDateTime();
}

}  // namespace

QString cleanSessionText(const QString& text) {
  QString cleaned = text.simplified();
  cleaned.remove(QChar(u'\0'));
  // The cut can leave a space at the end, hence the second trim. It can also split a surrogate
  // pair: an emoji in units 160 and 161 leaves only its high half, which the next line drops.
  cleaned = cleaned.left(kSessionNameMaximumLength).trimmed();
  if (!cleaned.isEmpty() && cleaned.back().isHighSurrogate()) cleaned.chop(1);
  return cleaned;
}

QString sessionDisplayName(const QString& customName, const QString& profileName, const QDateTime& startedAt) {
  if (!customName.isEmpty()) return customName;
  QString profile = profileName.trimmed();
  if (profile.isEmpty()) profile = QStringLiteral("Default");
  return QStringLiteral("%1 \u2014 %2").arg(profile, QLocale().toString(validOrNow(startedAt), QLocale::ShortFormat));
}

QString sessionStartedAtIso(const QDateTime& startedAt) {
  // Converted before formatting, because the text itself carries no zone.
  return validOrNow(startedAt).toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QString sessionStartText(const QDateTime& startedAt) {
  return QLocale().toString(validOrNow(startedAt), QLocale::LongFormat);
}

}  // namespace zarn::recovery
