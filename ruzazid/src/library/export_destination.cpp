/*
 * Turns what the operator entered into an absolute export path and decides whether writing there
 * would touch the media library. exportFilePath shapes the text. resolveExportDestination then
 * follows links to the file that would really be replaced, runs the reserved-path check on the
 * named and on the resolved path, and last compares both with the media folders. Nothing is
 * written or remembered, so a verdict describes the file system at the time of the call.
 */
#include "library/export_destination.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <filesystem>
#include <system_error>

namespace zarn::qtquick {

namespace {

QString absoluteClean(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

bool samePath(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The added slash keeps "/music" from matching "/music2/a.zip"; a folder of "/" already ends in
// one. The empty check matters because a missing folder has an empty canonical path, which would
// otherwise turn into the prefix "/" and match any absolute path.
bool within(const QString& path, const QString& folder) {
  if (folder.isEmpty()) return false;
  if (samePath(path, folder)) return true;
  const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
  return path.startsWith(prefix, Qt::CaseInsensitive);
}

namespace fs = std::filesystem;

fs::path fsPath(const QString& path) { return fs::path(path.toStdString()); }
QString qtPath(const fs::path& path) { return QString::fromStdString(path.string()); }

}  // namespace

QString exportFilePath(const QString& pathOrUrl, const QString& defaultExtension) {
  QString path = pathOrUrl.trimmed();
  if (path.isEmpty()) return {};
  const QUrl url(path);
  if (url.isValid() && url.isLocalFile()) path = url.toLocalFile();
  if (path.isEmpty()) return {};
  // The suffix is whatever follows the last dot: with the extension "zip", "/tmp/set" becomes
  // "/tmp/set.zip", but "/tmp/set.v2" is left alone.
  if (QFileInfo(path).suffix().isEmpty() && !defaultExtension.isEmpty()) path += QLatin1Char('.') + defaultExtension;
  return absoluteClean(path);
}

bool isExportFolderAllowed(const QString& path, const QStringList& reservedPaths) {
  if (path.isEmpty()) return false;
  const QString target = absoluteClean(path);
  // canonicalFilePath is empty for a missing file and for a dangling link.
  const QFileInfo targetInfo(target);
  const QString resolved = targetInfo.exists() ? targetInfo.canonicalFilePath() : QString();
  const QString targetName = targetInfo.fileName();
  const QString resolvedName = QFileInfo(resolved).fileName();
  for (const QString& entry : reservedPaths) {
    if (entry.isEmpty()) continue;
    const QString reserved = absoluteClean(entry);
    if (samePath(reserved, target)) return false;
    if (resolved.isEmpty()) continue;
    if (samePath(reserved, resolved)) return false;
    // A song reached through a linked folder: resolve only entries that can
    // name the same file, so the check does not touch every song.
    const QString reservedName = QFileInfo(reserved).fileName();
    // Both names are tried because a link and its target may be named differently. If "x.zip"
    // links to "/real/song.mp3", the entry "/lib/song.mp3" matches by the second name and is then
    // resolved for the real comparison.
    if (samePath(reservedName, targetName) || samePath(reservedName, resolvedName)) {
      const QString reservedResolved = QFileInfo(reserved).canonicalFilePath();
      if (!reservedResolved.isEmpty() && reservedResolved == resolved) return false;
    }
  }
  return true;
}

ResolvedExportDestination resolveExportDestination(const QString& path, const QStringList& mediaFolders,
                                                   const QStringList& reservedPaths) {
  using Verdict = ExportDestinationVerdict;
  if (path.isEmpty()) return {Verdict::MediaLibrary, {}};
  const QString named = absoluteClean(path);
  // Follow a link at the name itself, hop by hop, as the kernel would.
  fs::path current = fsPath(named);
  bool throughLink = false;
  for (int hop = 0;; ++hop) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(current, error);
    // A name that does not exist yet ends the walk here without a refusal, since a new file is a
    // normal destination.
    if (error || status.type() != fs::file_type::symlink) break;
    // Up to 40 links are followed; a 41st, as in a loop of links, is refused.
    if (hop == 40) return {Verdict::NotRegularFile, {}};
    const fs::path target = fs::read_symlink(current, error);
    if (error || target.empty()) return {Verdict::NotRegularFile, {}};
    // A relative target counts from the folder that holds the link, so "/a/out" pointing to
    // "../b/x" gives "/a/../b/x", which the canonical folder below tidies.
    current = target.is_absolute() ? target : current.parent_path() / target;
    throughLink = true;
  }
  const fs::path name = current.filename();
  if (name.empty() || name == "." || name == "..") return {Verdict::NotRegularFile, {}};
  std::error_code error;
  // Only the folder is made canonical, because canonical fails for a file that does not exist yet.
  const fs::path folder = fs::canonical(current.parent_path(), error);
  QString resolved;
  if (!error) {
    resolved = qtPath(folder / name);
    std::error_code statusError;
    const fs::file_status status = fs::status(folder / name, statusError);
    if (!statusError && status.type() != fs::file_type::not_found && status.type() != fs::file_type::regular) {
      return {Verdict::NotRegularFile, resolved};
    }
  }
  if (!isExportFolderAllowed(named, reservedPaths)) return {Verdict::MediaLibrary, resolved};
  if (resolved.isEmpty()) return {Verdict::Allowed, {}};
  if (!isExportFolderAllowed(resolved, reservedPaths)) return {Verdict::MediaLibrary, resolved};
  // Links among the parent folders count too; they show up as a canonical folder that differs from
  // the typed one.
  throughLink = throughLink || qtPath(folder) != QFileInfo(named).absolutePath();
  // With media folder "/music", typing "/music/new.zip" is allowed. "/tmp/out.zip" linking to it
  // is refused because the name lies outside, and "/music/a.zip" linking to "/music/b.zip" because
  // the walk moved off the typed name. If "/music" itself links to "/data", "/music/new.zip" stays
  // allowed.
  bool namedInMedia = false;
  bool landsInMedia = false;
  for (const QString& entry : mediaFolders) {
    if (entry.trimmed().isEmpty()) continue;
    const QString lexical = absoluteClean(entry);
    const QString canonical = QFileInfo(lexical).canonicalFilePath();
    namedInMedia = namedInMedia || within(named, lexical);
    landsInMedia = landsInMedia || within(resolved, lexical) || within(resolved, canonical);
  }
  // A name typed inside a media folder is the operator's choice; a link
  // that leads there from elsewhere, or a link inside one, is not.
  if (landsInMedia && throughLink && (!namedInMedia || qtPath(current) != named)) {
    return {Verdict::MediaLibrary, resolved};
  }
  return {Verdict::Allowed, resolved};
}

QString exportDestinationRefusalText(ExportDestinationVerdict verdict) {
  switch (verdict) {
    case ExportDestinationVerdict::Allowed:
      return {};
    case ExportDestinationVerdict::MediaLibrary:
      return QStringLiteral("Export destination is part of the media library");
    case ExportDestinationVerdict::NotRegularFile:
      return QStringLiteral("Export destination is not a regular file");
  }
  // Reached only by a value outside the enum. Without a default case, compilers that check enum
  // switches can report a new verdict that has no text.
  return {};
}

}  // namespace zarn::qtquick
