// The remembered embedded lyric stream of each media file: the native group
// "lyrics/records" (child key: the SHA-256 of the file's cleaned absolute
// path, value: the record as compact JSON bytes) and its mirror
// "lyricSelections" in the portable document. One change of a choice and
// the portable write that follows are one unit. GUI thread only.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QSettings>
#include <QString>

#include <functional>
#include <optional>

namespace zarn::qtquick {

inline constexpr int kLyricChoiceLimit = 4096;

// "lyrics/records/" and the 64 lower-case hex digits of the SHA-256 of the
// cleaned absolute path in UTF-8.
QString embeddedLyricChoiceKey(const QString& mediaPath);

// The compact JSON text ("description", "kind", "language") when the record
// is storable, else empty bytes.
QByteArray lyricChoiceRecordBytes(const QJsonObject& record);

// Stores the record under the full key, or removes the key without one, and
// keeps the change only when the store syncs cleanly and `commit` returns
// true; otherwise the key goes back to what it was. False for a bad key or
// record, no commit step, or a new key in a full group.
bool saveEmbeddedLyricChoice(QSettings& store, const QString& key, const std::optional<QJsonObject>& record,
                             const std::function<bool()>& commit);

// The valid remembered choices; empty when the group holds more than the
// limit. The store is not changed.
QJsonObject exportLyricSelections(const QSettings& store);
// An undefined value changes nothing and succeeds. Otherwise the object
// must pass whole, and the group then mirrors it.
bool importLyricSelections(QSettings& store, const QJsonValue& selections);

}  // namespace zarn::qtquick
