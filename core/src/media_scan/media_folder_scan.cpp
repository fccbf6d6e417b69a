#include "media_scan/media_folder_scan.h"

#include <algorithm>
#include <unordered_map>

#include "boundary/boundary_rejection.h"
#include "media_import/media_content.h"
#include "media_import/media_kind.h"
#include "media_import/song_from_media_file.h"
#include "media_scan/media_path_order.h"
#include "song_sidecar/song_sidecar.h"
#include "text/utf8.h"
#include "unicode_fold/lyric_companion_key.h"
#include "zarn/admission.h"
#include "zarn/pcm.h"
#include "zarn/platform/clock.h"
#include "zarn/platform/directory_listing.h"

namespace zarn::core {
namespace {

constexpr size_t kFirstPendingCapacity = 256;

struct PendingDirectory {
    std::string path;
    uint64_t depth = 0;
};

std::string_view nameOf(std::string_view path) noexcept {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string joined(const std::string& directory, const std::string& name) {
    std::string path = directory;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

// Names on Linux are bytes; one that is not UTF-8 cannot be a song's text,
// so it is skipped instead of ending the scan.
bool admitName(std::string_view name) noexcept {
    size_t valid = validUtf8Prefix(name.data(), name.size());
    if (valid == name.size()) return true;
    recordBoundaryRejection(BoundaryTarget::ByteEncoding, ZARN_REASON_INVALID_CONTENT, valid, name.size(), 0, 0);
    return false;
}

enum class FileRole { Song, Companion, Neither };

// What a regular file is to the scan. The content tests share one read,
// left in `leading` when they ran.
FileRole roleOf(const std::filesystem::path& path, const std::string& extension, LeadingBytes& leading) {
    if (extension == ".zip" || extension == ".txt") {
        if (isUsableSongFile(path)) return FileRole::Song;
    } else if (isMediaExtension(path)) {
        return FileRole::Song;
    } else {
        leading = readLeadingBytes(path);
        if (looksLikeMp4Bytes(leading) || looksLikeMp3Bytes(leading)) return FileRole::Song;
        if (extension == ".cdg" || looksLikeCdgBytes(leading)) return FileRole::Companion;
        return FileRole::Neither;
    }
    return isCdgExtension(path) || looksLikeCdg(path) ? FileRole::Companion : FileRole::Neither;
}

// Sidecar texts the content tests already read whole during the walk, so
// building the songs needs only a look at each sidecar's stamp instead of a
// second read. Bounded, so a folder of many small JSON files costs little.
class SidecarTexts {
public:
    void keep(const std::string& path, LeadingBytes&& leading, int64_t readAtNs) {
        if (!leading.whole() || !platform::isSettled(leading.stamp, readAtNs)) return;
        if (leading.bytes.size() > kBudget - used_) return;
        used_ += leading.bytes.size();
        texts_.insert_or_assign(path, Kept{std::move(leading.bytes), leading.stamp});
    }

    // The sidecar as it is now: the kept text when the file is unchanged
    // since it was read, else a fresh look.
    SidecarSnapshot snapshotOf(const std::string& sidecarPath) const {
        auto found = texts_.find(sidecarPath);
        if (found == texts_.end()) return takeSidecarSnapshot(sidecarPath);
        SidecarSnapshot snapshot;
        snapshot.status = platform::pathStatusNoFollow(sidecarPath);
        if (snapshot.status.kind != platform::PathStatus::RegularFile || !(snapshot.status.stamp == found->second.stamp))
            return takeSidecarSnapshot(sidecarPath);
        snapshot.text = found->second.text;
        return snapshot;
    }

private:
    static constexpr size_t kBudget = size_t{64} << 20;
    struct Kept {
        std::string text;
        platform::FileStamp stamp;
    };
    std::unordered_map<std::string, Kept> texts_;
    size_t used_ = 0;
};

}  // namespace

void throwMediaFolderError(const char* message, const std::filesystem::path& path, std::error_code error) {
    if (!error) error = std::make_error_code(std::errc::io_error);
    throw std::filesystem::filesystem_error(message, path, error);
}

void throwMediaFolderLimit(uint32_t limitCode, const std::filesystem::path& path) {
    const char* message;
    switch (limitCode) {
        case 1: message = "Media folder nesting exceeded the safe depth limit"; break;
        case 2: message = "Media folder exceeded the safe entry limit"; break;
        case 3: message = "Media folder exceeded the safe directory limit"; break;
        case 4: message = "Media folder exceeded the safe song limit"; break;
        default: message = "Media folder exceeded a safe traversal limit"; break;
    }
    throw std::filesystem::filesystem_error(message, path, std::make_error_code(std::errc::value_too_large));
}

std::vector<MediaFolderEntry> listMediaFolderDirectory(const std::string& directory) {
    std::vector<platform::DirectoryEntry> listed;
    platform::DirectoryListingResult result = platform::listDirectory(directory, listed);
    if (result.status == platform::DirectoryListingResult::Missing) return {};
    if (result.status == platform::DirectoryListingResult::OpenFailed)
        throwMediaFolderError("Could not open media folder", directory, result.error->errorCode());
    if (result.status == platform::DirectoryListingResult::ReadFailed)
        throwMediaFolderError("Media folder changed or became unreadable during scan", directory,
                              result.error->errorCode());
    std::sort(listed.begin(), listed.end(), [](const platform::DirectoryEntry& a, const platform::DirectoryEntry& b) {
        return mediaPathLess(a.name, b.name);
    });
    std::vector<MediaFolderEntry> entries;
    entries.reserve(listed.size());
    for (platform::DirectoryEntry& entry : listed) {
        MediaFolderEntry out;
        out.path = joined(directory, entry.name);
        out.isDirectory = entry.kind == platform::DirectoryEntry::Directory;
        out.isRegularFile = entry.kind == platform::DirectoryEntry::RegularFile;
        out.isReparsePoint = entry.kind == platform::DirectoryEntry::Link;
        entries.push_back(std::move(out));
    }
    return entries;
}

std::string mediaFolderCompanionKey(const std::filesystem::path& file) {
    std::string key = file.parent_path().string();
    key.push_back('\0');
    key += lyricCompanionKey(file.stem().string());
    return key;
}

std::vector<Song> scanMediaFolder(const std::filesystem::path& folder) {
    return scanMediaFolder(folder, kMediaFolderScanLimits);
}

std::vector<Song> scanMediaFolder(const std::filesystem::path& folder, const MediaFolderScanLimits& limits) {
    std::error_code error;
    std::filesystem::path root = std::filesystem::canonical(folder, error);
    if (error) throwMediaFolderError("Could not resolve media folder", folder, error);
    // Song texts are UTF-8: a folder that resolves to other bytes cannot hold songs.
    if (!isValidUtf8(root.native()))
        throwMediaFolderError("Could not resolve media folder", folder,
                              std::make_error_code(std::errc::illegal_byte_sequence));
    std::filesystem::file_status status = std::filesystem::status(root, error);
    if (error || !std::filesystem::is_directory(status))
        throwMediaFolderError("Media folder is not a directory", root,
                              error ? error : std::make_error_code(std::errc::not_a_directory));

    std::vector<PendingDirectory> pending;
    pending.reserve(kFirstPendingCapacity);
    pending.push_back(PendingDirectory{root.string(), 0});
    uint64_t entriesExamined = 0;
    uint64_t directoriesAdmitted = 1;
    uint64_t songsAccepted = 0;
    std::vector<std::string> candidates;
    std::unordered_map<std::string, std::string> companions;
    SidecarTexts sidecars;

    for (size_t next = 0; next < pending.size(); ++next) {
        // Copied out: appending to `pending` below may move its items.
        PendingDirectory directory = pending[next];
        for (MediaFolderEntry& entry : listMediaFolderDirectory(directory.path)) {
            if (!zarn_lib_below_limit(entriesExamined, limits.maxEntries)) throwMediaFolderLimit(2, entry.path);
            ++entriesExamined;
            if (entry.isReparsePoint) continue;
            if (!admitName(nameOf(entry.path))) continue;
            if (entry.isDirectory) {
                uint32_t code = zarn_lib_scan_limit_status(directory.depth + 1, limits.maxDepth, directoriesAdmitted,
                                                           limits.maxDirectories);
                if (code != 0) throwMediaFolderLimit(code, entry.path);
                ++directoriesAdmitted;
                pending.push_back(PendingDirectory{std::move(entry.path), directory.depth + 1});
                continue;
            }
            if (!entry.isRegularFile) continue;  // FIFOs, sockets and devices are never read
            std::filesystem::path path(entry.path);
            std::string extension = lowerExtensionOf(path);
            LeadingBytes leading;
            FileRole role = roleOf(path, extension, leading);
            if (role == FileRole::Song) {
                if (!zarn_lib_below_limit(songsAccepted, limits.maxSongs)) throwMediaFolderLimit(4, entry.path);
                ++songsAccepted;
                candidates.push_back(std::move(entry.path));
            } else if (role == FileRole::Companion) {
                auto [slot, inserted] = companions.try_emplace(mediaFolderCompanionKey(path), entry.path);
                if (!inserted) slot->second.clear();  // two CDG files of one key: neither pairs
            } else if (extension == ".json") {
                sidecars.keep(entry.path, std::move(leading), platform::wallClockNs());
            }
        }
    }

    std::sort(candidates.begin(), candidates.end(),
              [](const std::string& a, const std::string& b) { return mediaPathLess(a, b); });
    std::vector<Song> songs;
    songs.reserve(candidates.size());
    int32_t nextId = 1;
    for (const std::string& candidate : candidates) {
        std::filesystem::path path(candidate);
        std::string companion;
        if (lowerExtensionOf(path) != ".zip") {
            auto found = companions.find(mediaFolderCompanionKey(path));
            if (found != companions.end()) companion = found->second;
        }
        SidecarSnapshot sidecar = sidecars.snapshotOf(sidecarPathFor(path.lexically_normal().string()));
        songs.push_back(songFromScannedFile(nextId++, path, companion, sidecar.text));
        writeSongSidecar(songs.back(), sidecar);
    }
    return songs;
}

}  // namespace zarn::core
