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

int boundedInteger(const QVariantMap& source, const QString& key, int fallback, int low, int high) {
  const auto found = source.constFind(key);
  if (found == source.cend()) return fallback;
  bool ok = false;
  const double number = found.value().toDouble(&ok);
  if (!ok || !std::isfinite(number)) return fallback;
  return static_cast<int>(std::round(std::clamp(number, static_cast<double>(low), static_cast<double>(high))));
}

bool flag(const QVariantMap& source, const QString& key, bool fallback) {
  const auto found = source.constFind(key);
  if (found == source.cend()) return fallback;
  const QVariant& value = found.value();
  if (value.metaType().id() == QMetaType::QString) {
    const QString text = value.toString();
    return !(text.isEmpty() || text == QLatin1String("0") || text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
  }
  return value.toBool();
}

// #AARRGGBB in lower case, or nothing when the text is no colour.
QString canonicalColor(const QString& text) {
  const QColor color = QColor::fromString(text);
  return color.isValid() ? color.name(QColor::HexArgb) : QString();
}

void putOptionalColor(QVariantMap& result, const QVariantMap& source, const QString& key) {
  const auto found = source.constFind(key);
  if (found == source.cend()) return;
  const QString color = canonicalColor(found.value().toString());
  if (!color.isEmpty()) result.insert(key, color);
}

QString colorOr(const QVariantMap& source, const QString& key, const QString& inputDefault, const QString& fallback) {
  const auto found = source.constFind(key);
  const QString color = canonicalColor(found == source.cend() ? inputDefault : found.value().toString());
  return color.isEmpty() ? fallback : color;
}

QVariantMap normalizedStyle(const QString& name, const QVariantMap& source) {
  const bool upNext = name == QLatin1String("upNext");
  const bool background = name == QLatin1String("background");
  const bool overlay = name == QLatin1String("overlay");
  QVariantMap style;
  if (upNext) {
    style.insert(QStringLiteral("enabled"), flag(source, QStringLiteral("enabled"), true));
    style.insert(QStringLiteral("automaticPosition"), flag(source, QStringLiteral("automaticPosition"), true));
    style.insert(QStringLiteral("fontSize"), boundedInteger(source, QStringLiteral("fontSize"), 24, 12, 96));
    style.insert(QStringLiteral("textColor"),
                 colorOr(source, QStringLiteral("textColor"), QStringLiteral("#e5e7eb"), QStringLiteral("#e5e7eb")));
  }
  const int x = boundedInteger(source, QStringLiteral("x"), 0, 0, 10000);
  const int y = boundedInteger(source, QStringLiteral("y"), 0, 0, 10000);
  const int width = boundedInteger(source, QStringLiteral("width"), upNext ? 85 : 100, 10, 100);
  const int height = upNext    ? boundedInteger(source, QStringLiteral("height"), 72, 32, 4096)
                     : overlay ? boundedInteger(source, QStringLiteral("height"), 0, 0, 4096)
                               : boundedInteger(source, QStringLiteral("height"), 100, 10, 100);
  style.insert(QStringLiteral("x"), x);
  style.insert(QStringLiteral("y"), y);
  style.insert(QStringLiteral("width"), width);
  style.insert(QStringLiteral("height"), height);
  style.insert(QStringLiteral("transparency"),
               boundedInteger(source, QStringLiteral("transparency"), background ? 18 : 0, 0, 100));
  style.insert(QStringLiteral("borderWidth"), boundedInteger(source, QStringLiteral("borderWidth"), upNext ? 1 : 0, 0, 20));
  style.insert(QStringLiteral("fit"), background ? boundedInteger(source, QStringLiteral("fit"), 1, 0, 2)
                                                 : boundedInteger(source, QStringLiteral("fit"), 0, 0, 1));
  if (background) {
    const bool wholePicture = x == 0 && y == 0 && width == 100 && height == 100;
    style.insert(QStringLiteral("automaticSize"), flag(source, QStringLiteral("automaticSize"), wholePicture));
    style.insert(QStringLiteral("scale"), boundedInteger(source, QStringLiteral("scale"), 100, 25, 400));
  }
  if (name == QLatin1String("lyrics"))
    style.insert(QStringLiteral("stanzaLead"), boundedInteger(source, QStringLiteral("stanzaLead"), 10, 0, 25));
  style.insert(QStringLiteral("useSongBackground"), flag(source, QStringLiteral("useSongBackground"), true));
  putOptionalColor(style, source, QStringLiteral("borderColor"));
  putOptionalColor(style, source, QStringLiteral("backgroundColor"));
  return style;
}

QVariantMap normalizedLayer(QVariantMap entry, const QString& id, const QString& type) {
  entry.remove(QStringLiteral("layers"));
  QVariantMap layer = normalizedImageOverlay(entry);
  layer.remove(QStringLiteral("layers"));
  layer.insert(QStringLiteral("id"), id);
  layer.insert(QStringLiteral("type"), type);
  layer.insert(QStringLiteral("text"),
               entry.value(QStringLiteral("text")).toString().left(zarn_marquee_text_max_length()).trimmed());
  const auto size = entry.constFind(QStringLiteral("fontSize"));
  const double fallbackSize = zarn_default_text_field_font_size(1);
  // A value that is no number counts as 0, which the clamp lifts to 12.
  const double requestedSize = size == entry.cend() ? fallbackSize : size.value().toDouble();
  layer.insert(QStringLiteral("fontSize"), zarn_clamp_text_field_font_size(requestedSize, fallbackSize));
  layer.insert(QStringLiteral("color"),
               colorOr(entry, QStringLiteral("color"), QStringLiteral("#ffffff"), QStringLiteral("#ffffffff")));
  if (type == QLatin1String("text")) {
    bool ok = false;
    const double transparency = entry.value(QStringLiteral("transparency")).toDouble(&ok);
    layer.insert(QStringLiteral("transparency"),
                 ok && std::isfinite(transparency) ? static_cast<int>(std::round(std::clamp(transparency, 0.0, 100.0)))
                                                   : 0);
  }
  return layer;
}

QUrl fileUrlOf(const QString& path) { return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path); }

}  // namespace

