// The text preview of an MP3's tag fields in the file editor.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace zarn::qtquick {

// Appends "Label: value" when the tag's value, trimmed, is not empty.
void appendTagPreviewLine(QStringList& lines, const QVariantMap& tags, const QString& label, const QString& key);

// Title, Artist, Album, Year, Track, Genre and Comment, one line each, or
// "No ID3 text fields detected".
QString tagPreviewText(const QVariantMap& tags);

}  // namespace zarn::qtquick
