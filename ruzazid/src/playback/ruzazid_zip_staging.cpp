/*
 * Stages the two members of a karaoke ZIP as plain files. zarnPrepareRuzazidZip inspects the
 * archive, compares the members with the saved ones, creates a temporary folder and calls
 * extractZipMember for each member. That checks the member's extent, seeks to its data and either
 * inflates or copies it, with every output block passing through one MemberWriter. Errors travel
 * as texts, an empty one meaning success, and the cancel flag is polled between blocks. The paths
 * and the folder are set in the result only after both members are complete.
 */
#include "playback/ruzazid_zip_staging.h"

#include <QFile>
#include <QFileInfo>

#include <zlib.h>

#include <fstream>
#include <stdexcept>
#include <vector>

#include "playback/zip_staging_root.h"

namespace zarn::qtquick {

namespace {

constexpr qint64 kChunk = 65536;
// Applies to the compressed and to the expanded size of a member, 512 MiB each.
constexpr uint64_t kMemberLimit = 536870912;

// A null flag means the work cannot be cancelled.
bool isCancelled(const CancelFlag& cancel) { return cancel && cancel->load(); }

// Every block of output passes here: bounded by the declared size, written
// whole, counted into the CRC.
class MemberWriter {
 public:
  // Keeps references to the target and the flag, so both must outlive the writer.
  MemberWriter(QIODevice& target, const core::RuzazidZipMember& member, const CancelFlag& cancel)
      : target_(target), expanded_(member.uncompressedSize), cancel_(cancel) {}

  QString write(const char* data, qint64 length) {
    if (isCancelled(cancel_)) return QStringLiteral("ZIP extraction cancelled");
    // Checked before writing, so the target never receives more than declared: with 100000
    // declared and 65536 written, a block of 40000 would reach 105536 and is refused.
    if (written_ + static_cast<uint64_t>(length) > expanded_) return QStringLiteral("ZIP exceeds declared expanded size");
    if (target_.write(data, length) != length) return QStringLiteral("Unable to write ZIP staging asset");
    crc_ = crc32(crc_, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(length));
    written_ += static_cast<uint64_t>(length);
    return {};
  }
  uint64_t written() const { return written_; }
  uLong crc() const { return crc_; }

