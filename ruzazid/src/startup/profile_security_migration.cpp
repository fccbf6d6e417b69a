/*
 * Replaces a V1 profile security store with what writeProfileSecurityEnvelope makes of it. The old
 * file is read whole and closed before anything is written, and the new bytes reach the store's
 * name by a rename from a temporary file. A store with another readable schema is left untouched,
 * and a missing one counts as done.
 */
#include "startup/profile_security_migration.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSettings>

#include <cstdio>
#include <filesystem>

#include <sys/stat.h>

#include "profiles/profile_security_envelope.h"
#include "startup/settings_paths.h"
#include "zarn/platform/durable_file.h"

namespace zarn::qtquick {

namespace {

// The store holds the profiles' secrets: the rewritten file is the owner's alone
// before it takes the store's name.
bool saveOwnerOnly(const QString& path, const QByteArray& bytes) {
  const std::filesystem::path target = QFile::encodeName(path).toStdString();
  std::filesystem::path temporary = target;
  // Appended to the file name, so the temporary file sits in the store's own folder and the rename
  // stays within one file system.
  temporary += ".tmp";
  if (!platform::writeSynced(temporary, std::string_view(bytes.constData(), bytes.size())).ok()) return false;
  if (::chmod(temporary.c_str(), S_IRUSR | S_IWUSR) != 0 || !platform::renameSynced(temporary, target).ok()) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return false;
  }
  return true;
}

}  // namespace

int runProfileSecurityMigration() {
  const QString path = profileSecurityPath();
  if (QFileInfo::exists(path)) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return 2;
    // Malformed JSON gives an empty object here, so it is left to the envelope reader to report it
    // as unreadable.
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    bool readable = false;
    const ProfileSecurityEnvelope envelope = readProfileSecurityEnvelope(object, &readable);
    if (!readable) {
      std::fputs("Profile security migration refused an unreadable envelope.\n", stderr);
      return 2;
    }
    if (object.value(QLatin1String("schema")).toString() == QLatin1String(kProfileSecurityEnvelopeV1) &&
        !saveOwnerOnly(path, QJsonDocument(writeProfileSecurityEnvelope(envelope)).toJson(QJsonDocument::Compact))) {
      return 2;
    }
  }
  std::printf("Tessaly identity migration complete: %s\n", qPrintable(QSettings().fileName()));
  std::fflush(stdout);
  return 0;
}

}  // namespace zarn::qtquick
