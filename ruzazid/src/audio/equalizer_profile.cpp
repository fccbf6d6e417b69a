/*
 * Reads and writes equaliser profiles as JSON and limits shifts of a whole curve. Reading and
 * writing both clamp each gain, so values edited by hand are limited on load too.
 */
#include "audio/equalizer_profile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

#include "zarn/setting_limits.h"

namespace zarn::audio {
namespace {

constexpr int kBands = 15;

}  // namespace

QString sanitizedSingerName(const QString& name) {
  static const QRegularExpression outside(QStringLiteral("[^A-Za-z0-9._-]+"));
  // The cut comes before the replacement, so the result may be shorter than 48. "J. Doe/#2"
  // becomes "J._Doe_2", while "!!!" becomes "_" and only a blank name becomes "singer".
  QString text = name.trimmed().left(48);
  text.replace(outside, QStringLiteral("_"));
  return text.isEmpty() ? QStringLiteral("singer") : text;
}

std::optional<QVariantList> readEqualizerProfile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
  if (!document.isObject()) return std::nullopt;
  const QJsonValue gains = document.object().value(QStringLiteral("gains"));
  if (!gains.isArray() || gains.toArray().size() < kBands) return std::nullopt;
  QVariantList result;
  const QJsonArray list = gains.toArray();
  // Entries after the fifteenth are ignored.
  for (int i = 0; i < kBands; ++i) {
    const QJsonValue value = list.at(i);
    result.append(zarn_clamp_equalizer_gain_db(value.isDouble() ? value.toDouble() : 0.0));
  }
  return result;
}

bool writeEqualizerProfile(const QString& path, const QVariantList& gains, const QString& kind) {
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
  QJsonArray values;
  for (int i = 0; i < kBands; ++i) {
    // A short list is filled up with 0, so the file passes the length check when read back.
    values.append(zarn_clamp_equalizer_gain_db(i < gains.size() ? gains.at(i).toDouble() : 0.0));
  }
  QJsonObject profile;  // keys come out in alphabetical order
  profile.insert(QStringLiteral("gains"), values);
  profile.insert(QStringLiteral("kind"), kind);
  profile.insert(QStringLiteral("version"), 1);
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  // The result is not tested here because commit() fails after a write error and leaves the
  // previous file in place.
  file.write(QJsonDocument(profile).toJson(QJsonDocument::Indented));
  return file.commit();
}

double limitedBandShift(const QVariantList& gains, double delta) {
  if (!std::isfinite(delta) || gains.isEmpty()) return 0.0;
  double highest = -12.0, lowest = 12.0;
  for (const QVariant& gain : gains) {
    highest = std::max(highest, gain.toDouble());
    lowest = std::min(lowest, gain.toDouble());
  }
  // With gains 3 and 10, a delta of 5 is cut to 2 by the highest band, and -20 is cut to -15 by
  // the lowest.
  if (delta > 12.0 - highest) delta = 12.0 - highest;
  if (delta < -12.0 - lowest) delta = -12.0 - lowest;
  return delta;
}

}  // namespace zarn::audio
