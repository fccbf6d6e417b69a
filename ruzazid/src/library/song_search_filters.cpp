/*
 * Keeps the search filters as small numbers, which set() checks and request() turns into the
 * fields of a library search. Values outside the known ones fall back to 0 in request() and in the
 * labels alike, so what is shown agrees with what is searched. The provider filter is separate: a
 * typed code is normalized by the core, and the list of choices is built from the catalog.
 */
#include "library/song_search_filters.h"

#include <QVariantMap>

#include "provider/ruzazid_provider_catalog.h"
#include "zarn/provider.h"

namespace zarn::qtquick {

LibrarySearchRequest SongSearchFilters::request() const {
  LibrarySearchRequest r;
  r.fieldMode = field == 1 || field == 2 ? field : 0;
  r.wordAny = word == 1;
  r.recentHide = recent == 1;
  r.venueFavorites = venue == 1;
  return r;
}

bool SongSearchFilters::set(int family, int value) {
  if (family < 0 || family > 3 || value < 0) return false;
  // Family 0 has three choices and the others two, so value 2 is accepted for family 0 and refused
  // for family 1. A refusal changes nothing.
  if (value >= (family == 0 ? 3 : 2)) return false;
  switch (static_cast<SongSearchFilterFamily>(family)) {
    case SongSearchFilterFamily::Field:
      field = value;
      break;
    case SongSearchFilterFamily::Word:
      word = value;
      break;
    case SongSearchFilterFamily::Recent:
      recent = value;
      break;
    case SongSearchFilterFamily::Venue:
      venue = value;
      break;
  }
  return true;
}

QString songSearchFieldLabel(int value) {
  if (value == 1) return QStringLiteral("Title");
  if (value == 2) return QStringLiteral("Artist");
  return QStringLiteral("All");
}

QString songSearchWordLabel(int value) {
  return value == 1 ? QStringLiteral("Any Word") : QStringLiteral("All Words");
}

QString songSearchRecentLabel(int value) {
  return value == 1 ? QStringLiteral("Recently Hide") : QStringLiteral("Recently Show");
}

QString songSearchVenueLabel(int value) {
  return value == 1 ? QStringLiteral("Venue Favorites") : QStringLiteral("All Venues");
}

// An empty result means no provider filter and no value means a refused code, so callers must not
// treat the two alike. "?" stands for songs of unknown provider and is returned before the
// normalizing, which is meant for real codes.
std::optional<QString> normalizedProviderFilter(const QString& code) {
  if (code == QLatin1String("?")) return code;
  if (code.isEmpty()) return QString();
  const QByteArray text = code.toUtf8();
  char normalized[8] = {};
  uint64_t length = 0;
  const AdmissionResult result =
      zarn_lib_provider_code_normalize(text.constData(), static_cast<uint64_t>(text.size()), normalized,
                                       sizeof normalized, &length);
  // Accepted codes have one to three characters; the length then bounds the copy, so no terminator
  // is needed.
  if (result.reason != ZARN_REASON_ACCEPTED || length == 0 || length > 3) return std::nullopt;
  return QString::fromLatin1(normalized, static_cast<qsizetype>(length));
}

const QVariantList& providerFilterOptions() {
  // Built on the first call and kept until the program ends, so the returned reference stays good.
  // The initialization of a local static is thread-safe.
  static const QVariantList options = [] {
    QVariantList list;
    list.append(QVariantMap{{QStringLiteral("code"), QString()}, {QStringLiteral("label"), QStringLiteral("All providers")}});
    list.append(QVariantMap{{QStringLiteral("code"), QStringLiteral("?")},
                            {QStringLiteral("label"), QStringLiteral("Unknown provider")}});
    for (const auto& provider : zarn::core::ruzazidProviderCatalog) {
      const QString code = QString::fromUtf8(provider.code.data(), static_cast<qsizetype>(provider.code.size()));
      const QString name = QString::fromUtf8(provider.name.data(), static_cast<qsizetype>(provider.name.size()));
      // Both texts go into one arg() call, which fills the places in a single pass; chained calls
      // would also replace a "%2" inside a code.
      list.append(QVariantMap{{QStringLiteral("code"), code},
                              {QStringLiteral("label"), QStringLiteral("[%1] %2").arg(code, name)}});
    }
    return list;
  }();
  return options;
}

}  // namespace zarn::qtquick
