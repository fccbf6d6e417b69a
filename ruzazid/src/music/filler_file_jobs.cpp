#include "music/filler_file_jobs.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "zarn/platform/directory_listing.h"
#include "zarn/platform/native_path.h"
#include "zarn/platform/path_status.h"
#include "zarn/platform/regular_file.h"
#include "zarn/platform/utf8.h"
#include "zarn/setting_limits.h"

namespace zarn::qtquick {
namespace {

namespace fs = std::filesystem;
using platform::DirectoryEntry;

QVariantMap failure(const char* text) { return {{QStringLiteral("error"), QString::fromLatin1(text)}}; }

bool equalsIgnoringAsciiCase(std::string_view left, std::string_view right) {
  return left.size() == right.size() && std::equal(left.begin(), left.end(), right.begin(), [](char a, char b) {
           const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
           return lower(a) == lower(b);
         });
}

// The suffix after the last dot against the extension table, in any case.
bool hasMusicExtension(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view suffix = name.substr(dot + 1);
  for (int i = 0; i < zarn_constant_ten(); ++i) {
    if (equalsIgnoringAsciiCase(suffix, zarn_music_extension(static_cast<uint64_t>(i)))) return true;
  }
  return false;
}

// Opening proves it readable; a FIFO or device is refused without opening.
bool isReadableRegularFile(const fs::path& path) { return platform::RegularFile::open(path, false).ok(); }

struct ScanFrame {
  fs::path path;
  QString text;
  std::vector<DirectoryEntry> entries;
  size_t next = 0;
};

bool listSorted(ScanFrame& frame) {
  if (platform::listDirectory(frame.path, frame.entries).status != platform::DirectoryListingResult::Listed) {
    return false;
  }
  std::sort(frame.entries.begin(), frame.entries.end(),
            [](const DirectoryEntry& left, const DirectoryEntry& right) { return left.name < right.name; });
  return true;
}

}  // namespace

QStringList fillerAudioNameFilters() {
  QStringList filters;
  for (int i = 0; i < zarn_constant_ten(); ++i) {
    filters.append(QStringLiteral("*.%1").arg(QString::fromLatin1(zarn_music_extension(static_cast<uint64_t>(i)))));
  }
  return filters;
}

QVariantMap scanFillerFolder(const QString& folder, const std::atomic_bool& cancel) {
  if (folder.isEmpty()) return failure("Music folder is unavailable");
  const QString rootText = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
  auto rootPath = platform::nativePathFromUtf8(rootText.toStdString());
  if (!rootPath) return failure("Music folder is unavailable");

  // The chosen folder itself may be a link (a music folder kept on another
  // disk); links met inside it are not followed.
  ScanFrame root{*rootPath, rootText, {}, 0};
  if (platform::isSymbolicLink(root.path)) {
    std::error_code error;
    root.path = fs::canonical(root.path, error);
    if (error) return failure("Music folder is unavailable");
  }
  if (!listSorted(root)) return failure("Music folder is unavailable");

  const int limit = zarn_max_list_entries();
  QStringList tracks;
  std::vector<ScanFrame> stack;
  stack.push_back(std::move(root));
  while (!stack.empty() && tracks.size() < limit) {
    // Half a folder must not pass for the whole one.
    if (cancel.load(std::memory_order_relaxed)) return {{QStringLiteral("cancelled"), true}};
    ScanFrame& frame = stack.back();
    if (frame.next >= frame.entries.size()) {
      stack.pop_back();
      continue;
    }
    const DirectoryEntry& entry = frame.entries[frame.next++];
    // Hidden entries are left out as a file browser leaves them out (and
    // with them the "._" companions other systems leave on shared disks).
    if (entry.name.empty() || entry.name.front() == '.') continue;
    // A name that is not UTF-8 cannot travel as a path text and back.
    if (!platform::isValidUtf8(entry.name)) continue;
    const QString separator = frame.text.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/");
    const QString text = frame.text + separator + QString::fromStdString(entry.name);
    fs::path path = frame.path / entry.name;
    if (entry.kind == DirectoryEntry::Directory) {
      ScanFrame child{std::move(path), text, {}, 0};
      // An unreadable subfolder is passed over, not the end of the scan.
      if (listSorted(child)) stack.push_back(std::move(child));
    } else if (entry.kind == DirectoryEntry::RegularFile && hasMusicExtension(entry.name) &&
               isReadableRegularFile(path)) {
      tracks.append(text);
    }
  }
  return {{QStringLiteral("tracks"), tracks}};
}

QVariantMap checkFillerTrackFile(const QString& text) {
  const QString trimmed = text.trimmed();
  QString path = trimmed;
  const QUrl url(trimmed, QUrl::StrictMode);
  if (url.isValid() && url.isLocalFile()) path = url.toLocalFile();
  if (path.isEmpty()) return failure("Music track is unavailable");

  const QString absolute = QFileInfo(path).absoluteFilePath();
  auto native = platform::nativePathFromUtf8(absolute.toStdString());
  if (!native || platform::pathStatusNoFollow(*native).kind != platform::PathStatus::RegularFile ||
      !isReadableRegularFile(*native)) {
    return failure("Music track is unavailable");
  }
  if (!hasMusicExtension(native->filename().native())) return failure("Unsupported Music audio format");
  return {{QStringLiteral("path"), absolute}};
}

}  // namespace zarn::qtquick
