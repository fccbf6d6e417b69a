/*
 * Derives a theme palette from a skin's files in two tiers: colours named in "pledit.txt" win, and
 * what it leaves out is computed from samples. classicSkinPalette pools bitmap pixels with the
 * "viscolor.txt" list, reduces them to a darkest, lightest, average and vivid colour, and blends
 * those into roles. Absent or unreadable files add no samples, so even an empty map yields a full
 * palette from built-in defaults. For skins kept as plain folders, a separate lookup fetches one
 * file at a time.
 */
#include "appearance/classic_skin_palette.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>

#include <algorithm>

#include "appearance/theme_colors.h"
#include "zarn/platform/bounded_read.h"

namespace zarn::qtquick {
namespace {

// Splits on runs of CR and LF, so either line ending works and empty lines disappear.
QStringList textLines(const QByteArray& bytes) {
  static const QRegularExpression breaks(QStringLiteral("[\\r\\n]+"));
  return QString::fromLatin1(bytes).split(breaks, Qt::SkipEmptyParts);
}

QString hexOf(const QColor& color) { return upperHex(color); }

// Adds a coarse grid of pixels, at most 127 per axis, so a big bitmap cannot swamp the others.
// Bytes that do not decode add nothing.
void appendSamples(const QByteArray& bytes, QList<QColor>& samples) {
  if (bytes.isEmpty()) return;
  QBuffer buffer;
  buffer.setData(bytes);
  QImageReader reader(&buffer, "bmp");
  QImage image = reader.read();
  if (image.isNull()) return;
  // The cast below needs one QRgb per pixel; a BMP with a colour table would otherwise hold
  // indexes there.
  image = image.convertToFormat(QImage::Format_RGB32);
  // Integer division: a width of 275 gives step 4 and 69 columns, while anything under 128 gives
  // step 1.
  const int stepX = std::max(1, image.width() / 64);
  const int stepY = std::max(1, image.height() / 64);
  for (int y = 0; y < image.height(); y += stepY) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); x += stepX) samples.append(QColor(qRed(line[x]), qGreen(line[x]), qBlue(line[x])));
  }
}

}  // namespace

// classicSkinPalette looks its files up by its own literals, not through this list, so a renamed
// file has to change in both places.
const QStringList& classicSkinFileNames() {
  static const QStringList names{QStringLiteral("main.bmp"),     QStringLiteral("pledit.bmp"),
                                 QStringLiteral("eqmain.bmp"),   QStringLiteral("cbuttons.bmp"),
                                 QStringLiteral("titlebar.bmp"), QStringLiteral("pledit.txt"),
                                 QStringLiteral("viscolor.txt")};
  return names;
}

// The first matching line wins and the key is case-sensitive. Since "=" must follow the key,
// "Normal" does not pick up "NormalBG". Text after the six digits is ignored: "Normal=#00ff00 ;x"
// gives "#00FF00".
QString pleditColorValue(const QByteArray& bytes, const QString& key) {
  const QRegularExpression pattern(QStringLiteral("^\\s*%1\\s*=\\s*(#[0-9A-Fa-f]{6})")
                                       .arg(QRegularExpression::escape(key)));
  for (const QString& line : textLines(bytes)) {
    const QRegularExpressionMatch match = pattern.match(line);
    if (match.hasMatch()) return match.captured(1).toUpper();
  }
  return {};
}

// Takes the three leading numbers of a line and ignores the rest, so "24,33,41, // dots" gives
// (24, 33, 41). Lines that do not match are left out, so an index counts matched lines, not file
// lines.
QList<QColor> visColorList(const QByteArray& bytes) {
  static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d{1,3})\\s*,\\s*(\\d{1,3})\\s*,\\s*(\\d{1,3})"));
  QList<QColor> colors;
  for (const QString& line : textLines(bytes)) {
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch()) continue;
    // Three digits can reach 999, beyond what QColor accepts, so the channel is capped.
    auto channel = [&match](int group) { return std::min(255, match.captured(group).toInt()); };
    colors.append(QColor(channel(1), channel(2), channel(3)));
  }
  return colors;
}

QByteArray readClassicSkinFolderFile(const QString& folder, const QString& name) {
  const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
  for (const QFileInfo& entry : entries) {
    // An oversized file is passed over and the search goes on, as another spelling of the name may
    // exist. The listed size may be stale, so the read applies the bound again.
    if (entry.fileName().compare(name, Qt::CaseInsensitive) != 0 || entry.size() > kClassicSkinMemberLimit) continue;
    // A FIFO or device never qualifies: the read takes regular files only.
    auto bytes = platform::readBoundedFile(std::filesystem::path(QFile::encodeName(entry.filePath()).toStdString()),
                                           static_cast<std::uint64_t>(kClassicSkinMemberLimit));
    // A failed read ends the search; later matches are not tried.
    if (!bytes) return {};
    return QByteArray::fromStdString(bytes.value());
  }
  return {};
}

