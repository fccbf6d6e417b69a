// Classic skin archives (".wsz", ".zip"): the subset of ZIP such skins use,
// read whole into memory. Every stored or deflated member that passes its
// CRC-32 comes back under its lower-cased last name component. Stateless;
// runs on the caller's thread.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

namespace zarn::qtquick {

// Lower-cased file name -> bytes.
using ClassicSkinFiles = QHash<QString, QByteArray>;

inline constexpr qint64 kClassicSkinArchiveLimit = 32 * 1024 * 1024;
inline constexpr qint64 kClassicSkinMemberLimit = 8 * 1024 * 1024;
inline constexpr int kClassicSkinEntryLimit = 128;
// What all members together may unpack to.
inline constexpr qint64 kClassicSkinUnpackedLimit = 32 * 1024 * 1024;

// The members of the archive bytes; on refusal an empty map and one fixed
// sentence in `errorText` (empty on success).
ClassicSkinFiles readClassicSkinArchiveBytes(const QByteArray& archive, QString& errorText);
ClassicSkinFiles readClassicSkinArchive(const QString& path, QString& errorText);

}  // namespace zarn::qtquick
