// The member rules every section reader of the portable settings document
// shares: a member counts only with the JSON type its field needs, numbers
// only when finite, booleans only as JSON booleans. Pure functions.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zarn::qtquick {

// The platform key of the "...ByPlatform" members this build reads and
// writes.
inline constexpr char kPortablePlatformKey[] = "linux";

// Decides whether a path read from or written to the document is taken.
using PortablePathCheck = std::function<bool(const QString&)>;

// The member when it is an object, else an empty object.
QJsonObject portableSection(const QJsonObject& object, const QString& name);

std::optional<bool> portableBool(const QJsonObject& object, const QString& name);
std::optional<QString> portableString(const QJsonObject& object, const QString& name);
std::optional<double> portableFiniteNumber(const QJsonObject& object, const QString& name);
// A finite number rounded half away from zero and held to the 32-bit range.
std::optional<int> portableInteger(const QJsonObject& object, const QString& name);

// The string elements of the array member, in order; empty when the member
// is not an array.
QStringList readJsonStringArray(const QJsonObject& object, const QString& name);

// A trimmed, non-empty path that begins with a drive letter, a colon and a
// separator, with two separators, or with "/".
bool isPortableAbsolutePath(const QString& path);

// Exactly 64 characters of 0-9 and a-f.
bool isSha256Hex(const QString& text);

}  // namespace zarn::qtquick
