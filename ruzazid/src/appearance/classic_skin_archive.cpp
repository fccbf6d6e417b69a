/*
 * Unpacks a ZIP held in memory: it finds the end record from the back, walks the central directory
 * that record points to, and follows each entry's offset to its local header and data. The path
 * overload only reads the file under a size bound and hands the bytes on. Offsets come from the
 * archive itself, so a range test has to precede each read through u16 or u32. Damage refuses the
 * whole archive and drops members already gathered, while folders, odd paths and other compression
 * methods are merely skipped.
 */
#include "appearance/classic_skin_archive.h"

#include <QFile>

#include <zlib.h>

#include "zarn/platform/bounded_read.h"

namespace zarn::qtquick {
namespace {

// Signatures in the form u32 returns them: the file bytes 50 4b 05 06 read as 0x06054b50.
constexpr quint32 kEndSignature = 0x06054b50;
constexpr quint32 kCentralSignature = 0x02014b50;
constexpr quint32 kLocalSignature = 0x04034b50;
// Lengths of the fixed parts; names, extra fields and comments follow them with lengths of their
// own.
constexpr qint64 kEndRecordSize = 22;
constexpr qint64 kCentralHeaderSize = 46;
constexpr qint64 kLocalHeaderSize = 30;

// Assembles little-endian bytes by hand, so host order and alignment do not matter. The caller
// must have proved that at + 2 lies within the bytes.
quint16 u16(const QByteArray& bytes, qint64 at) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + at;
  return static_cast<quint16>(p[0] | (p[1] << 8));
}

quint32 u32(const QByteArray& bytes, qint64 at) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + at;
  // Each byte is widened before its shift, since a promoted int shifted by 24 could run into the
  // sign bit.
  return static_cast<quint32>(p[0]) | (static_cast<quint32>(p[1]) << 8) | (static_cast<quint32>(p[2]) << 16) |
         (static_cast<quint32>(p[3]) << 24);
}

ClassicSkinFiles refuse(QString& errorText, const char* text) {
  errorText = QString::fromLatin1(text);
  return {};
}

// Raw deflate into exactly `size` bytes; empty unless the stream ends there.
QByteArray inflateRaw(const char* data, qint64 length, qint64 size) {
  QByteArray out(size, Qt::Uninitialized);
  z_stream stream{};
  // Negative window bits select raw deflate without a zlib header, which is how ZIP stores its
  // members.
  if (inflateInit2(&stream, -15) != Z_OK) return {};
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  // Both lengths fit uInt: the caller holds the input within the archive limit and the output
  // within the member limit.
  stream.avail_in = static_cast<uInt>(length);
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(size);
  const int result = inflate(&stream, Z_FINISH);
  const qint64 produced = static_cast<qint64>(stream.total_out);
  inflateEnd(&stream);
  if (result != Z_STREAM_END || produced != size) return {};
  return out;
}

}  // namespace

