// The filters shared by the song search overlay and the library window:
// field, word, recent and venue filters, the provider code, their labels,
// and the request that carries them to the core's search and page entries.
// None of it is saved; every run starts from the initial values. Pure.
#pragma once

#include <QString>
#include <optional>
#include <QVariantList>

namespace zarn::qtquick {

// One core query's filters, built fresh for every query.
struct LibrarySearchRequest {
  int fieldMode = 0;  // 0 all fields, 1 title, 2 artist
  bool wordAny = false;
  bool recentHide = false;
  bool venueFavorites = false;
  QString provider;  // "" all providers, "?" songs without a code, else a code
};

enum class SongSearchFilterFamily { Field = 0, Word = 1, Recent = 2, Venue = 3 };

struct SongSearchFilters {
  int field = 0;
  int word = 0;
  int recent = 0;
  int venue = 0;
  QString provider;

  // The request without the provider code, which callers copy in.
  LibrarySearchRequest request() const;
  // False (nothing changed) for a family outside 0..3 or a value outside
  // the family's range.
  bool set(int family, int value);
  void cycleField() { field = (field + 1) % 3; }
  void cycleWord() { word = word == 1 ? 0 : 1; }
  void cycleRecent() { recent = recent == 1 ? 0 : 1; }
  void cycleVenue() { venue = venue == 1 ? 0 : 1; }
};

QString songSearchFieldLabel(int value);
QString songSearchWordLabel(int value);
QString songSearchRecentLabel(int value);
QString songSearchVenueLabel(int value);

// The code a provider filter change stores: "?" as it is, anything else
// through the provider code rules; empty for "" (all providers). Null when
// a non-empty code does not normalise, so the current filter stays.
std::optional<QString> normalizedProviderFilter(const QString& code);

// {"code", "label"} maps: all providers, unknown provider, then every
// known provider as "[CODE] Name" in catalogue order. Built once.
const QVariantList& providerFilterOptions();

}  // namespace zarn::qtquick
