/*
 * Looks through a media file's folder for lyric files whose base name folds to the same key, then
 * reads and parses the chosen one. One pass over the listing sorts matches into a bucket per
 * extension; the first non-empty bucket in table order decides the outcome, and its failure is
 * final, with no later extension tried. Cancellation is checked between steps and gives an empty
 * result, as does finding no companion.
 */
#include "library/lyric_companion_lookup.h"

#include <QDir>
#include <QFileInfo>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "zarn/platform/directory_listing.h"
#include "zarn/platform/path_status.h"
#include "zarn/platform/regular_file.h"
#include "zarn/unicode_fold.h"

namespace zarn::qtquick {
namespace {

namespace fs = std::filesystem;

struct CompanionExtension {
  const char* name;
  const char* upper;
  int32_t firstProfile;
};
// The order is the precedence, and the position also indexes the candidate buckets. Names must be
// lower case, since splitName lowers what they are compared with.
constexpr std::array<CompanionExtension, 3> kExtensions{{
    {"lrc", "LRC", ZARN_LYRIC_PROFILE_LRC},
    {"srt", "SRT", ZARN_LYRIC_PROFILE_SRT},
    {"vtt", "VTT", ZARN_LYRIC_PROFILE_WEBVTT},
}};

// The folded key of a base name; nullopt-like empty flag when the core
// refuses the bytes.
bool companionKey(const std::string& baseName, std::string& key) {
  uint64_t slot[2] = {0, 0};
  // The call fills the slots with the address and the length of the key bytes. They are copied
  // into the string before the handle is freed, and a zero length never reads the address.
  zarn_companion_key* handle = zarn_lib_companion_key(baseName.data(), baseName.size(), slot);
  if (handle == nullptr) return false;
  key.assign(slot[1] == 0 ? "" : reinterpret_cast<const char*>(static_cast<uintptr_t>(slot[0])),
             static_cast<size_t>(slot[1]));
  zarn_lib_companion_key_free(handle);
  return true;
}

// Base name and lower-cased extension of an entry name, split at its last
// dot; no dot means no extension.
void splitName(const std::string& name, std::string& base, std::string& extension) {
  // "song.live.LRC" splits into "song.live" and "lrc", the same cut completeBaseName makes on the
  // media file, so both sides build their keys from like parts.
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) {
    base = name;
    extension.clear();
    return;
  }
  base = name.substr(0, dot);
  extension = name.substr(dot + 1);
  // Lowers ASCII letters only, independent of the locale; that is enough for the three known
  // extensions.
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

ZarnLyricPreparation failure(const QString& error, const QString& path = QString()) {
  ZarnLyricPreparation result;
  result.error = error;
  result.path = path;
  return result;
}

QString canonicalOf(const QString& path) {
  // canonicalFilePath is empty when the file does not exist, so a cleaned absolute path stands in
  // and the result still names the file.
  const QString canonical = QFileInfo(path).canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}

}  // namespace

ZarnLyricPreparation findLyricCompanion(const QString& mediaPath, const MediaCheckCancelFlag& cancelFlag,
                                        const MediaCheckCancelled& cancelled) {
  const auto stop = [&] { return mediaCheckCancelled(cancelFlag, cancelled); };
  if (mediaPath.isEmpty() || stop()) return {};

  const QFileInfo media(mediaPath);
  const QString folder = media.absolutePath();
  std::string mediaKey;
  if (!companionKey(media.completeBaseName().toStdString(), mediaKey)) return {};

  // A folder that cannot be listed counts as having no companion, not as an error.
  std::vector<platform::DirectoryEntry> entries;
  const fs::path folderPath(folder.toStdString());
  if (platform::listDirectory(folderPath, entries).status != platform::DirectoryListingResult::Listed) return {};

  // Holds indexes into entries, one bucket per extension.
  std::array<std::vector<size_t>, kExtensions.size()> candidates;
  std::string base, extension, key;
  size_t counted = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (stop()) return {};
    // Counts every entry, lyric file or not: the 10000th still passes and the 10001st ends the
    // lookup, even if a match was already found.
    if (++counted > static_cast<size_t>(kLyricCompanionEntryLimit))
      return failure(QStringLiteral("Lyric companion lookup exceeds the 10000-entry directory limit"));
    splitName(entries[i].name, base, extension);
    for (size_t e = 0; e < kExtensions.size(); ++e) {
      if (extension != kExtensions[e].name) continue;
      if (companionKey(base, key) && key == mediaKey) candidates[e].push_back(i);
      break;
    }
  }

  for (size_t e = 0; e < kExtensions.size(); ++e) {
    if (stop()) return {};
    if (candidates[e].empty()) continue;
    // "Song.lrc" beside "Song.LRC" lands in one bucket with two entries. Neither is preferred, so
    // the lookup reports the clash.
    if (candidates[e].size() > 1)
      return failure(QStringLiteral("Ambiguous lyric companions for %1").arg(QLatin1String(kExtensions[e].upper)));

    const platform::DirectoryEntry& entry = entries[candidates[e].front()];
    const fs::path entryPath = folderPath / entry.name;
    const QString path = canonicalOf(QString::fromStdString(entryPath.string()));
    // Checks the entry itself without following a link. The canonical path above serves only for
    // reporting; checking and opening both use the path built from the listing.
    const platform::PathStatus status = platform::pathStatusNoFollow(entryPath);
    if (entry.kind == platform::DirectoryEntry::Link || status.kind != platform::PathStatus::RegularFile ||
        status.stamp.size > static_cast<uint64_t>(kLyricCompanionByteLimit))
      return failure(QStringLiteral("Lyrics must be a regular file within the 256 KiB limit"), path);

    // Opened without following a link, so an entry swapped for a link
    // after the look above is refused rather than read.
    auto file = platform::RegularFile::open(entryPath, false);
    if (!file) return failure(QStringLiteral("Unable to read lyric companion"), path);
    // One byte more than the limit is requested, so an oversized file shows itself: reading 262145
    // bytes means it exceeds 262144, even if it grew after the size check.
    std::string bytes(static_cast<size_t>(kLyricCompanionByteLimit) + 1, '\0');
    auto got = file->readFully(bytes.data(), bytes.size());
    if (!got || *got > static_cast<uint64_t>(kLyricCompanionByteLimit))
      return failure(QStringLiteral("Unable to read bounded lyric companion"), path);
    bytes.resize(static_cast<size_t>(*got));

    LyricTimelineHandle timeline =
        adoptLyricTimeline(zarn_lyric_timeline_parse(kExtensions[e].firstProfile, bytes.data(), bytes.size()));
    // Plain LRC is tried first; only when that parse is not ok are the same bytes parsed again
    // under the LRC words profile.
    if (kExtensions[e].firstProfile == ZARN_LYRIC_PROFILE_LRC && timeline && !zarn_lyric_timeline_ok(timeline.get()))
      timeline = adoptLyricTimeline(zarn_lyric_timeline_parse(ZARN_LYRIC_PROFILE_LRC_WORDS, bytes.data(), bytes.size()));
    // Parsing may have taken a while, so a cancellation during it wins over both the timeline and
    // a parse error.
    if (stop()) return {};
    if (!timeline || !zarn_lyric_timeline_ok(timeline.get()))
      return failure(QString::fromUtf8(zarn_lyric_timeline_error(timeline.get())), path);
    ZarnLyricPreparation result;
    result.timeline = std::move(timeline);
    result.path = path;
    return result;
  }
  return {};
}

}  // namespace zarn::qtquick
