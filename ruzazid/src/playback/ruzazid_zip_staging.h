// A karaoke ZIP made playable: the archive inspected again, its MP3 and
// CD+G members extracted with every size and CRC-32 checked into a private
// staging folder as "audio.mp3" and "graphics.cdg". The folder lives as
// long as the preparation that owns it.
#pragma once

#include <QIODevice>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <vector>

#include "zip_metadata/ruzazid_zip_inspection.h"

namespace zarn::qtquick {

using CancelFlag = std::shared_ptr<std::atomic_bool>;

class ZarnZipPreparation {
 public:
  QString archivePath;
  QString audioPath;
  QString graphicsPath;
  QString error;
  core::RuzazidZipMember audioMember;
  core::RuzazidZipMember graphicsMember;
  std::vector<core::RuzazidZipMember> inspectedEntries;
  std::shared_ptr<QTemporaryDir> stagingDirectory;
};

inline constexpr qint64 kRuzazidZipFileLimit = 536870912;

ZarnZipPreparation zarnPrepareRuzazidZip(const QString& path, const CancelFlag& cancel,
                                         const QJsonObject& savedMembers);

// Empty on success, else the first failure. The archive must be a seekable
// device; the target receives exactly the member's expanded bytes.
QString extractZipMember(QIODevice& archive, QIODevice& target, const core::RuzazidZipMember& member,
                         const CancelFlag& cancel);

// {"name", "crc32", "bytes"} of one member; {"audio", "graphics"} of an archive.
QJsonObject zipMemberJson(const core::RuzazidZipMember& member);
QJsonObject ruzazidZipMembersJson(const ZarnZipPreparation& preparation);

}  // namespace zarn::qtquick
