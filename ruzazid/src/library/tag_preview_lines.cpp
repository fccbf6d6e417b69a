/*
 * Turns an MP3's tag map into preview text by walking a fixed table of labels and keys, so the
 * table's order sets the order of the lines, and handing each pair to appendTagPreviewLine.
 */
#include "library/tag_preview_lines.h"

namespace zarn::qtquick {

void appendTagPreviewLine(QStringList& lines, const QVariantMap& tags, const QString& label, const QString& key) {
  // A missing key yields an invalid QVariant, hence an empty string, and is dropped like a blank
  // value.
  const QString value = tags.value(key).toString().trimmed();
  if (!value.isEmpty()) lines.append(QStringLiteral("%1: %2").arg(label, value));
}

QString tagPreviewText(const QVariantMap& tags) {
  static const char* const fields[][2] = {{"Title", "title"}, {"Artist", "artist"}, {"Album", "album"},
                                          {"Year", "year"},   {"Track", "track"},   {"Genre", "genre"},
                                          {"Comment", "comment"}};
  QStringList lines;
  for (const auto& field : fields)
    appendTagPreviewLine(lines, tags, QString::fromLatin1(field[0]), QString::fromLatin1(field[1]));
  return lines.isEmpty() ? QStringLiteral("No ID3 text fields detected") : lines.join(QLatin1Char('\n'));
}

}  // namespace zarn::qtquick