 private:
  QIODevice& target_;
  uint64_t expanded_;
  const CancelFlag& cancel_;
  uint64_t written_ = 0;
  uLong crc_ = crc32(0L, Z_NULL, 0);
};

// Releases zlib's state on every return path of inflateMember. `open` is set only after a
// successful inflateInit2, so a failed one is not ended.
struct InflateStream {
  z_stream stream{};
  bool open = false;
  ~InflateStream() {
    if (open) inflateEnd(&stream);
  }
};

// Alternates between refilling the input and draining one output block, until zlib reports the end
// of the stream. One input block may expand into many output blocks, so a refill waits until the
// input is used up.
QString inflateMember(QIODevice& archive, MemberWriter& writer, const core::RuzazidZipMember& member,
                      const CancelFlag& cancel) {
  InflateStream inflater;
  // Negative window bits select raw deflate, which is how ZIP stores it, with no zlib header or
  // checksum. The CRC comparison in extractZipMember is therefore the check on the content.
  if (inflateInit2(&inflater.stream, -MAX_WBITS) != Z_OK) return QStringLiteral("Unable to initialize ZIP inflate");
  inflater.open = true;
  z_stream& z = inflater.stream;
  std::vector<char> input(kChunk);
  std::vector<char> output(kChunk);
  uint64_t remaining = member.compressedSize;
  for (;;) {
    if (isCancelled(cancel)) return QStringLiteral("ZIP extraction cancelled");
    if (z.avail_in == 0 && remaining > 0) {
      // Bounded by what is left of the member, so the read never runs into the data behind it. A
      // member of 70000 bytes is read as 65536 and then 4464.
      const qint64 want = static_cast<qint64>(std::min<uint64_t>(remaining, kChunk));
      if (archive.read(input.data(), want) != want) return QStringLiteral("Truncated deflated ZIP payload");
      remaining -= static_cast<uint64_t>(want);
      z.next_in = reinterpret_cast<Bytef*>(input.data());
      z.avail_in = static_cast<uInt>(want);
    }
    const uInt availableIn = z.avail_in;
    z.next_out = reinterpret_cast<Bytef*>(output.data());
    z.avail_out = static_cast<uInt>(output.size());
    const int status = inflate(&z, Z_NO_FLUSH);
    // Input that ends before the stream does arrives here as well: with nothing left to consume,
    // zlib returns Z_BUF_ERROR.
    if (status != Z_OK && status != Z_STREAM_END) return QStringLiteral("Invalid or truncated ZIP deflate stream");
    const qint64 produced = static_cast<qint64>(output.size() - z.avail_out);
    if (produced > 0) {
      const QString error = writer.write(output.data(), produced);
      if (!error.isEmpty()) return error;
    }
    if (status == Z_STREAM_END) {
      // The stream has to end exactly where the compressed size says, so bytes left in the buffer
      // or unread in the archive refuse the member.
      if (remaining > 0 || z.avail_in > 0) return QStringLiteral("Trailing bytes in ZIP deflate member");
      return {};
    }
    // Keeps the loop from spinning if a round neither consumes nor produces anything.
    if (produced == 0 && z.avail_in == availableIn) return QStringLiteral("ZIP inflate made no progress");
  }
}

QString copyStoredMember(QIODevice& archive, MemberWriter& writer, const core::RuzazidZipMember& member,
                         const CancelFlag& cancel) {
  // Stored data is not compressed, so its two sizes must agree before anything is copied.
  if (member.compressedSize != member.uncompressedSize) return QStringLiteral("Stored ZIP size mismatch");
  std::vector<char> buffer(kChunk);
  uint64_t remaining = member.compressedSize;
  while (remaining > 0) {
    if (isCancelled(cancel)) return QStringLiteral("ZIP extraction cancelled");
    const qint64 want = static_cast<qint64>(std::min<uint64_t>(remaining, kChunk));
    if (archive.read(buffer.data(), want) != want) return QStringLiteral("Truncated stored ZIP payload");
    const QString error = writer.write(buffer.data(), want);
    if (!error.isEmpty()) return error;
    remaining -= static_cast<uint64_t>(want);
  }
  return {};
}

}  // namespace

QString extractZipMember(QIODevice& archive, QIODevice& target, const core::RuzazidZipMember& member,
                         const CancelFlag& cancel) {
  if (isCancelled(cancel)) return QStringLiteral("ZIP extraction cancelled");
  const qint64 archiveSize = archive.size();
  // The seek comes last, after the extent is known to lie inside the archive. Sequential devices
  // are refused because they cannot be positioned.
  if ((member.method != 0 && member.method != 8) || member.uncompressedSize > kMemberLimit ||
      member.compressedSize > kMemberLimit || archive.isSequential() || archiveSize < 0 ||
      static_cast<uint64_t>(archiveSize) < uint64_t{member.dataOffset} + member.compressedSize ||
      !archive.seek(member.dataOffset)) {
    return QStringLiteral("Invalid ZIP extraction extent/method");
  }
  MemberWriter writer(target, member, cancel);
  const QString error = member.method == 8 ? inflateMember(archive, writer, member, cancel)
                                           : copyStoredMember(archive, writer, member, cancel);
  if (!error.isEmpty()) return error;
  // The writer stops output that is too long; this also catches output that is too short, and
  // content whose CRC differs.
  if (writer.written() != member.uncompressedSize || writer.crc() != member.crc32) {
    return QStringLiteral("ZIP payload size/CRC mismatch");
  }
  if (isCancelled(cancel)) return QStringLiteral("ZIP extraction cancelled");
  return {};
}

// JSON numbers are doubles, which hold a 32-bit CRC and sizes up to 2^53 exactly.
QJsonObject zipMemberJson(const core::RuzazidZipMember& member) {
  return {{QStringLiteral("name"), QString::fromStdString(member.name)},
          {QStringLiteral("crc32"), static_cast<double>(member.crc32)},
          {QStringLiteral("bytes"), static_cast<double>(member.uncompressedSize)}};
}

QJsonObject ruzazidZipMembersJson(const ZarnZipPreparation& preparation) {
  return {{QStringLiteral("audio"), zipMemberJson(preparation.audioMember)},
          {QStringLiteral("graphics"), zipMemberJson(preparation.graphicsMember)}};
}

// On failure the result has `error` set and no staging paths or folder, though the archive path
// and members found so far may be filled in. The local QTemporaryDir then removes whatever was
// extracted.
ZarnZipPreparation zarnPrepareRuzazidZip(const QString& path, const CancelFlag& cancel,
                                         const QJsonObject& savedMembers) {
  ZarnZipPreparation preparation;
  auto fail = [&preparation](const QString& error) {
    preparation.error = error;
    return preparation;
  };
  if (isCancelled(cancel)) return fail(QStringLiteral("ZIP preparation cancelled"));
  const QFileInfo info(path);
  if (info.isSymLink() || !info.isFile() || info.size() < 22 || info.size() > kRuzazidZipFileLimit) {
    return fail(QStringLiteral("Ruzazid ZIP must be a bounded regular file"));
  }
  preparation.archivePath = info.canonicalFilePath();
  try {
    std::ifstream stream(path.toStdString(), std::ios::binary);
    if (!stream) return fail(QStringLiteral("Unable to open karaoke ZIP"));
    // The inspection reports failure by throwing; the text of the exception becomes the error.
    const core::RuzazidZipInspection inspection = core::inspectRuzazidZip(
        stream, static_cast<uint64_t>(info.size()), [&cancel] { return isCancelled(cancel); });
    preparation.audioMember = inspection.mp3;
    preparation.graphicsMember = inspection.cdg;
    preparation.inspectedEntries = inspection.members;
  } catch (const std::exception& error) {
    return fail(QString::fromUtf8(error.what()));
  }
  // An empty object means there is nothing to compare with. Otherwise name, CRC and size of both
  // members must match, so a replaced song is noticed before anything is extracted.
  if (!savedMembers.isEmpty() && savedMembers != ruzazidZipMembersJson(preparation)) {
    return fail(QStringLiteral("Ruzazid archive members changed since the saved performance"));
  }
  const QString runFolder = zipStagingRunFolder();
  auto staging = std::make_shared<QTemporaryDir>(runFolder.isEmpty() ? QString()
                                                                     : runFolder + QStringLiteral("/zip-XXXXXX"));
  if (runFolder.isEmpty() || !staging->isValid()) return fail(QStringLiteral("Unable to create ZIP staging directory"));
  // Opened a second time, apart from the inspected stream, so the size and CRC checks also tie the
  // extracted bytes to what the inspection found.
  QFile archive(path);
  if (!archive.open(QIODevice::ReadOnly)) return fail(QStringLiteral("Unable to reopen karaoke ZIP"));
  const QString audioPath = staging->filePath(QStringLiteral("audio.mp3"));
  const QString graphicsPath = staging->filePath(QStringLiteral("graphics.cdg"));
  for (const auto& [member, target] : {std::pair{&preparation.audioMember, audioPath},
                                       std::pair{&preparation.graphicsMember, graphicsPath}}) {
    QFile file(target);
    // NewOnly makes the open fail if the file already exists, so nothing is overwritten.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
      return fail(QStringLiteral("Unable to create ZIP staging asset"));
    }
    const QString error = extractZipMember(archive, file, *member, cancel);
    if (!error.isEmpty()) return fail(error);
    // QFile buffers its writes, so a full disk may show only here; the destructor would not report
    // it.
    if (!file.flush()) return fail(QStringLiteral("Unable to flush ZIP staging asset"));
  }
  if (isCancelled(cancel)) return fail(QStringLiteral("ZIP preparation cancelled"));
  preparation.audioPath = audioPath;
  preparation.graphicsPath = graphicsPath;
  // Copies of the preparation share the folder, and it is deleted when the last of them goes.
  preparation.stagingDirectory = std::move(staging);
  return preparation;
}

}  // namespace zarn::qtquick
