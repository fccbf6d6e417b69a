/*
 * Rebuilds an image overlay map of unknown content into one with known keys and bounded values.
 * normalizedImageOverlay reads the keys that the overlay and its layers share through one helper,
 * which also normalises the styles, then filters the layers and builds each kept one by the same
 * rules. Keys it does not know are dropped, because the result is built anew and not edited. The
 * display functions run that normalisation first and then add file URLs derived from the paths.
 */
#include "audience/image_overlay.h"

#include <QColor>
#include <QSet>
#include <QUrl>

#include <cmath>

#include "zarn/setting_limits.h"

namespace zarn::qtquick {
namespace {

constexpr int kPathLimit = 8192;
constexpr int kLayerIdLimit = 64;

// A missing or non-numeric value takes the fallback, while a finite number out of range takes the
// nearest bound: for a width of 10 to 100 with fallback 85, "abc" gives 85 but 500 gives 100.
int boundedInteger(const QVariantMap& source, const QString& key, int fallback, int low, int high) {
  const auto found = source.constFind(key);
  if (found == source.cend()) return fallback;
  bool ok = false;
  const double number = found.value().toDouble(&ok);
  if (!ok || !std::isfinite(number)) return fallback;
  // Clamping comes before the cast, so a huge double never reaches the conversion to int.
  return static_cast<int>(std::round(std::clamp(number, static_cast<double>(low), static_cast<double>(high))));
}

bool flag(const QVariantMap& source, const QString& key, bool fallback) {
  const auto found = source.constFind(key);
  if (found == source.cend()) return fallback;
  const QVariant& value = found.value();
  // Text is false when it is empty, "0" or "false" in either case; other text, such as "no", is
  // true.
  if (value.metaType().id() == QMetaType::QString) {
    const QString text = value.toString();
    return !(text.isEmpty() || text == QLatin1String("0") || text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
  }
  return value.toBool();
}

// #AARRGGBB in lower case, or nothing when the text is no colour.
QString canonicalColor(const QString& text) {
  // Colour names are accepted as well as hex forms, so "red" becomes "#ffff0000".
  const QColor color = QColor::fromString(text);
  return color.isValid() ? color.name(QColor::HexArgb) : QString();
}

// A missing key takes inputDefault, which goes through canonicalColor; a present value that is no
// colour takes fallback exactly as given.
QString colorOr(const QVariantMap& source, const QString& key, const QString& inputDefault, const QString& fallback) {
  const auto found = source.constFind(key);
  const QString color = canonicalColor(found == source.cend() ? inputDefault : found.value().toString());
  return color.isEmpty() ? fallback : color;
}

// The colour, or nothing when the key is missing or no colour.
QString optionalColor(const QVariantMap& source, const QString& key) {
  const auto found = source.constFind(key);
  return found == source.cend() ? QString() : canonicalColor(found.value().toString());
}

// Builds a map from keys given in ascending order: each insert lands at the
// end without searching the tree, which keeps a normalisation of 32 layers
// (about a thousand keys) cheap.
class OrderedMap {
 public:
  OrderedMap& add(const QString& key, const QVariant& value) {
    // The comparison is strict, so a repeated key fails the assertion too. Builds without Q_ASSERT
    // do not check the order.
    Q_ASSERT(map_.isEmpty() || map_.lastKey() < key);
    map_.insert(map_.cend(), key, value);
    return *this;
  }
  OrderedMap& addIfSet(const QString& key, const QString& value) {
    if (!value.isEmpty()) add(key, value);
    return *this;
  }
  // Moves the map out, so it must be the last call on the object.
  QVariantMap take() { return std::move(map_); }

 private:
  QVariantMap map_;
};

const QStringList& styleNames() {
  // This list drives both the defaults and the normalisation, so a style under another name is
  // dropped from the result.
  static const QStringList names{QStringLiteral("background"), QStringLiteral("overlay"), QStringLiteral("qr"),
                                 QStringLiteral("lyrics"), QStringLiteral("upNext")};
  return names;
}

QVariantMap normalizedStyle(const QString& name, const QVariantMap& source) {
  const bool upNext = name == QLatin1String("upNext");
  const bool background = name == QLatin1String("background");
  const bool overlay = name == QLatin1String("overlay");
  const bool lyrics = name == QLatin1String("lyrics");
  const int x = boundedInteger(source, QStringLiteral("x"), 0, 0, 10000);
  const int y = boundedInteger(source, QStringLiteral("y"), 0, 0, 10000);
  const int width = boundedInteger(source, QStringLiteral("width"), upNext ? 85 : 100, 10, 100);
  // The bounds depend on the style: a height of 20 is raised to 32 for upNext but kept for the
  // others, and only overlay may have 0.
  const int height = upNext    ? boundedInteger(source, QStringLiteral("height"), 72, 32, 4096)
                     : overlay ? boundedInteger(source, QStringLiteral("height"), 0, 0, 4096)
                               : boundedInteger(source, QStringLiteral("height"), 100, 10, 100);
  // Serves as the default of automaticSize and is taken from the bounded values. An empty
  // background source therefore gives true, while one with width 80 and no flag of its own gives
  // false.
  const bool wholePicture = x == 0 && y == 0 && width == 100 && height == 100;

  // The keys below are added in alphabetical order, as OrderedMap demands; a new key has to go in
  // at its sorted place, including the conditional ones.
  OrderedMap style;
  if (upNext) style.add(QStringLiteral("automaticPosition"), flag(source, QStringLiteral("automaticPosition"), true));
  if (background) style.add(QStringLiteral("automaticSize"), flag(source, QStringLiteral("automaticSize"), wholePicture));
  // The two colours have no default: when either is missing or invalid its key is left out, so
  // readers must expect it to be absent.
  style.addIfSet(QStringLiteral("backgroundColor"), optionalColor(source, QStringLiteral("backgroundColor")))
      .addIfSet(QStringLiteral("borderColor"), optionalColor(source, QStringLiteral("borderColor")))
      .add(QStringLiteral("borderWidth"), boundedInteger(source, QStringLiteral("borderWidth"), upNext ? 1 : 0, 0, 20));
  if (upNext) style.add(QStringLiteral("enabled"), flag(source, QStringLiteral("enabled"), true));
  style.add(QStringLiteral("fit"), background ? boundedInteger(source, QStringLiteral("fit"), 1, 0, 2)
                                              : boundedInteger(source, QStringLiteral("fit"), 0, 0, 1));
  if (upNext) style.add(QStringLiteral("fontSize"), boundedInteger(source, QStringLiteral("fontSize"), 24, 12, 96));
  style.add(QStringLiteral("height"), height);
  if (background) style.add(QStringLiteral("scale"), boundedInteger(source, QStringLiteral("scale"), 100, 25, 400));
  if (lyrics) style.add(QStringLiteral("stanzaLead"), boundedInteger(source, QStringLiteral("stanzaLead"), 10, 0, 25));
  if (upNext) {
    style.add(QStringLiteral("textColor"),
              colorOr(source, QStringLiteral("textColor"), QStringLiteral("#e5e7eb"), QStringLiteral("#e5e7eb")));
  }
  style.add(QStringLiteral("transparency"),
            boundedInteger(source, QStringLiteral("transparency"), background ? 18 : 0, 0, 100))
      .add(QStringLiteral("useSongBackground"), flag(source, QStringLiteral("useSongBackground"), true))
      .add(QStringLiteral("width"), width)
      .add(QStringLiteral("x"), x)
      .add(QStringLiteral("y"), y);
  return style.take();
}

// Most frames keep their default style, and every layer carries all five:
// a source that is empty or already the default shares the one default
// map instead of building it again.
const QVariantMap& defaultStyles() {
  // Built once, on the first call. It uses normalizedStyle directly, since normalizedStyles asks
  // for these defaults and would lead back here.
  static const QVariantMap styles = [] {
    QVariantMap map;
    for (const QString& name : styleNames()) map.insert(name, normalizedStyle(name, {}));
    return map;
  }();
  return styles;
}

QVariantMap normalizedStyles(const QVariantMap& sources) {
  const QVariantMap& defaults = defaultStyles();
  if (sources.isEmpty()) return defaults;
  QVariantMap styles;
  for (const QString& name : styleNames()) {
    const QVariantMap source = sources.value(name).toMap();
    // The lookup needs no check for the end, because the defaults were built from the same
    // styleNames list.
    const QVariant& fallback = *defaults.constFind(name);
    // A source holding only some of the keys differs from the full default even when their values
    // agree, so it takes the rebuild, which fills in the rest.
    if (source.isEmpty() || source == fallback.toMap()) {
      styles.insert(name, fallback);
    } else {
      styles.insert(name, normalizedStyle(name, source));
    }
  }
  return styles;
}

// The keys a layer shares with the top level, under the same rules.
struct OverlayBase {
  QString path;
  bool enabled = true;
  int x = 40;
  int y = 40;
  int width = 320;
  QVariantMap styles;
};

OverlayBase overlayBaseOf(const QVariantMap& source) {
  OverlayBase base;
  // Trimmed before it is cut, so leading blanks do not use up the limit.
  base.path = source.value(QStringLiteral("path")).toString().trimmed().left(kPathLimit);
  base.enabled = flag(source, QStringLiteral("enabled"), true);
  base.x = boundedInteger(source, QStringLiteral("x"), 40, 0, 10000);
  base.y = boundedInteger(source, QStringLiteral("y"), 40, 0, 10000);
  base.width = boundedInteger(source, QStringLiteral("width"), 320, 40, 4096);
  base.styles = normalizedStyles(source.value(QStringLiteral("styles")).toMap());
  return base;
}

// A layer is an overlay of its own (without layers) plus its layer keys.
QVariantMap normalizedLayer(const QVariantMap& entry, const QString& id, const QString& type) {
  // The id and type arrive already checked by normalizedImageOverlay; nothing here tests them
  // again.
  const OverlayBase base = overlayBaseOf(entry);
  const auto size = entry.constFind(QStringLiteral("fontSize"));
  const double fallbackSize = zarn_default_text_field_font_size(1);
  // A value that is no number counts as 0, which the clamp lifts to 12.
  const double requestedSize = size == entry.cend() ? fallbackSize : size.value().toDouble();
  OrderedMap layer;
  // The text is cut to its limit before it is trimmed, so leading blanks count towards the limit,
  // unlike in the path.
  layer.add(QStringLiteral("color"),
            colorOr(entry, QStringLiteral("color"), QStringLiteral("#ffffff"), QStringLiteral("#ffffffff")))
      .add(QStringLiteral("enabled"), base.enabled)
      .add(QStringLiteral("fontSize"), zarn_clamp_text_field_font_size(requestedSize, fallbackSize))
      .add(QStringLiteral("id"), id)
      .add(QStringLiteral("path"), base.path)
      .add(QStringLiteral("styles"), base.styles)
      .add(QStringLiteral("text"),
           entry.value(QStringLiteral("text")).toString().left(zarn_marquee_text_max_length()).trimmed());
  // Only text layers carry this key. It is added between "text" and "type" to keep the keys
  // ascending. A missing or non-numeric value gives 0, and 130 gives 100.
  if (type == QLatin1String("text")) {
    bool ok = false;
    const double transparency = entry.value(QStringLiteral("transparency")).toDouble(&ok);
    layer.add(QStringLiteral("transparency"),
              ok && std::isfinite(transparency) ? static_cast<int>(std::round(std::clamp(transparency, 0.0, 100.0)))
                                                : 0);
  }
  layer.add(QStringLiteral("type"), type)
      .add(QStringLiteral("width"), base.width)
      .add(QStringLiteral("x"), base.x)
      .add(QStringLiteral("y"), base.y);
  return layer.take();
}

QUrl fileUrlOf(const QString& path) { return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path); }

}  // namespace

QVariantMap normalizedImageOverlay(const QVariantMap& overlay) {
  const OverlayBase base = overlayBaseOf(overlay);
  QVariantList layers;
  QSet<QString> keptIds;
  const QVariantList entries = overlay.value(QStringLiteral("layers")).toList();
  for (const QVariant& value : entries) {
    // The limit counts kept layers, so rejected entries take up no place; once it is reached, the
    // remaining entries are dropped.
    if (layers.size() >= kImageOverlayLayerLimit) break;
    const QVariantMap entry = value.toMap();
    // The id is cut before the duplicate test, so ids that agree in their first 64 characters
    // count as the same.
    const QString id = entry.value(QStringLiteral("id")).toString().left(kLayerIdLimit);
    const QString type = entry.value(QStringLiteral("type")).toString();
    // Of several entries with one id, the first valid one wins.
    if (id.isEmpty() || keptIds.contains(id)) continue;
    if (type != QLatin1String("text") && type != QLatin1String("image")) continue;
    // Recorded only after the type has passed, so an entry of unknown type does not block a later
    // one with the same id.
    keptIds.insert(id);
    layers.append(normalizedLayer(entry, id, type));
  }
  return OrderedMap()
      .add(QStringLiteral("enabled"), base.enabled)
      .add(QStringLiteral("layers"), layers)
      .add(QStringLiteral("path"), base.path)
      .add(QStringLiteral("styles"), base.styles)
      .add(QStringLiteral("width"), base.width)
      .add(QStringLiteral("x"), base.x)
      .add(QStringLiteral("y"), base.y)
      .take();
}

// Reads the value as it stands; the range 0 to 25 holds only for a map that has been through
// normalizedImageOverlay. The 10 returned for a missing style or key repeats the default in
// normalizedStyle, and the two must change together.
int imageOverlayStanzaLead(const QVariantMap& overlay) {
  const QVariantMap styles = overlay.value(QStringLiteral("styles")).toMap();
  const auto lyrics = styles.constFind(QStringLiteral("lyrics"));
  if (lyrics == styles.cend()) return 10;
  const QVariantMap style = lyrics.value().toMap();
  const auto lead = style.constFind(QStringLiteral("stanzaLead"));
  return lead == style.cend() ? 10 : lead.value().toInt();
}

QVariantMap imageOverlayForDisplay(const QVariantMap& overlay) {
  QVariantMap map = normalizedImageOverlay(overlay);
  // Normalisation has dropped a "url" the input may have had, so this one depends on the path
  // alone and is empty when the path is. The layers inside the map get no URL here;
  // imageOverlayFieldsForDisplay adds theirs.
  map.insert(QStringLiteral("url"), fileUrlOf(map.value(QStringLiteral("path")).toString()));
  return map;
}

QVariantList imageOverlayFieldsForDisplay(const QVariantMap& overlay) {
  QVariantList fields;
  // The whole overlay is normalised, so the fields match the layers of imageOverlayForDisplay in
  // number and order.
  const QVariantList layers = normalizedImageOverlay(overlay).value(QStringLiteral("layers")).toList();
  for (const QVariant& value : layers) {
    QVariantMap layer = value.toMap();
    layer.insert(QStringLiteral("url"), fileUrlOf(layer.value(QStringLiteral("path")).toString()));
    fields.append(layer);
  }
  return fields;
}

}  // namespace zarn::qtquick