ClassicSkinFiles readClassicSkinArchiveBytes(const QByteArray& archive, QString& errorText) {
  errorText.clear();
  const qint64 size = archive.size();
  if (size > kClassicSkinArchiveLimit) return refuse(errorText, "Skin archive is too large");
  qint64 end = -1;
  // A comment may follow the end record, so the search runs backwards and the last signature wins.
  // With 100 bytes and no comment it matches at once, at 78; below 22 bytes the loop never runs.
  for (qint64 at = size - kEndRecordSize; at >= 0; --at) {
    if (u32(archive, at) == kEndSignature) {
      end = at;
      break;
    }
  }
  if (end < 0) return refuse(errorText, "Skin archive is not a readable ZIP/WSZ file");
  const int entries = u16(archive, end + 10);
  const qint64 directorySize = u32(archive, end + 12);
  const qint64 directoryOffset = u32(archive, end + 16);
  // The sum is taken in 64 bits, so two large 32-bit fields cannot wrap around and pass.
  if (entries > kClassicSkinEntryLimit || directoryOffset > size || directorySize > size ||
      directoryOffset + directorySize > size) {
    return refuse(errorText, "Skin archive directory is not supported");
  }

  ClassicSkinFiles files;
  qint64 position = directoryOffset;
  qint64 unpackedTotal = 0;
  for (int entry = 0; entry < entries; ++entry) {
    if (size - position < kCentralHeaderSize || u32(archive, position) != kCentralSignature) {
      return refuse(errorText, "Skin archive directory is damaged");
    }
    const quint16 flags = u16(archive, position + 8);
    const quint16 method = u16(archive, position + 10);
    const quint32 crc = u32(archive, position + 16);
    const qint64 compressedSize = u32(archive, position + 20);
    const qint64 uncompressedSize = u32(archive, position + 24);
    const qint64 nameLength = u16(archive, position + 28);
    const qint64 extraLength = u16(archive, position + 30);
    const qint64 commentLength = u16(archive, position + 32);
    const qint64 localOffset = u32(archive, position + 42);
    // Bit 0 of the flags marks an encrypted member.
    if ((flags & 1) != 0 || uncompressedSize > kClassicSkinMemberLimit) {
      return refuse(errorText, "Skin archive contains unsupported entries");
    }
    const qint64 nameStart = position + kCentralHeaderSize;
    const qint64 headerEnd = nameStart + nameLength + extraLength + commentLength;
    if (nameStart + nameLength > size || headerEnd > size || localOffset > size - kLocalHeaderSize) {
      return refuse(errorText, "Skin archive contains unsupported entries");
    }
    QString name = QString::fromUtf8(archive.constData() + nameStart, nameLength);
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.toLower();
    // Advanced before the first skip below, so that `continue` still moves on to the next
    // directory entry.
    position = headerEnd;
    if (name.endsWith(QLatin1Char('/')) || name.contains(QLatin1String("../")) || name.startsWith(QLatin1Char('/'))) {
      continue;
    }
    if (u32(archive, localOffset) != kLocalSignature) return refuse(errorText, "Skin archive file headers are damaged");
    // The local header has its own name and extra lengths, which may differ from the directory's,
    // so the data start is computed from these.
    const qint64 dataStart = localOffset + kLocalHeaderSize + u16(archive, localOffset + 26) +
                             u16(archive, localOffset + 28);
    if (dataStart > size || dataStart + compressedSize > size) {
      return refuse(errorText, "Skin archive entry data is damaged");
    }
    // Method 0 is stored and 8 is deflate. A member skipped here does not count toward the
    // unpacked total.
    if (method != 0 && method != 8) continue;
    // 128 members of 8 MiB would inflate a gigabyte on the interface
    // thread; skins are a few hundred kilobytes.
    unpackedTotal += uncompressedSize;
    // Tested on the declared size, before anything is allocated for this member; the size check
    // below then holds the data to that declaration.
    if (unpackedTotal > kClassicSkinUnpackedLimit) return refuse(errorText, "Skin archive is too large");
    QByteArray unpacked = method == 0 ? QByteArray(archive.constData() + dataStart, compressedSize)
                                      : inflateRaw(archive.constData() + dataStart, compressedSize, uncompressedSize);
    // A failed inflate comes back empty, so for a member declared non-empty the size test catches
    // it.
    if (unpacked.size() != uncompressedSize ||
        crc32(0L, reinterpret_cast<const Bytef*>(unpacked.constData()), static_cast<uInt>(unpacked.size())) != crc) {
      return refuse(errorText, "Skin archive failed integrity checks");
    }
    // Folders are dropped from the key, so "a/main.bmp" and "b/main.bmp" share one slot and the
    // later entry replaces the earlier.
    files.insert(name.section(QLatin1Char('/'), -1), std::move(unpacked));
  }
  return files;
}

ClassicSkinFiles readClassicSkinArchive(const QString& path, QString& errorText) {
  errorText.clear();
  auto bytes = platform::readBoundedFile(std::filesystem::path(QFile::encodeName(path).toStdString()),
                                         static_cast<std::uint64_t>(kClassicSkinArchiveLimit));
  if (!bytes) {
    return refuse(errorText, bytes.error().refusal() == platform::Refusal::TooLarge ? "Skin archive is too large"
                                                                                    : "Skin archive could not be opened");
  }
  // Members are copied out of the archive, so its bytes need no copy.
  const std::string& archive = bytes.value();
  // The wrapped array borrows from `bytes`, which must stay alive until this call returns.
  return readClassicSkinArchiveBytes(QByteArray::fromRawData(archive.data(), static_cast<qsizetype>(archive.size())),
                                     errorText);
}

}  // namespace zarn::qtquick
