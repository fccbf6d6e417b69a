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
#include "media_scan/scan_workers.h"
#include "song_sidecar/song_sidecar.h"
#include "text/utf8.h"
#include "unicode_fold/lyric_companion_key.h"
#include "zarn/admission.h"
#include "zarn/pcm.h"
#include "zarn/platform/directory_listing.h"

namespace zarn::core {
namespace {

constexpr size_t kFirstPendingCapacity = 256;
// Folders held open at once: the walk lists, reads and builds them a batch
// at a time, so a wide tree never runs out of descriptors.
constexpr size_t kFoldersPerBatch = 256;

struct PendingDirectory {
    std::string path;
    uint64_t depth = 0;
};

std::string joined(const std::string& directory, std::string_view name) {
    std::string path;
    path.reserve(directory.size() + 1 + name.size());
    path = directory;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

// The file name without its extension, as std::filesystem's stem().
std::string_view stemOfName(std::string_view name, const std::string& lowerExtension) {
    return name.substr(0, name.size() - lowerExtension.size());
}

enum class FileRole { Song, Companion, Neither };

// Threads for reading the files: one per core, at most eight.
unsigned scanWorkerCount(unsigned requested) noexcept {
    if (requested != 0) return requested;
    return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

// One listed entry of a folder, as the walk replays it.
struct FolderEntry {
    enum Kind : uint8_t { Directory, File, Link, Other, NotUtf8 };
    std::string name;
    Kind kind = Other;
    FileRole role = FileRole::Neither;
    bool sidecarText = false;  // `leading` holds the whole file, a possible sidecar
    size_t validBytes = 0;     // of a name that is not UTF-8
    LeadingBytes leading;
    std::string companionKey;  // of a companion: the lyric key of its stem
    std::exception_ptr failure;
    std::unique_ptr<BoundaryRejectionReport> rejections;  // only when there were any
};

// One song of a folder, built on a worker beside its folder's reads.
struct FolderSong {
    size_t entry = 0;
    bool inTurn = false;  // built on the caller's thread in path order
    std::string path;     // of a song built in turn
    std::string companion;
    Song song;
    std::optional<std::string> sidecar;
    std::exception_ptr failure;
    std::unique_ptr<BoundaryRejectionReport> rejections;
};

// One folder of the walk: listed, its files read, its songs built.
struct FolderPass {
    std::string path;
    uint64_t depth = 0;
    platform::OpenDirectory open;
    std::exception_ptr failure;  // of the listing
    std::vector<FolderEntry> entries;
    std::vector<FolderSong> songs;  // in listing order
    // Filled by the replay, in listing order: a song (its index) or an
    // admitted subfolder (-1 - its pass).
    std::vector<int64_t> order;
};

// One directory's entries in path order, the directory left open in `open`
// (closed when it is missing). Throws the scan's listing failures.
std::vector<platform::DirectoryEntry> sortedListing(const std::string& directory, platform::OpenDirectory& open) {
    std::vector<platform::DirectoryEntry> listed;
    platform::DirectoryListingResult result = platform::listDirectory(directory, listed, open);
    if (result.status == platform::DirectoryListingResult::Missing) return {};
    if (result.status == platform::DirectoryListingResult::OpenFailed)
        throwMediaFolderError("Could not open media folder", directory, result.error->errorCode());
    if (result.status == platform::DirectoryListingResult::ReadFailed)
        throwMediaFolderError("Media folder changed or became unreadable during scan", directory,
                              result.error->errorCode());
    std::sort(listed.begin(), listed.end(), [](const platform::DirectoryEntry& a, const platform::DirectoryEntry& b) {
        return mediaPathLess(a.name, b.name);
    });
    return listed;
}

void listFolder(FolderPass& pass) {
    try {
        std::vector<platform::DirectoryEntry> listed = sortedListing(pass.path, pass.open);
        pass.entries.resize(listed.size());
        for (size_t i = 0; i < listed.size(); ++i) {
            FolderEntry& entry = pass.entries[i];
            entry.name = std::move(listed[i].name);
            if (listed[i].kind == platform::DirectoryEntry::Link) {
                entry.kind = FolderEntry::Link;
                continue;
            }
            entry.validBytes = validUtf8Prefix(entry.name.data(), entry.name.size());
            if (entry.validBytes != entry.name.size())
                entry.kind = FolderEntry::NotUtf8;
            else if (listed[i].kind == platform::DirectoryEntry::Directory)
                entry.kind = FolderEntry::Directory;
            else if (listed[i].kind == platform::DirectoryEntry::RegularFile)
                entry.kind = FolderEntry::File;
        }
    } catch (...) {
        pass.failure = std::current_exception();
        pass.entries.clear();
    }
}

// What a regular file is to the scan. The content tests share one read,
// made relative to the open folder.
void classifyEntry(const FolderPass& pass, FolderEntry& entry) {
    BoundaryRejectionReport report;
    {
        BoundaryRejectionScope scope(report);
        try {
            std::string extension = lowerExtensionOfName(entry.name);
            if (extension == ".zip" || extension == ".txt") {
                std::filesystem::path path = joined(pass.path, entry.name);
                if (isUsableSongFile(path))
                    entry.role = FileRole::Song;
                else
                    entry.role = looksLikeCdg(path) ? FileRole::Companion : FileRole::Neither;
            } else if (isMediaExtensionText(extension)) {
                entry.role = FileRole::Song;
            } else {
                entry.leading = readListedLeadingBytesAt(pass.open, entry.name);
                if (looksLikeMp4Bytes(entry.leading) || looksLikeMp3Bytes(entry.leading))
                    entry.role = FileRole::Song;
                else if (extension == ".cdg" || looksLikeCdgBytes(entry.leading))
                    entry.role = FileRole::Companion;
            }
            if (entry.role == FileRole::Companion) entry.companionKey = lyricCompanionKey(stemOfName(entry.name, extension));
            // Only a sidecar's bytes are wanted later; thousands of CDG
            // windows held until the songs are built would cost a gigabyte.
            entry.sidecarText = entry.role == FileRole::Neither && extension == ".json" && entry.leading.whole();
            if (!entry.sidecarText) LeadingBytes().bytes.swap(entry.leading.bytes);
        } catch (...) {
            entry.failure = std::current_exception();
        }
    }
    if (report.rejected != 0) entry.rejections = std::make_unique<BoundaryRejectionReport>(report);
}

// The entry of a name in a folder's listing (sorted by name), or none.
const FolderEntry* entryNamed(const FolderPass& pass, std::string_view name) {
    auto found = std::lower_bound(pass.entries.begin(), pass.entries.end(), name,
                                  [](const FolderEntry& entry, std::string_view wanted) {
                                      return mediaPathLess(entry.name, wanted);
                                  });
    return found != pass.entries.end() && found->name == name ? &*found : nullptr;
}

// The songs of a folder, with their companions found among the folder's own
// CDG files (only files of one folder pair).
using CompanionMap = std::unordered_map<std::string_view, size_t>;  // SIZE_MAX: more than one file has the key

void pairFolder(FolderPass& pass, CompanionMap& companions) {
    for (size_t i = 0; i < pass.entries.size(); ++i) {
        FolderEntry& entry = pass.entries[i];
        if (entry.kind != FolderEntry::File || entry.failure) continue;
        if (entry.role == FileRole::Song) {
            pass.songs.emplace_back().entry = i;
        } else if (entry.role == FileRole::Companion) {
            auto [slot, inserted] = companions.try_emplace(entry.companionKey, i);
            if (!inserted) slot->second = SIZE_MAX;  // two CDG files of one key: neither pairs
        }
    }
    // Songs that share a sidecar (Song.mp3 and Song.m4a) see each other's
    // writes, and a sidecar that is a link may be another folder's: those
    // songs are built in turn on the caller's thread.
    std::unordered_map<std::string, size_t> firstWith;
    for (size_t k = 0; k < pass.songs.size(); ++k) {
        std::string sidecar = sidecarPathFor(pass.entries[pass.songs[k].entry].name);
        const FolderEntry* listed = entryNamed(pass, sidecar);
        if (listed != nullptr && listed->kind == FolderEntry::Link) pass.songs[k].inTurn = true;
        if (pass.songs.size() == 1) break;
        auto [slot, inserted] = firstWith.try_emplace(std::move(sidecar), k);
        if (!inserted) pass.songs[k].inTurn = pass.songs[slot->second].inTurn = true;
    }
}

void collectSongs(FolderPass& pass, CompanionMap& companions) {
    pass.open = platform::OpenDirectory();  // every read of the folder is done
    try {
        pairFolder(pass, companions);
    } catch (...) {
        pass.failure = std::current_exception();  // out of memory: the scan ends at this folder
    }
}

void buildSong(const FolderPass& pass, const CompanionMap& companions, FolderSong& one) {
    BoundaryRejectionReport report;
    {
        BoundaryRejectionScope scope(report);
        try {
            const std::string& name = pass.entries[one.entry].name;
            std::string extension = lowerExtensionOfName(name);
            if (extension != ".zip") {
                auto found = companions.find(lyricCompanionKey(stemOfName(name, extension)));
                if (found != companions.end() && found->second != SIZE_MAX)
                    one.companion = joined(pass.path, pass.entries[found->second].name);
            }
            if (one.inTurn) {
                one.path = joined(pass.path, name);
            } else {
                std::string sidecarName = sidecarPathFor(name);
                SidecarSnapshot sidecar;
                const FolderEntry* kept = entryNamed(pass, sidecarName);
                if (kept != nullptr && kept->sidecarText) {
                    // The folder's read of it is the look at it.
                    sidecar.status.kind = platform::PathStatus::RegularFile;
                    sidecar.status.stamp = kept->leading.stamp;
                    sidecar.text = kept->leading.bytes;
                } else {
                    sidecar = takeSidecarSnapshot(joined(pass.path, sidecarName));
                }
                one.song = songFromScannedFile(0, std::filesystem::path(joined(pass.path, name)), one.companion,
                                               sidecar.text);
                one.sidecar = plannedSongSidecar(one.song, sidecar);
            }
        } catch (...) {
            one.failure = std::current_exception();
        }
    }
    if (report.rejected != 0) one.rejections = std::make_unique<BoundaryRejectionReport>(report);
}

// Lists, reads and builds a batch of folders on the workers, and frees
// the listings of the batch before it (`spent`), replayed by now.
void passFolders(std::vector<FolderPass>& passes, size_t first, size_t last, size_t spent, ScanWorkers& workers) {
    workers.forEach(last - spent, 1, [&](size_t i) {
        FolderPass& pass = passes[spent + i];
        if (spent + i >= first) {
            listFolder(pass);
            return;
        }
        std::vector<FolderEntry>().swap(pass.entries);
    });
    std::vector<std::pair<size_t, size_t>> files;
    for (size_t f = first; f < last; ++f)
        for (size_t e = 0; e < passes[f].entries.size(); ++e)
            if (passes[f].entries[e].kind == FolderEntry::File) files.emplace_back(f, e);
    workers.forEach(files.size(), 16, [&](size_t i) {
        classifyEntry(passes[files[i].first], passes[files[i].first].entries[files[i].second]);
    });
    std::vector<CompanionMap> companions(last - first);
    workers.forEach(last - first, 1, [&](size_t i) { collectSongs(passes[first + i], companions[i]); });
    std::vector<std::pair<size_t, size_t>> songs;
    for (size_t f = first; f < last; ++f)
        for (size_t k = 0; k < passes[f].songs.size(); ++k) songs.emplace_back(f, k);
    workers.forEach(songs.size(), 8, [&](size_t i) {
        auto [f, k] = songs[i];
        buildSong(passes[f], companions[f - first], passes[f].songs[k]);
    });
}

// Replays one folder's listing in order under the limits, as a walk on one
// thread meets it: counts, limit failures, rejections and failures fall
// where they would.
struct WalkCounts {
    uint64_t entriesExamined = 0;
    uint64_t directoriesAdmitted = 1;
    uint64_t songsAccepted = 0;
};

void replayFolder(std::vector<FolderPass>& passes, size_t current, const MediaFolderScanLimits& limits,
                  WalkCounts& counts) {
    if (passes[current].failure) std::rethrow_exception(passes[current].failure);
    size_t song = 0;
    for (size_t i = 0; i < passes[current].entries.size(); ++i) {
        FolderPass& pass = passes[current];
        FolderEntry& entry = pass.entries[i];
        if (!zarn_lib_below_limit(counts.entriesExamined, limits.maxEntries))
            throwMediaFolderLimit(2, joined(pass.path, entry.name));
        ++counts.entriesExamined;
        switch (entry.kind) {
            case FolderEntry::Link:
            case FolderEntry::Other: break;  // FIFOs, sockets and devices are never read
            case FolderEntry::NotUtf8:
                // Names on Linux are bytes; one that is not UTF-8 cannot be
                // a song's text, so it is skipped instead of ending the scan.
                recordBoundaryRejection(BoundaryRejection{static_cast<uint32_t>(BoundaryTarget::ByteEncoding),
                                                          ZARN_REASON_INVALID_CONTENT, entry.validBytes,
                                                          entry.name.size(), 0, 0, 0});
                break;
            case FolderEntry::Directory: {
                uint32_t code = zarn_lib_scan_limit_status(pass.depth + 1, limits.maxDepth,
                                                           counts.directoriesAdmitted, limits.maxDirectories);
                if (code != 0) throwMediaFolderLimit(code, joined(pass.path, entry.name));
                ++counts.directoriesAdmitted;
                pass.order.push_back(-1 - static_cast<int64_t>(passes.size()));
                FolderPass child;
                child.path = joined(pass.path, entry.name);
                child.depth = pass.depth + 1;
                passes.push_back(std::move(child));  // `pass` and `entry` are not used past this
                break;
            }
            case FolderEntry::File:
                if (entry.rejections) mergeBoundaryRejections(*entry.rejections);
                if (entry.failure) std::rethrow_exception(entry.failure);
                if (entry.role == FileRole::Song) {
                    if (!zarn_lib_below_limit(counts.songsAccepted, limits.maxSongs))
                        throwMediaFolderLimit(4, joined(pass.path, entry.name));
                    ++counts.songsAccepted;
                    pass.order.push_back(static_cast<int64_t>(song++));
                }
                break;
        }
    }
}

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
    platform::OpenDirectory closedAfter;
    std::vector<platform::DirectoryEntry> listed = sortedListing(directory, closedAfter);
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
    ScanWorkers pool(scanWorkerCount(workers));

    // Folders are taken a batch at a time in walk order: the workers list
    // them, read their files relative to the open folder and build their
    // songs; then this thread replays each listing in order, so every
    // count, limit, failure and rejection falls where one thread's walk
    // would put it, and the admitted subfolders join the walk.
    std::vector<FolderPass> passes;
    passes.reserve(kFirstPendingCapacity);
    passes.emplace_back().path = root.string();
    WalkCounts counts;
    for (size_t first = 0, spent = 0; first < passes.size();) {
        size_t last = std::min(passes.size(), first + kFoldersPerBatch);
        passFolders(passes, first, last, spent, pool);
        for (size_t f = first; f < last; ++f) replayFolder(passes, f, limits, counts);
        spent = first;
        first = last;
    }

    // Path order goes element by element, and each listing is in name
    // order, so the songs in path order are the tree taken depth first
    // along the listings.
    std::vector<std::pair<size_t, size_t>> sorted;  // (pass, song)
    sorted.reserve(counts.songsAccepted);
    {
        std::vector<std::pair<size_t, size_t>> stack{{0, 0}};  // (pass, next in its order)
        while (!stack.empty()) {
            auto& [f, next] = stack.back();
            if (next == passes[f].order.size()) {
                stack.pop_back();
                continue;
            }
            int64_t item = passes[f].order[next++];
            if (item >= 0)
                sorted.emplace_back(f, static_cast<size_t>(item));
            else
                stack.emplace_back(static_cast<size_t>(-1 - item), 0);
        }
    }

    std::vector<Song> songs;
    songs.reserve(sorted.size());
    for (size_t i = 0; i < sorted.size(); ++i) {
        FolderPass& pass = passes[sorted[i].first];
        FolderSong& one = pass.songs[sorted[i].second];
        if (one.rejections) mergeBoundaryRejections(*one.rejections);
        if (one.failure) std::rethrow_exception(one.failure);
        if (one.inTurn) {
            std::filesystem::path path = one.path;
            SidecarSnapshot sidecar = takeSidecarSnapshot(sidecarPathFor(path.string()));
            songs.push_back(songFromScannedFile(static_cast<int32_t>(i + 1), path, one.companion, sidecar.text));
            writeSongSidecar(songs.back(), sidecar);
            continue;
        }
        one.song.id = static_cast<int32_t>(i + 1);
        songs.push_back(std::move(one.song));
        if (one.sidecar) writePlannedSongSidecar(songs.back(), *one.sidecar);
    }
    // What is left of the passes goes on the workers too.
    pool.forEach(passes.size(), 64, [&](size_t i) {
        std::vector<FolderEntry>().swap(passes[i].entries);
        std::vector<FolderSong>().swap(passes[i].songs);
    });
    return songs;
}

}  // namespace zarn::core
