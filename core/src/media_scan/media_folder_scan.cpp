#include "media_scan/media_folder_scan.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <thread>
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

enum class FileRole { Song, Companion, Neither };

// What a regular file is to the scan. The content tests share one read,
// left in `leading` when they ran.
FileRole roleOf(const std::filesystem::path& path, const std::string& extension, LeadingBytes& leading) {
    if (extension == ".zip" || extension == ".txt") {
        if (isUsableSongFile(path)) return FileRole::Song;
    } else if (isMediaExtension(path)) {
        return FileRole::Song;
    } else {
        leading = readListedLeadingBytes(path);  // the walk only hands on listed regular files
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
    void reserve(size_t count) { texts_.reserve(count); }
    void keep(std::string&& path, LeadingBytes&& leading, int64_t readAtNs) {
        if (!leading.whole() || !platform::isSettled(leading.stamp, readAtNs)) return;
        if (leading.bytes.size() > kBudget - used_) return;
        used_ += leading.bytes.size();
        texts_.insert_or_assign(std::move(path), Kept{std::move(leading.bytes), leading.stamp});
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

// Threads for reading the files: one per core, at most eight.
unsigned scanWorkerCount(unsigned requested) noexcept {
    if (requested != 0) return requested;
    return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

// Runs work(i) for every i below `count` on up to `workers` threads, this
// one among them; `work` must not throw. Fewer threads when some cannot start.
template <typename Work>
void forEachParallel(size_t count, unsigned workers, Work&& work, size_t chunk = 64) {
    std::atomic<size_t> next{0};
    auto run = [&] {
        for (size_t first; (first = next.fetch_add(chunk)) < count;)
            for (size_t i = first; i < std::min(count, first + chunk); ++i) work(i);
    };
    std::vector<std::jthread> threads;  // joined on the way out
    if (workers > 1 && count > chunk) {
        try {
            threads.reserve(workers - 1);
            for (unsigned k = 1; k < workers; ++k) threads.emplace_back(run);
        } catch (...) {
        }
    }
    run();
}

// What the walk met, in its order: a file to classify, a name that is not
// UTF-8 (recorded when replayed), or the failure that ended the walk.
struct WalkEvent {
    enum Kind { File, NameRefused, Failure } kind = File;
    size_t file = 0;
    BoundaryRejection rejection;
    std::exception_ptr failure;
};

struct Listing {
    std::vector<MediaFolderEntry> entries;
    std::exception_ptr failure;
};

// Lists the folders breadth-first under the entry, directory and depth
// limits, as the scan always did; reads no file. The folders of one level
// are listed together on the workers and taken in order.
void walkFolders(const std::string& root, const MediaFolderScanLimits& limits, unsigned workers,
                 std::vector<WalkEvent>& events, std::vector<std::string>& files) {
    std::vector<PendingDirectory> level;
    level.reserve(kFirstPendingCapacity);
    level.push_back(PendingDirectory{root, 0});
    uint64_t entriesExamined = 0;
    uint64_t directoriesAdmitted = 1;
    try {
        while (!level.empty()) {
            std::vector<Listing> listings(level.size());
            forEachParallel(level.size(), workers, [&](size_t i) {
                try {
                    listings[i].entries = listMediaFolderDirectory(level[i].path);
                } catch (...) {
                    listings[i].failure = std::current_exception();
                }
            }, 1);
            std::vector<PendingDirectory> pending;
            for (size_t next = 0; next < level.size(); ++next) {
            const PendingDirectory& directory = level[next];
            if (listings[next].failure) std::rethrow_exception(listings[next].failure);
            for (MediaFolderEntry& entry : listings[next].entries) {
                if (!zarn_lib_below_limit(entriesExamined, limits.maxEntries)) throwMediaFolderLimit(2, entry.path);
                ++entriesExamined;
                if (entry.isReparsePoint) continue;
                std::string_view name = nameOf(entry.path);
                size_t valid = validUtf8Prefix(name.data(), name.size());
                if (valid != name.size()) {
                    // Names on Linux are bytes; one that is not UTF-8 cannot be
                    // a song's text, so it is skipped instead of ending the scan.
                    WalkEvent refused;
                    refused.kind = WalkEvent::NameRefused;
                    refused.rejection = BoundaryRejection{static_cast<uint32_t>(BoundaryTarget::ByteEncoding),
                                                          ZARN_REASON_INVALID_CONTENT, valid, name.size(), 0, 0, 0};
                    events.push_back(refused);
                    continue;
                }
                if (entry.isDirectory) {
                    uint32_t code = zarn_lib_scan_limit_status(directory.depth + 1, limits.maxDepth,
                                                               directoriesAdmitted, limits.maxDirectories);
                    if (code != 0) throwMediaFolderLimit(code, entry.path);
                    ++directoriesAdmitted;
                    pending.push_back(PendingDirectory{std::move(entry.path), directory.depth + 1});
                    continue;
                }
                if (!entry.isRegularFile) continue;  // FIFOs, sockets and devices are never read
                events.push_back(WalkEvent{WalkEvent::File, files.size(), {}, nullptr});
                files.push_back(std::move(entry.path));
            }
            }
            level = std::move(pending);
        }
    } catch (...) {
        WalkEvent failed;
        failed.kind = WalkEvent::Failure;
        failed.failure = std::current_exception();
        events.push_back(std::move(failed));
    }
}

// One file as the scan sees it, decided on a worker.
struct FileVerdict {
    FileRole role = FileRole::Neither;
    std::string extension;
    LeadingBytes leading;
    int64_t readAtNs = 0;
    std::string companionKey;  // of a companion
    std::exception_ptr failure;
    std::unique_ptr<BoundaryRejectionReport> rejections;  // only when there were any
};

FileVerdict classify(const std::string& file) {
    FileVerdict verdict;
    BoundaryRejectionReport report;
    {
        BoundaryRejectionScope scope(report);
        try {
            std::filesystem::path path(file);
            verdict.extension = lowerExtensionOf(path);
            verdict.role = roleOf(path, verdict.extension, verdict.leading);
            verdict.readAtNs = platform::wallClockNs();
            if (verdict.role == FileRole::Companion) verdict.companionKey = mediaFolderCompanionKey(path);
            // Only a sidecar's bytes are wanted later; thousands of CDG
            // windows held until the replay would cost a gigabyte.
            if (verdict.role != FileRole::Neither || verdict.extension != ".json") std::string().swap(verdict.leading.bytes);
        } catch (...) {
            verdict.failure = std::current_exception();
        }
    }
    if (report.rejected != 0) verdict.rejections = std::make_unique<BoundaryRejectionReport>(report);
    return verdict;
}

// One song built on a worker, with the sidecar text it is to get.
struct BuiltSong {
    Song song;
    std::optional<std::string> sidecar;
    std::exception_ptr failure;
    std::unique_ptr<BoundaryRejectionReport> rejections;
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
    return scanMediaFolder(folder, kMediaFolderScanLimits, 0);
}

std::vector<Song> scanMediaFolder(const std::filesystem::path& folder, const MediaFolderScanLimits& limits,
                                  unsigned workers) {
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
    workers = scanWorkerCount(workers);

    // The walk lists the folders in order and notes what it meets; the
    // files are read afterwards, in parallel, and the notes replayed in
    // order, so every limit, failure and rejection falls where it would.
    std::vector<WalkEvent> events;
    std::vector<std::string> files;
    walkFolders(root.string(), limits, workers, events, files);
    std::vector<FileVerdict> verdicts(files.size());
    forEachParallel(files.size(), workers, [&](size_t i) { verdicts[i] = classify(files[i]); });

    uint64_t songsAccepted = 0;
    std::vector<std::string> candidates;
    std::unordered_map<std::string, std::string> companions;
    companions.reserve(files.size() / 2);
    SidecarTexts sidecars;
    sidecars.reserve(files.size() / 3);  // a song, its companion and its sidecar
    for (WalkEvent& event : events) {
        if (event.kind == WalkEvent::NameRefused) {
            recordBoundaryRejection(event.rejection);
            continue;
        }
        if (event.kind == WalkEvent::Failure) std::rethrow_exception(event.failure);
        FileVerdict& verdict = verdicts[event.file];
        std::string& path = files[event.file];
        if (verdict.rejections) mergeBoundaryRejections(*verdict.rejections);
        if (verdict.failure) std::rethrow_exception(verdict.failure);
        if (verdict.role == FileRole::Song) {
            if (!zarn_lib_below_limit(songsAccepted, limits.maxSongs)) throwMediaFolderLimit(4, path);
            ++songsAccepted;
            candidates.push_back(std::move(path));
        } else if (verdict.role == FileRole::Companion) {
            auto [slot, inserted] = companions.try_emplace(std::move(verdict.companionKey), path);
            if (!inserted) slot->second.clear();  // two CDG files of one key: neither pairs
        } else if (verdict.extension == ".json") {
            sidecars.keep(std::move(path), std::move(verdict.leading), verdict.readAtNs);
        }
    }
    std::vector<WalkEvent>().swap(events);
    std::vector<FileVerdict>().swap(verdicts);

    std::sort(candidates.begin(), candidates.end(),
              [](const std::string& a, const std::string& b) { return mediaPathLess(a, b); });
    // Songs that share a sidecar path (Song.mp3 and Song.m4a) see each
    // other's writes: they are built in turn on this thread.
    std::vector<std::string> sidecarPaths(candidates.size());
    forEachParallel(candidates.size(), workers, [&](size_t i) {
        try {
            sidecarPaths[i] = sidecarPathFor(std::filesystem::path(candidates[i]).lexically_normal().string());
        } catch (...) {
            sidecarPaths[i].clear();  // built in turn, where the failure shows
        }
    });
    std::vector<bool> inTurn(candidates.size(), false);
    {
        std::unordered_map<std::string_view, size_t> firstWith;
        firstWith.reserve(candidates.size());
        for (size_t i = 0; i < candidates.size(); ++i) {
            if (sidecarPaths[i].empty()) {
                inTurn[i] = true;
                continue;
            }
            auto [slot, inserted] = firstWith.try_emplace(sidecarPaths[i], i);
            if (!inserted) inTurn[i] = inTurn[slot->second] = true;
        }
    }
    auto companionOf = [&](const std::filesystem::path& path) {
        if (lowerExtensionOf(path) == ".zip") return std::string();
        auto found = companions.find(mediaFolderCompanionKey(path));
        return found != companions.end() ? found->second : std::string();
    };
    std::vector<BuiltSong> built(candidates.size());
    forEachParallel(candidates.size(), workers, [&](size_t i) {
        if (inTurn[i]) return;
        BoundaryRejectionReport report;
        {
            BoundaryRejectionScope scope(report);
            try {
                std::filesystem::path path(candidates[i]);
                SidecarSnapshot sidecar = sidecars.snapshotOf(sidecarPaths[i]);
                built[i].song = songFromScannedFile(static_cast<int32_t>(i + 1), path, companionOf(path), sidecar.text);
                built[i].sidecar = plannedSongSidecar(built[i].song, sidecar);
            } catch (...) {
                built[i].failure = std::current_exception();
            }
        }
        if (report.rejected != 0) built[i].rejections = std::make_unique<BoundaryRejectionReport>(report);
    });

    std::vector<Song> songs;
    songs.reserve(candidates.size());
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (inTurn[i]) {
            std::filesystem::path path(candidates[i]);
            SidecarSnapshot sidecar = sidecars.snapshotOf(sidecarPathFor(path.lexically_normal().string()));
            songs.push_back(songFromScannedFile(static_cast<int32_t>(i + 1), path, companionOf(path), sidecar.text));
            writeSongSidecar(songs.back(), sidecar);
            continue;
        }
        BuiltSong& one = built[i];
        if (one.rejections) mergeBoundaryRejections(*one.rejections);
        if (one.failure) std::rethrow_exception(one.failure);
        songs.push_back(std::move(one.song));
        if (one.sidecar) writePlannedSongSidecar(songs.back(), *one.sidecar);
    }
    return songs;
}

}  // namespace zarn::core