QVariantMap classicSkinPalette(const ClassicSkinFiles& files) {
  QList<QColor> samples;
  for (const char* bitmap : {"main.bmp", "pledit.bmp", "eqmain.bmp", "cbuttons.bmp", "titlebar.bmp"}) {
    appendSamples(files.value(QLatin1String(bitmap)), samples);
  }
  const QList<QColor> visColors = visColorList(files.value(QStringLiteral("viscolor.txt")));
  samples.append(visColors);

  // These four stand when there are no samples at all.
  QColor darkest(0x15, 0x17, 0x1B);
  QColor lightest(0xF5, 0xF7, 0xFA);
  QColor average(0x24, 0x2A, 0x32);
  QColor vivid(0x4F, 0x9B, 0xFF);
  if (!samples.isEmpty()) {
    // Both start outside the 0..1 range of luminance, so the first sample sets darkest and
    // lightest alike.
    double low = 2.0;
    double high = -1.0;
    qint64 red = 0, green = 0, blue = 0;
    for (const QColor& sample : samples) {
      const double l = relativeLuminance(sample);
      if (l < low) {
        low = l;
        darkest = sample;
      }
      if (l > high) {
        high = l;
        lightest = sample;
      }
      red += sample.red();
      green += sample.green();
      blue += sample.blue();
    }
    const qint64 n = samples.size();
    average = QColor(static_cast<int>(red / n), static_cast<int>(green / n), static_cast<int>(blue / n));
    vivid = mostVividColor(samples, vivid);
  }
  // Three or more visualisation colours outrank the bitmaps for the vivid colour; fewer leave the
  // choice made from the pooled samples.
  if (visColors.size() > 2) vivid = mostVividColor(visColors, vivid);

  const QByteArray pledit = files.value(QStringLiteral("pledit.txt"));
  const QString normal = pleditColorValue(pledit, QStringLiteral("Normal"));
  const QString current = pleditColorValue(pledit, QStringLiteral("Current"));
  const QString normalBackground = pleditColorValue(pledit, QStringLiteral("NormalBG"));
  const QString selectedBackground = pleditColorValue(pledit, QStringLiteral("SelectedBG"));

  QVariantMap p;
  const QString canvas = normalBackground.isEmpty() ? hexOf(darkest) : normalBackground;
  // Moves 42% of the way to the average: canvas #000000 with average #646464 gives #2A2A2A.
  const QString surface = mixedColor(canvas, hexOf(average), 0.42);
  const QString textPrimary = normal.isEmpty() ? hexOf(lightest) : normal;
  const QString accent = current.isEmpty() ? hexOf(vivid) : current;
  p.insert(QStringLiteral("canvas"), canvas);
  p.insert(QStringLiteral("surface"), surface);
  p.insert(QStringLiteral("raised"), mixedColor(surface, hexOf(lightest), 0.18));
  // A colour from the text file is used as it is; without one, the vivid colour is moved 35%
  // toward the canvas.
  p.insert(QStringLiteral("selectionSurface"),
           selectedBackground.isEmpty() ? mixedColor(hexOf(vivid), canvas, 0.35) : selectedBackground);
  p.insert(QStringLiteral("textPrimary"), textPrimary);
  p.insert(QStringLiteral("accent"), accent);
  p.insert(QStringLiteral("border"), mixedColor(surface, textPrimary, 0.32));
  p.insert(QStringLiteral("textSecondary"), mixedColor(textPrimary, canvas, 0.3));
  // The size tests guard the index: entry 14 needs fifteen colours and entry 8 needs nine. Shorter
  // lists take the fixed colours.
  p.insert(QStringLiteral("success"), visColors.size() >= 15 ? hexOf(visColors.at(14)) : QStringLiteral("#3CCF91"));
  p.insert(QStringLiteral("warning"), visColors.size() >= 9 ? hexOf(visColors.at(8)) : QStringLiteral("#F2B84B"));
  p.insert(QStringLiteral("danger"), QStringLiteral("#EF5B53"));
  p.insert(QStringLiteral("geometryPin"), textPrimary);
  p.insert(QStringLiteral("geometryCurve"), accent);
  p.insert(QStringLiteral("geometryFill"), surface);
  return p;
}

}  // namespace zarn::qtquick
