// The karaoke provider code a media file carries in its own tags, read
// through the core's tag entry (ID3v2 user text frames, or the custom field
// of the tag library's media inspection). Any thread; reads the file.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace zarn::qtquick {

// No value when the file carries no code (or cannot be read as media), an
// empty text when its code is unusable or given twice, else the upper-case
// code of one to three characters.
std::optional<QByteArray> mediaProviderCode(const QString& path);

}  // namespace zarn::qtquick
