/*
 * Copies a legacy data folder to a new place so that the result appears whole or not at all.
 * migrateLegacyDataRoot first settles the cases with nothing to do; then LegacyWalk lists the tree
 * and takes its lock files, and stageEntries copies the listed entries into a temporary folder
 * beside the target, checking each file against its source. A rename finally turns the temporary
 * folder into the target. The legacy folder stays where it is.
 */
#include "startup/legacy_data_root_migration.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "zarn/platform/directory_listing.h"
#include "zarn/platform/durable_file.h"
#include "zarn/platform/exclusive_lock.h"
#include "zarn/platform/path_status.h"
#include "zarn/platform/regular_file.h"

namespace zarn::qtquick {

namespace {

namespace fs = std::filesystem;
using platform::DirectoryEntry;

struct WalkedEntry {
  fs::path relative;
  bool folder = false;
  uint64_t size = 0;
  int64_t modifiedNs = 0;
};

enum class Kind { Missing, Folder, Link, Other };

// Uses lstat, so a link is reported as such and not as what it points to. An error other than a
// missing path, such as a denied one, gives Other, which makes the migration refuse instead of
// taking the path for absent.
Kind kindOf(const fs::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return errno == ENOENT ? Kind::Missing : Kind::Other;
  if (S_ISLNK(status.st_mode)) return Kind::Link;
  return S_ISDIR(status.st_mode) ? Kind::Folder : Kind::Other;
}

// Cleaning drops a trailing slash, so "/a/b/" equals "/a/b" and parent_path() gives "/a" for both.
fs::path nativePath(const QString& path) { return fs::path(QFile::encodeName(QDir::cleanPath(path)).toStdString()); }

// Removes the staging folder on every way out but a publication.
class StagingFolder {
 public:
  explicit StagingFolder(fs::path path) : path_(std::move(path)) {}
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;
  ~StagingFolder() {
    if (!path_.empty()) QDir(QFile::decodeName(path_.c_str())).removeRecursively();
  }
  const fs::path& path() const { return path_; }
  // Called after the rename; the empty path tells the destructor that nothing is left to remove.
  void keep() { path_.clear(); }

 private:
  fs::path path_;
};

// Gathers the tree's entries and holds its lock files until the object is destroyed. After a
// failure the entries are incomplete and not for use.
class LegacyWalk {
 public:
  explicit LegacyWalk(fs::path root) : root_(std::move(root)) {}

  std::optional<QString> run() { return walk({}); }
  const std::vector<WalkedEntry>& entries() const { return entries_; }

 private:
  std::optional<QString> walk(const fs::path& relative) {
    std::vector<DirectoryEntry> listing;
    const fs::path folder = relative.empty() ? root_ : root_ / relative;
    if (platform::listDirectory(folder, listing).status != platform::DirectoryListingResult::Listed) {
      return QStringLiteral("Legacy data contains links, special files or too many entries.");
    }
    for (const DirectoryEntry& entry : listing) {
      // Counts over the whole tree, with folders and lock files included, not per folder.
      if (++seen_ > kLegacyDataEntryLimit ||
          (entry.kind != DirectoryEntry::Directory && entry.kind != DirectoryEntry::RegularFile)) {
        return QStringLiteral("Legacy data contains links, special files or too many entries.");
      }
      const fs::path path = relative / entry.name;
      // Lock files are held, not copied. A file named just ".lock" has five characters and matches
      // too.
      if (entry.kind == DirectoryEntry::RegularFile && entry.name.size() >= 5 &&
          entry.name.compare(entry.name.size() - 5, 5, ".lock") == 0) {
        // A legacy program that still runs holds its lock files.
        auto lock = platform::ExclusiveLock::tryAcquire(root_ / path);
        if (!lock) return QStringLiteral("Close the legacy application before migrating its data.");
        locks_.push_back(std::move(lock).value());
        continue;
      }
      WalkedEntry walked{path, entry.kind == DirectoryEntry::Directory};
      if (!walked.folder) {
        // Size and time noted here are what stageEntries later compares with to notice a change.
        const platform::PathStatus status = platform::pathStatusNoFollow(root_ / path);
        if (status.kind != platform::PathStatus::RegularFile) {
          return QStringLiteral("Legacy data contains links, special files or too many entries.");
        }
        walked.size = status.stamp.size;
        walked.modifiedNs = status.stamp.modifiedNs;
      }
      // A folder is recorded ahead of its contents, so it is staged first, and an empty one is
      // carried over too.
      entries_.push_back(walked);
      if (walked.folder) {
        if (auto failure = walk(path)) return failure;
      }
    }
    return std::nullopt;
  }

