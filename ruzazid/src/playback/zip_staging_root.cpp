/*
 * Makes one locked staging folder per process and removes folders whose lock can be taken. The run
 * folder's path and lock live in one static object guarded by runMutex, so the lock stays held
 * while the process runs and later calls return the same path.
 */
#include "playback/zip_staging_root.h"

#include <QDir>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "zarn/platform/exclusive_lock.h"

namespace zarn::qtquick {

namespace {

constexpr char kRunPrefix[] = "run-";
constexpr char kLockName[] = ".lock";

struct RunFolder {
  QString path;
  std::optional<platform::ExclusiveLock> lock;
};

std::mutex runMutex;

RunFolder& runFolder() {
  static RunFolder folder;
  return folder;
}

bool ownedFolder(const std::string& path) {
  struct stat status {};
  // lstat does not follow links, so a link to a folder fails the S_ISDIR test.
  return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::getuid();
}

}  // namespace

QString zipStagingRoot() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
         QStringLiteral("/zarn-ruzazid/zip-staging");
}

QString zipStagingRunFolder() {
  std::lock_guard guard(runMutex);
  RunFolder& folder = runFolder();
  if (!folder.path.isEmpty()) return folder.path;
  const QString root = zipStagingRoot();
  // With no cache location the root would start at the top of the file system; that is refused.
  if (root.startsWith(QStringLiteral("/zarn-ruzazid")) || !QDir().mkpath(root)) return {};
  const std::string rootPath = root.toStdString();
  if (!ownedFolder(rootPath)) return {};
  ::chmod(rootPath.c_str(), 0700);
  std::string templ = rootPath + "/" + kRunPrefix + "XXXXXX";
  // mkdtemp replaces the six X characters in place, so templ holds the real path afterwards.
  if (::mkdtemp(templ.data()) == nullptr) return {};
  auto lock = platform::ExclusiveLock::tryAcquire(std::filesystem::path(templ) / kLockName);
  // Without the lock another run could take this folder for a dead one, so it is removed again.
  if (!lock) {
    std::error_code ignored;
    std::filesystem::remove_all(templ, ignored);
    return {};
  }
  folder.lock.emplace(std::move(*lock));
  folder.path = QString::fromStdString(templ);
  return folder.path;
}

int removeDeadZipStagingRuns() {
  const std::string root = zipStagingRoot().toStdString();
  if (!ownedFolder(root)) return 0;
  QString own;
  {
    std::lock_guard guard(runMutex);
    own = runFolder().path;
  }
  int removed = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
    const std::string name = entry.path().filename().string();
    // rfind from position 0 tests the prefix only. This run's own folder is skipped by path.
    if (name.rfind(kRunPrefix, 0) != 0 || QString::fromStdString(entry.path().string()) == own) continue;
    if (!ownedFolder(entry.path().string())) continue;
    // A live run holds its lock; a missing lock file is a run that never finished starting.
    auto lock = platform::ExclusiveLock::tryAcquire(entry.path() / kLockName);
    if (!lock) continue;
    std::error_code ignored;
    // remove_all removes links themselves, never what they point to.
    if (std::filesystem::remove_all(entry.path(), ignored) != static_cast<std::uintmax_t>(-1)) ++removed;
  }
  return removed;
}

}  // namespace zarn::qtquick
