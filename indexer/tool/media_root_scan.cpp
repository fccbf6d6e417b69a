/*
 * Walks one media root and turns its files into index tracks in path order. The walk goes breadth
 * first and sorts files into songs, kept as candidates, and CDG files, kept under a key of folder
 * and folded name. Only when the walk is complete does the second phase sort the candidates,
 * derive artist, title and provider, and look up matching CDGs, since a CDG may be listed after
 * its song. Both phases stop at control points, report progress, and charge the shared budget. A
 * failure ends the scan, and no partial list is returned.
 */
#include "media_root_scan.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>

#include "indexer_control.h"
#include "media_import/media_content.h"
#include "media_import/media_kind.h"
#include "media_provider_code.h"
#include "providers/provider_codes.h"
#include "status_output.h"
#include "store/index_field.h"
#include "store/index_path.h"
#include "store/utf8_text.h"
#include "text/unicode_white_space.h"
#include "ultrastar/prepared_ultrastar_song.h"
#include "unicode_fold/unicode_fold.h"
#include "zarn/platform/directory_listing.h"
#include "zarn/platform/utf8.h"

namespace zarn::indexer::tool {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kProgressEvery = std::chrono::milliseconds(200);
const std::string kMiddleDot = "\xC2\xB7";

// A song found by the walk, held until all companions are known. A self-contained one is not
// paired with a CDG file.
struct Candidate {
    std::string path;
    bool selfContained = false;
    // Artist and title of an UltraStar text, read when it was accepted.
    std::optional<std::pair<std::string, std::string>> header;
};

enum class FileRole { Ignored, Media, Cdg };

struct Classified {
    FileRole role = FileRole::Ignored;
    bool selfContained = false;
    std::optional<std::pair<std::string, std::string>> header;
};

Classified only(FileRole role) {
    Classified classified;
    classified.role = role;
    return classified;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The part after the last dot: "a.b.mp3" gives "mp3". No dot, or bytes that are not UTF-8, gives
// an empty extension.
std::string_view extensionOf(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return {};
    const std::string_view extension = name.substr(dot + 1);
    return platform::isValidUtf8(extension) ? extension : std::string_view();
}

std::string trimmed(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n";
    const size_t start = text.find_first_not_of(kBlanks);
    if (start == std::string_view::npos) return {};
    return std::string(text.substr(start, text.find_last_not_of(kBlanks) - start + 1));
}

// Both TITLE and ARTIST are needed. A standard exception from the parser counts as no header, so
// one bad text file does not stop the scan.
std::optional<std::pair<std::string, std::string>> ultraStarHeader(const std::string& path) {
    try {
        core::PreparedUltraStarSong song = core::prepareUltraStarSong(path, {});
        const auto& headers = song.timeline.headers;
        const auto title = headers.find("TITLE");
        const auto artist = headers.find("ARTIST");
        if (title == headers.end() || artist == headers.end()) return std::nullopt;
        return std::make_pair(trimmed(artist->second), trimmed(title->second));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Decides by extension first and by leading bytes second. A kind with preparation 0 is accepted by
// name alone, without reading the file; 2 needs a readable UltraStar header and 1 a usable
// package. What those refuse, and names without a known kind, are then judged by content.
Classified classify(const std::string& path, std::string_view name) {
    const std::string_view extension = extensionOf(name);
    const std::optional<core::MediaKind> kind = core::mediaKindForExtension(extension);
    const bool cdgName = equalsIgnoringAsciiCase(extension, "cdg");
    if (kind && kind->preparation == 0) return only(FileRole::Media);
    if (kind && kind->preparation == 2) {
        if (auto header = ultraStarHeader(path)) return {FileRole::Media, true, std::move(header)};
    }
    if (kind && kind->preparation == 1 && core::isUsableSongFile(path)) {
        Classified package = only(FileRole::Media);
        package.selfContained = true;
        return package;
    }
    const core::LeadingBytes leading = core::readLeadingBytes(path);
    // A file that cannot be opened is still a CDG if its name says so; otherwise it is left out.
    if (!leading.opened) return only(cdgName ? FileRole::Cdg : FileRole::Ignored);
    // Whole 24-byte packets: 23 bytes give 0 and 48 give 2. The code below only asks whether there
    // is at least one.
    const uint64_t packets = std::min<uint64_t>(leading.size / 24, 300);
    if (kind) {
        // A refused UltraStar text or package may still be CDG content.
        if (packets == 0) return {};
        return only(core::looksLikeCdgBytes(leading) ? FileRole::Cdg : FileRole::Ignored);
    }
    // Content comes before the name: a file ending in cdg that holds MP3 data becomes a song,
    // provided that extension has no media kind of its own.
    if (core::looksLikeMp4Bytes(leading) || core::looksLikeMp3Bytes(leading)) return only(FileRole::Media);
    if (cdgName) return only(FileRole::Cdg);
    if (packets == 0) return {};
    return only(core::looksLikeCdgBytes(leading) ? FileRole::Cdg : FileRole::Ignored);
}

// Component by component, each byte-wise, for paths the walk built: a
// separator then sorts before every other byte.
bool componentLess(std::string_view a, std::string_view b) {
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        if (a[i] == b[i]) continue;
        // "a/b" comes before "a b", although a space is a smaller byte than a slash, since
        // component "a" is the shorter.
        if (a[i] == '/') return true;
        if (b[i] == '/') return false;
        // Without the cast, UTF-8 bytes from 0x80 up would sort before ASCII where char is signed.
        return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    }
    return a.size() < b.size();
}

std::string joinPath(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

ProgramStatus fromIndexStatus(const IndexStatus& status) {
    if (!status) return fromIndex(IndexError{status.error()});
    return programDone();
}

// The build stays whole when one name cannot be stored: that entry is left out.
void warnNotUtf8(std::string_view path) {
    write_error_line("zarn-indexer: skipped a name that is not UTF-8: " + lossyUtf8(path));
}

// One pass over one root, driven by run: walk fills candidates_ and companions_, and readMetadata
// then reads them, so their order is fixed. The count must not be zero, since progress shares are
// divided by it. For the second of two roots base_ is 1 * 70 / 2 = 35.
class RootScan {
public:
    RootScan(const std::string& root, size_t index, size_t count, uint64_t before, AdmissionBudget& budget)
        : root_(root), index_(index), count_(count), before_(before), budget_(budget),
          base_(index * 70 / count) {}

    ProgramResult<std::vector<IndexTrack>> run() {
        ProgramStatus walked = walk();
        if (!walked) return std::move(walked).takeError();
        return readMetadata();
    }

private:
    std::string rootLabel() const {
        return "Scanning folder " + std::to_string(index_ + 1) + " of " + std::to_string(count_);
    }

    ProgramStatus walk() {
        progress_line(base_, before_, 0, rootLabel() + ": " + root_);
        Clock::time_point lastProgress = Clock::now();
        std::deque<std::pair<std::string, uint32_t>> queue;
        queue.emplace_back(root_, 0);
        uint64_t foldersTaken = 0;
        uint64_t entries = 0;
        std::vector<platform::DirectoryEntry> listing;
        while (!queue.empty()) {
            // Moved out before pop_front, which destroys the queue's element; `folder` and `depth`
            // name the moved copy.
            auto [folder, depth] = std::move(queue.front());
            queue.pop_front();
            if (ProgramStatus control = wait_for_control(); !control) return control;
            if (depth > kMaxFolderDepth) {
                return ProgramError::plain("Media folder nesting exceeded the safe depth limit: " + folder);
            }
            if (++foldersTaken > kMaxFoldersTaken) {
                return ProgramError::plain("Media folder exceeded the safe directory limit");
            }
            const platform::DirectoryListingResult listed = platform::listDirectory(folder, listing);
            if (listed.status == platform::DirectoryListingResult::Missing) return ProgramError::fromErrno(ENOENT);
            if (listed.status != platform::DirectoryListingResult::Listed) return ProgramError::system(*listed.error);
            for (const platform::DirectoryEntry& entry : listing) {
                if (ProgramStatus control = wait_for_control(); !control) return control;
                if (++entries > kMaxEntries) return ProgramError::plain("Media folder exceeded the safe entry limit");
                if (Clock::now() - lastProgress >= kProgressEvery) {
                    // The total is not known yet, so the share climbs towards 20 without reaching
                    // it: 5000 entries give 100000 / 10000 = 10, and with two roots 10 / 2 = 5 is
                    // added to base_.
                    progress_line(base_ + (entries * 20 / (entries + 5000)) / count_, before_ + candidates_.size(), 0,
                                  rootLabel() + " " + kMiddleDot + " " + std::to_string(entries) + " entries checked");
                    lastProgress = Clock::now();
                }
                // Links are not followed, so the walk cannot loop through them or leave the root
                // that way.
                if (entry.kind == platform::DirectoryEntry::Link || entry.kind == platform::DirectoryEntry::Other) {
                    continue;
                }
                std::string path = joinPath(folder, entry.name);
                if (entry.kind == platform::DirectoryEntry::Directory) {
                    if (!platform::isValidUtf8(path)) {
                        warnNotUtf8(path);
                        continue;
                    }
                    // Paid before the folder is queued; nothing is given back when it leaves the
                    // queue, so the charges add up over the whole walk.
                    if (ProgramStatus ok = admit(path, 2 * path.size() + 80); !ok) return ok;
                    if (queue.size() >= kMaxFoldersWaiting) return fromIndex(admission_error());
                    queue.emplace_back(std::move(path), depth + 1);
                    continue;
                }
                Classified classified = classify(path, entry.name);
                if (classified.role == FileRole::Ignored) continue;
                // before_ is added in, so the limit covers the songs counted before this root as
                // well as its own.
                if (classified.role == FileRole::Media && before_ + candidates_.size() >= kMaxSongs) {
                    return fromIndex(admission_error());
                }
                if (!platform::isValidUtf8(path)) {
                    warnNotUtf8(path);
                    continue;
                }
                if (classified.role == FileRole::Media) {
                    if (ProgramStatus ok = admit(path, 2 * path.size() + 64); !ok) return ok;
                    candidates_.push_back({std::move(path), classified.selfContained, std::move(classified.header)});
                    continue;
                }
                if (ProgramStatus ok = admit(path, 4 * path.size() + 256); !ok) return ok;
                ProgramResult<std::string> key = companion_key(path);
                if (!key) return std::move(key).takeError();
                // try_emplace leaves an existing entry alone. Clearing the value but keeping the
                // key means a third file with the same key finds it taken and cannot fill it
                // again.
                auto [slot, added] = companions_.try_emplace(std::move(*key), path);
                if (!added) slot->second.reset();
            }
        }
        return programDone();
    }

    // The field check goes first, so a path that cannot be stored is refused without using budget.
    ProgramStatus admit(std::string_view path, uint64_t bytes) {
        if (ProgramStatus ok = fromIndexStatus(check_field(path)); !ok) return ok;
        return fromIndexStatus(budget_.charge(bytes));
    }

    ProgramResult<std::vector<IndexTrack>> readMetadata() {
        std::sort(candidates_.begin(), candidates_.end(),
                  [](const Candidate& a, const Candidate& b) { return componentLess(a.path, b.path); });
        if (ProgramStatus ok = fromIndexStatus(budget_.charge(128 * candidates_.size())); !ok) {
            return std::move(ok).takeError();
        }
        const uint64_t found = candidates_.size();
        // Picks up where the walk's share ends. For one root this is 20, and the loop adds at most
        // 49; for the second of two it is 35 + 10 = 45, plus at most 24.
        const uint64_t start = base_ + 20 / count_;
        const std::string label = "Reading song metadata " + kMiddleDot + " folder " + std::to_string(index_ + 1) +
                                  " of " + std::to_string(count_);
        progress_line(start, before_, before_ + found, label);
        Clock::time_point lastProgress = Clock::now();
        std::vector<IndexTrack> tracks;
        for (uint64_t k = 0; k < found; ++k) {
            Candidate& candidate = candidates_[k];
            if (ProgramStatus control = wait_for_control(); !control) return std::move(control).takeError();
            std::string_view stem = file_stem(candidate.path);
            if (!platform::isValidUtf8(stem)) stem = {};
            auto [display, code] = tagsmith::providers::code_from_brackets(stem);
            IndexTrack track;
            // The first " - " splits: "A - B - C" gives artist "A" and title "B - C".
            const size_t dash = display.find(" - ");
            std::string artist = dash == std::string::npos ? std::string() : trimmedUnicode(display.substr(0, dash));
            std::string title = dash == std::string::npos ? std::string() : trimmedUnicode(display.substr(dash + 3));
            // With one side empty the split is dropped: " - Song" becomes the title "- Song"
            // without an artist.
            if (artist.empty() || title.empty()) {
                artist.clear();
                title = trimmedUnicode(display);
            }
            // Names from inside the file win over those taken from its file name.
            if (candidate.header) {
                artist = candidate.header->first;
                title = candidate.header->second;
            }
            MediaProviderCode tagged = read_provider_code(candidate.path);
            // An Absent outcome passes both tests and leaves the code from the file name standing.
            if (tagged.outcome == MediaProviderCode::Code) code = std::move(tagged.code);
            if (tagged.outcome == MediaProviderCode::Unusable) code.reset();
            track.artist = std::move(artist);
            track.title = std::move(title);
            track.provider = code.value_or("");
            if (Clock::now() - lastProgress >= kProgressEvery) {
                progress_line(start + (k * 50 / std::max<uint64_t>(found, 1)) / count_, before_ + tracks.size(),
                              before_ + found, label);
                lastProgress = Clock::now();
            }
            const uint64_t textBytes = track.artist.size() + track.title.size() + track.provider.size();
            if (ProgramStatus ok = fromIndexStatus(budget_.charge(4 * candidate.path.size() + 2 * textBytes)); !ok) {
                return std::move(ok).takeError();
            }
            ProgramResult<std::string> relative = relative_media_path(root_, candidate.path);
            if (!relative) return std::move(relative).takeError();
            track.mediaPath = std::move(*relative);
            if (!candidate.selfContained) {
                ProgramResult<std::string> key = companion_key(candidate.path);
                if (!key) return std::move(key).takeError();
                const auto companion = companions_.find(*key);
                // An entry without a value is the ambiguous case, so the song goes in without a
                // CDG.
                if (companion != companions_.end() && companion->second) {
                    ProgramResult<std::string> cdg = relative_media_path(root_, *companion->second);
                    if (!cdg) return std::move(cdg).takeError();
                    track.cdgPath = std::move(*cdg);
                }
            }
            tracks.push_back(std::move(track));
        }
        return tracks;
    }

    // Returns an owned copy, so the caller may pass a temporary.
    static std::string trimmedUnicode(std::string_view text) {
        return std::string(core::trimUnicodeWhiteSpace(text));
    }

    // Held by reference, as is budget_; scan_media_roots runs the object as a temporary, so its
    // arguments outlive it.
    const std::string& root_;
    size_t index_;
    size_t count_;
    uint64_t before_;
    AdmissionBudget& budget_;
    uint64_t base_;
    std::vector<Candidate> candidates_;
    // A key seen twice maps to nothing: the pairing is ambiguous for good.
    std::map<std::string, std::optional<std::string>> companions_;
};

}  // namespace

ProgramResult<std::string> companion_key(std::string_view path) {
    const size_t slash = path.rfind('/');
    const std::string_view folder = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
    const std::string_view stem = file_stem(path);
    if (stem.empty() || !platform::isValidUtf8(stem)) return ProgramError::plain("invalid UTF-8 companion name");
    std::string key(folder);
    // A path holds no zero byte, so the border between folder and stem is unambiguous and files in
    // different folders cannot share a key.
    key += '\0';
    key += core::fold_text(stem);
    return key;
}

ProgramResult<std::string> relative_media_path(std::string_view root, std::string_view path) {
    if (path.substr(0, root.size()) != root) return ProgramError::fromErrno(EINVAL);
    std::string_view rest = path.substr(root.size());
    if (!rest.empty() && rest.front() == '/') {
        rest.remove_prefix(1);
    } else if (!root.empty() && root.back() != '/') {
        // Stops a root that is only a prefix of a folder name: root "/m" and path "/music/a" leave
        // "usic/a". A root of "/" ends in its own slash and passes.
        return ProgramError::fromErrno(EINVAL);
    }
    return lossyUtf8(rest);
}

ProgramResult<std::vector<IndexTrack>> scan_media_roots(const std::string& root, size_t index, size_t count,
                                                        uint64_t before, AdmissionBudget& budget) {
    return RootScan(root, index, count, before, budget).run();
}

}  // namespace zarn::indexer::tool