QVariantMap normalizedImageOverlay(const QVariantMap& overlay) {
  QVariantMap result;
  result.insert(QStringLiteral("path"), overlay.value(QStringLiteral("path")).toString().trimmed().left(kPathLimit));
  result.insert(QStringLiteral("enabled"), flag(overlay, QStringLiteral("enabled"), true));
  result.insert(QStringLiteral("x"), boundedInteger(overlay, QStringLiteral("x"), 40, 0, 10000));
  result.insert(QStringLiteral("y"), boundedInteger(overlay, QStringLiteral("y"), 40, 0, 10000));
  result.insert(QStringLiteral("width"), boundedInteger(overlay, QStringLiteral("width"), 320, 40, 4096));

  const QVariantMap styleSources = overlay.value(QStringLiteral("styles")).toMap();
  QVariantMap styles;
  for (const QString name : {QStringLiteral("background"), QStringLiteral("overlay"), QStringLiteral("qr"),
                             QStringLiteral("lyrics"), QStringLiteral("upNext")}) {
    styles.insert(name, normalizedStyle(name, styleSources.value(name).toMap()));
  }
  result.insert(QStringLiteral("styles"), styles);

  QVariantList layers;
  QSet<QString> keptIds;
  const QVariantList entries = overlay.value(QStringLiteral("layers")).toList();
  for (const QVariant& value : entries) {
    if (layers.size() >= kImageOverlayLayerLimit) break;
    const QVariantMap entry = value.toMap();
    const QString id = entry.value(QStringLiteral("id")).toString().left(kLayerIdLimit);
    const QString type = entry.value(QStringLiteral("type")).toString();
    if (id.isEmpty() || keptIds.contains(id)) continue;
    if (type != QLatin1String("text") && type != QLatin1String("image")) continue;
    keptIds.insert(id);
    layers.append(normalizedLayer(entry, id, type));
  }
  result.insert(QStringLiteral("layers"), layers);
  return result;
}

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
  map.insert(QStringLiteral("url"), fileUrlOf(map.value(QStringLiteral("path")).toString()));
  return map;
}

QVariantList imageOverlayFieldsForDisplay(const QVariantMap& overlay) {
  QVariantList fields;
  const QVariantList layers = normalizedImageOverlay(overlay).value(QStringLiteral("layers")).toList();
  for (const QVariant& value : layers) {
    QVariantMap layer = value.toMap();
    layer.insert(QStringLiteral("url"), fileUrlOf(layer.value(QStringLiteral("path")).toString()));
    fields.append(layer);
  }
  return fields;
}

}  // namespace zarn::qtquick