  fs::path root_;
  int seen_ = 0;
  std::vector<WalkedEntry> entries_;
  std::vector<platform::ExclusiveLock> locks_;
};

mode_t permissionsOf(const fs::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0600;
}

bool copyFile(const fs::path& source, const fs::path& copy) {
  auto input = platform::RegularFile::open(source, false);
  if (!input) return false;
  // O_EXCL refuses a name that already exists. The copy stays private to its owner until the
  // source's permissions are set at the end.
  const int output = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (output < 0) return false;
  bool copied = true;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    auto count = input->read(buffer.data(), buffer.size());
    if (!count) {
      copied = false;
      break;
    }
    if (*count == 0) break;
    size_t written = 0;
    while (written < *count) {
      // A write may take less than asked: if 40000 of 65536 bytes go out, the next round sends the
      // remaining 25536.
      const ssize_t step = ::write(output, buffer.data() + written, *count - written);
      if (step <= 0) {
        copied = false;
        break;
      }
      written += static_cast<size_t>(step);
    }
    if (!copied) break;
  }
  // fchmod stands first so that it runs even after a failed copy. Unlike the mode given to open,
  // it is not cut down by the umask.
  copied = ::fchmod(output, permissionsOf(source)) == 0 && copied;
  // Closing comes first for the same reason, and its own failure counts, since a write error can
  // surface there.
  return ::close(output) == 0 && copied;
}

// The digest of a regular file, with the stamp it had when opened.
std::optional<std::pair<QByteArray, platform::FileStamp>> digestOf(const fs::path& path) {
  auto file = platform::RegularFile::open(path, false);
  if (!file) return std::nullopt;
  QCryptographicHash hash(QCryptographicHash::Sha256);
  std::vector<char> buffer(1 << 16);
  for (;;) {
    auto count = file->read(buffer.data(), buffer.size());
    if (!count) return std::nullopt;
    if (*count == 0) break;
    hash.addData(QByteArrayView(buffer.data(), static_cast<qsizetype>(*count)));
  }
  return std::pair(hash.result(), file->stamp());
}

std::optional<QString> stageEntries(const fs::path& legacy, const fs::path& staging,
                                    const std::vector<WalkedEntry>& entries) {
  for (const WalkedEntry& entry : entries) {
    const fs::path target = staging / entry.relative;
    std::error_code ignored;
    if (entry.folder) {
      // create_directories also returns false for a folder that exists, so the second test
      // decides.
      if (!fs::create_directories(target, ignored) && kindOf(target) != Kind::Folder) {
        return QStringLiteral("Cannot stage legacy data directory.");
      }
      continue;
    }
    fs::create_directories(target.parent_path(), ignored);
    if (!copyFile(legacy / entry.relative, target)) return QStringLiteral("Cannot copy legacy data file.");
    const auto source = digestOf(legacy / entry.relative);
    const auto copy = digestOf(target);
    // The source is read a second time after the copy. A changed size or time shows a writer at
    // work since the walk; differing digests show a change or a bad copy that those two miss.
    if (!source || !copy || source->second.size != entry.size || source->second.modifiedNs != entry.modifiedNs ||
        source->first != copy->first) {
      return QStringLiteral("Legacy data changed during migration.");
    }
  }
  return std::nullopt;
}

// A folder that cannot be listed counts as not empty, so the migration leaves it alone.
bool isEmptyFolder(const fs::path& path) {
  std::vector<DirectoryEntry> listing;
  return platform::listDirectory(path, listing).status == platform::DirectoryListingResult::Listed && listing.empty();
}

bool fail(QString* error, const QString& text) {
  if (error) *error = text;
  return false;
}

}  // namespace

// True also covers the cases where nothing is copied: equal paths, no legacy folder, or a target
// that already has content. False leaves the reason in error, if given.
bool migrateLegacyDataRoot(const QString& legacyFolder, const QString& newFolder, QString* error) {
  const fs::path legacy = nativePath(legacyFolder);
  const fs::path target = nativePath(newFolder);
  if (legacy == target) return true;
  const Kind legacyKind = kindOf(legacy);
  if (legacyKind == Kind::Missing) return true;
  if (legacyKind != Kind::Folder) return fail(error, QStringLiteral("Legacy data root is not a regular directory."));

  const Kind targetKind = kindOf(target);
  if (targetKind == Kind::Link) return fail(error, QStringLiteral("New data root is a symbolic link."));
  if (targetKind == Kind::Other) return fail(error, QStringLiteral("New data root is not a directory."));
  // A target with content is taken as in use; legacy data is not merged into it.
  if (targetKind == Kind::Folder && !isEmptyFolder(target)) return true;

  std::error_code ignored;
  const fs::path parent = target.parent_path();
  fs::create_directories(parent, ignored);
  // Judges the outcome in place of the ignored error code.
  if (kindOf(parent) != Kind::Folder) return fail(error, QStringLiteral("Cannot create migration parent."));

  // Staged in the target's own parent, since rename does not work across file systems. mkdtemp
  // writes the final name into pattern.
  std::string pattern = (parent / ".tessaly-migration-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return fail(error, QStringLiteral("Cannot stage identity migration."));
  StagingFolder staging{fs::path(pattern)};

  // Has to live past the rename: its locks keep legacy programs that honour them out while the
  // files are copied.
  LegacyWalk walk(legacy);
  if (auto failure = walk.run()) return fail(error, *failure);
  if (auto failure = stageEntries(legacy, staging.path(), walk.entries())) return fail(error, *failure);

  // The copies reach the disk before the rename makes them the data root.
  const int stagingDescriptor = ::open(staging.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (stagingDescriptor >= 0) {
    ::syncfs(stagingDescriptor);
    ::close(stagingDescriptor);
  }
  // rmdir removes only an empty folder, so content that appeared since the first check stops the
  // migration here instead of being lost.
  if (kindOf(target) != Kind::Missing && ::rmdir(target.c_str()) != 0) {
    return fail(error, QStringLiteral("New data root changed during migration."));
  }
  if (::rename(staging.path().c_str(), target.c_str()) != 0) {
    return fail(error, QStringLiteral("Cannot publish migrated data."));
  }
  staging.keep();
  // The data is already in place, so a failed sync does not turn the result into a failure.
  [[maybe_unused]] const platform::Status synced = platform::syncPath(parent);
  return true;
}

}  // namespace zarn::qtquick
