/*
 * Turns history entries, held as JSON objects, into display texts, list rows and search words. The
 * functions share no state and do not call each other, so their order is free. Missing fields give
 * defaults instead of errors, and the two append functions add to the caller's list.
 */
#include "statistics/history_entry_texts.h"

#include <QJsonValue>
#include <QLocale>
#include <QVariantMap>

#include <cmath>

namespace zarn::qtquick {

QString historySongLabel(const QJsonObject& entry) {
  const QJsonValue titleValue = entry.value(QLatin1String("title"));
  const QString title = titleValue.isString() ? titleValue.toString() : QStringLiteral("Untitled");
  const QString artist = entry.value(QLatin1String("artist")).toString();
  if (artist.isEmpty()) return title;
  // Both values are filled in one pass, so a %2 inside an artist's name stays as text.
  return QStringLiteral("%1 - %2").arg(artist, title);
}

// The first key with a positive value wins. 185400 ms rounds to 185 seconds and gives 3:05; hours
// are not split off, so 3900000 gives 65:00.
QString historyDurationText(const QJsonObject& entry) {
  static const char* const kKeys[] = {"durationMilliseconds", "durationMs", "performedMilliseconds",
                                      "playbackDurationMilliseconds"};
  for (const char* key : kKeys) {
    const double milliseconds = entry.value(QLatin1String(key)).toDouble(0.0);
    // Written as a negation so that NaN is skipped too.
    if (!(milliseconds > 0)) continue;
    if (!std::isfinite(milliseconds)) return {};
    const double rounded = std::round(milliseconds / 1000.0);
    // Past this a length is no show's length, and the cast would overflow.
    if (rounded > 9.0e15) return {};
    const qint64 seconds = static_cast<qint64>(rounded);
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
  }
  return {};
}

bool historyEntryStoppedEarly(const QJsonObject& entry) {
  if (entry.value(QLatin1String("aborted")).toBool(false)) return true;
  const QString status = entry.value(QLatin1String("status")).toString().toLower();
  return status == QLatin1String("aborted") || status == QLatin1String("stopped") ||
         status == QLatin1String("cancelled");
}

void appendActivityRow(QVariantList& rows, const QDateTime& when, const QString& event, const QString& singer,
                       const QString& title, const QString& artist, const QString& duration,
                       const QString& action) {
  // An entry with a blank action adds no row.
  if (action.trimmed().isEmpty()) return;
  const QString whenText = when.isValid() ? QLocale().toString(when, QLocale::ShortFormat) : QStringLiteral("\u2014");
  rows.append(QVariantMap{{QStringLiteral("when"), whenText},
                          {QStringLiteral("event"), event},
                          {QStringLiteral("singer"), singer},
                          {QStringLiteral("title"), title},
                          {QStringLiteral("artist"), artist},
                          {QStringLiteral("duration"), duration},
                          {QStringLiteral("action"), action}});
}

void appendEntrySearchTexts(QStringList& texts, const QJsonObject& entry) {
  // Going through QVariant also turns a number into text: a title stored as 99 becomes "99".
  for (const char* key : {"singer", "title", "artist"}) texts.append(entry.value(QLatin1String(key)).toVariant().toString());
}

}  // namespace zarn::qtquick
