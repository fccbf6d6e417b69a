/*
 * Builds the index folder from the media roots. Tracks are gathered into a map sorted by media
 * path and numbered, their search keys become posting lists, and the song table, postings, key map
 * and manifest are written as temporary files before being renamed. The stages must run in that
 * order, since ordinals are final only once every root is scanned and the manifest needs the
 * totals of the earlier stages. Memory use is charged to one shared budget, and the first error or
 * exceeded limit ends the run.
 */
#include "index_build.h"

#include <algorithm>
#include <chrono>

#include "indexer_control.h"
#include "json_text.h"
#include "keymap/raw/builder.h"
#include "media_root_scan.h"
#include "search/index_key.h"
#include "status_output.h"
#include "store/index_field.h"
#include "store/index_format.h"
#include "store/index_path.h"
#include "store/platform_error.h"
#include "zarn/platform/durable_file.h"
#include "zarn/platform/utf8.h"

namespace zarn::indexer::tool {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kProgressEvery = std::chrono::milliseconds(200);

// Uses the steady clock, so setting the system time during a build does not distort the durations.
double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The two overloads turn store and platform results into one status type, so each caller can test
// and return in the same form.
ProgramStatus checked(const IndexStatus& status) {
    if (!status) return fromIndex(IndexError{status.error()});
    return programDone();
}

ProgramStatus checked(const platform::Status& status) {
    if (!status) return ProgramError::system(status.error());
    return programDone();
}

// Needs at least one root, because "mediaRoot" repeats the first one; run has rejected an empty
// list by then. The ZIP member limits are literal text (256 MiB and 64 MiB), so changing a limit
// elsewhere does not change them here.
std::string manifestText(const std::vector<std::filesystem::path>& roots, const BuildSummary& summary,
                         int64_t createdUnix) {
    std::string list;
    for (const std::filesystem::path& root : roots) {
        if (!list.empty()) list += ", ";
        list += json_string(root.native());
    }
    return "{\n  \"schema\": \"" + std::string(kIndexSchema) +
           "\",\n  \"companionPolicy\": \"unicode17-nfd-simple-unique-v1\",\n"
           "  \"zipMemberLimits\": {\"audioBytes\": 268435456, \"graphicsBytes\": 67108864},\n"
           "  \"mediaRoot\": " + json_string(roots.front().native()) + ",\n  \"mediaRoots\": [" + list +
           "],\n  \"tracks\": " + std::to_string(summary.tracks) + ",\n  \"keys\": " + std::to_string(summary.keys) +
           ",\n  \"indexBytes\": " + std::to_string(summary.indexBytes) + ",\n  \"scanMs\": " +
           fixed_decimals(summary.scanMs, 6) + ",\n  \"buildMs\": " + fixed_decimals(summary.buildMs, 6) +
           ",\n  \"createdUnix\": " + std::to_string(createdUnix) + "\n}\n";
}

class IndexBuild {
public:
    // Keeps a reference to the given roots, so the caller's vector must outlive the build.
    IndexBuild(const std::vector<std::string>& roots, std::filesystem::path out)
        : givenRoots_(roots), out_(std::move(out)), postings_(budget_) {}

    ProgramResult<BuildSummary> run() {
        if (givenRoots_.empty()) return ProgramError::plain("at least one --media-root is required");
        if (givenRoots_.size() > kMaxRoots) return fromIndex(admission_error());
        // The fixed share of the budget is charged before the file system is touched.
        if (ProgramStatus ok = checked(budget_.charge(kBuildUpFrontCharge)); !ok) return std::move(ok).takeError();
        ProgramResult<std::vector<std::filesystem::path>> roots = canonical_roots(givenRoots_);
        if (!roots) return std::move(roots).takeError();
        roots_ = std::move(*roots);
        // Starts after the roots are resolved, so scanMs covers only the gathering of tracks.
        const Clock::time_point scanStart = Clock::now();
        if (roots_.empty() || roots_.size() > kMaxRoots) return fromIndex(admission_error());
        if (ProgramStatus ok = gatherTracks(); !ok) return std::move(ok).takeError();
        summary_.scanMs = millisecondsSince(scanStart);
        const Clock::time_point buildStart = Clock::now();
        if (ProgramStatus ok = buildKeys(); !ok) return std::move(ok).takeError();
        if (ProgramStatus ok = writeFiles(buildStart); !ok) return std::move(ok).takeError();
        summary_.budgetBytes = budget_.charged();
        return summary_;
    }

private:
    ProgramStatus gatherTracks() {
        uint64_t weights = 0;
        for (size_t i = 0; i < roots_.size(); ++i) {
            const std::string& root = roots_[i].native();
            // The root is checked before it is scanned, since it later goes into the manifest as
            // text.
            if (!platform::isValidUtf8(root)) return ProgramError::plain("invalid UTF-8 root");
            if (ProgramStatus ok = checked(check_field(root)); !ok) return ok;
            ProgramResult<std::vector<IndexTrack>> scanned =
                scan_media_roots(root, i, roots_.size(), tracks_.size(), budget_);
            if (!scanned) return std::move(scanned).takeError();
            for (IndexTrack& track : *scanned) {
                IndexResult<std::string> media = resolve_index_path(root, track.mediaPath);
                if (!media) return fromIndex(IndexError{media.error()});
                IndexResult<std::string> cdg = resolve_index_path(root, track.cdgPath);
                if (!cdg) return fromIndex(IndexError{cdg.error()});
                // A media path already held is skipped before it is weighed, so a repeat costs no
                // weight and no charge here. The first one found stays, which makes the sorted
                // order of the roots decide.
                if (tracks_.count(*media) != 0) continue;
                track.mediaPath = std::move(*media);
                track.cdgPath = std::move(*cdg);
                // Estimates the track's row in the song table. The 16 covers an ordinal of up to
                // ten digits, five tabs and the line break; escaped fields of 20, 0, 6, 5 and 2
                // bytes then give 49.
                uint64_t weight = 16;
                for (const std::string* text :
                     {&track.mediaPath, &track.cdgPath, &track.artist, &track.title, &track.provider}) {
                    IndexResult<uint64_t> length = escaped_field_length(*text);
                    if (!length) return fromIndex(IndexError{length.error()});
                    weight += *length;
                }
                // Reaching the weight limit exactly is still allowed; the track count is tested
                // before the insert, so the map never exceeds kMaxTracks.
                if (weights + weight > kMaxTrackWeight || tracks_.size() >= kMaxTracks) {
                    return fromIndex(admission_error());
                }
                weights += weight;
                // The path counts twice because it is stored as the map key and inside the track.
                // A 100-byte path is charged 584.
                if (ProgramStatus ok = checked(budget_.charge(2 * track.mediaPath.size() + 384)); !ok) return ok;
                // The key needs its own copy, since moving the track takes its mediaPath along.
                std::string key = track.mediaPath;
                tracks_.emplace(std::move(key), std::move(track));
            }
        }
        uint32_t ordinal = 0;
        // Numbering waits until all roots are in, as a later root can add paths that sort before
        // earlier ones. Ordinals thus run from 0 in path order and match the row order of the
        // table.
        for (auto& [path, track] : tracks_) track.ordinal = ordinal++;
        summary_.tracks = tracks_.size();
        return programDone();
    }

    ProgramStatus buildKeys() {
        const uint64_t total = tracks_.size();
        progress_line(70, total, total, "Building search index");
        Clock::time_point lastProgress = Clock::now();
        uint64_t done = 0;
        for (const auto& [path, track] : tracks_) {
            // Asked once per track, so a stop request takes effect between tracks and never
            // halfway through one.
            if (ProgramStatus control = wait_for_control(); !control) return control;
            if (Clock::now() - lastProgress >= kProgressEvery) {
                // Key building fills the range from 70 to 85 percent in whole steps: 50 of 200
                // tracks give 70 + 750 / 200 = 73.
                progress_line(70 + done * 15 / std::max<uint64_t>(total, 1), done, total, "Building search index");
                lastProgress = Clock::now();
            }
            for (const std::string& key : track_keys({track.title, track.artist, track.provider, track.mediaPath})) {
                // Tracks are visited by rising ordinal, which keeps each posting list ascending
                // and lets add spot a repeat by looking at the last entry alone.
                if (ProgramStatus ok = postings_.add(key, track.ordinal); !ok) return ok;
            }
            ++done;
        }
        summary_.keys = postings_.keys().size();
        return programDone();
    }

    ProgramStatus writeFiles(Clock::time_point buildStart) {
        const uint64_t total = tracks_.size();
        progress_line(85, total, total, "Saving song table");
        std::error_code error;
        // A folder that already exists is not an error.
        std::filesystem::create_directories(out_, error);
        if (error) return ProgramError::system(error.value(), error.message());
        std::string table(kTracksHeader);
        table += '\n';
        for (const auto& [path, track] : tracks_) {
            if (ProgramStatus control = wait_for_control(); !control) return control;
            table += std::to_string(track.ordinal);
            for (const std::string* text :
                 {&track.mediaPath, &track.cdgPath, &track.artist, &track.title, &track.provider}) {
                table += '\t';
                table += escape_field(*text);
            }
            table += '\n';
        }
        if (ProgramStatus ok = writeTemporary(kTracksFile, table); !ok) return ok;
        table = {};

        progress_line(90, total, total, "Saving search index");
        std::string postingText;
        keymap::raw::Builder keyMap;
        for (const auto& [key, ordinals] : postings_.keys()) {
            if (ProgramStatus control = wait_for_control(); !control) return control;
            // Relies on the postings being held in sorted order without repeats, as the key map
            // builder refuses other input. Keys and posting lines are written in the same loop, so
            // a key's position in the map is also its line in the postings file.
            if (ProgramStatus ok = checked(keyMap.insert(key)); !ok) return ok;
            // Checked inside the loop so that an oversized map is caught early; the finished size
            // is checked again below because finish can still add bytes.
            if (keyMap.writtenBytes() > kKeyMapFileLimit) return fromIndex(admission_error());
            postingText += key;
            for (uint32_t ordinal : ordinals) {
                postingText += '\t';
                postingText += std::to_string(ordinal);
            }
            postingText += '\n';
        }
        if (ProgramStatus ok = writeTemporary(kPostingsFile, postingText); !ok) return ok;
        postingText = {};
        const std::vector<uint8_t> keyBytes = keyMap.finish();
        if (keyBytes.size() > kKeyMapFileLimit) return fromIndex(admission_error());
        // Counts the key map alone, not the table or the postings.
        summary_.indexBytes = keyBytes.size();
        if (ProgramStatus ok = writeTemporary(kKeyMapFile, std::string_view(reinterpret_cast<const char*>(keyBytes.data()),
                                                                            keyBytes.size()));
            !ok) {
            return ok;
        }

        // Taken before the manifest is made, because the manifest contains it. Writing the
        // manifest and the renames are therefore not included.
        summary_.buildMs = millisecondsSince(buildStart);
        const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
        if (sinceEpoch.count() < 0) return ProgramError::plain("system clock is before 1970");
        const std::string manifest =
            manifestText(roots_, summary_, std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch).count());
        if (manifest.size() > kManifestLimit) return fromIndex(admission_error());
        if (ProgramStatus ok = writeTemporary(kManifestFile, manifest); !ok) return ok;
        // Renaming starts only when all the temporary files are written, so an earlier failure
        // leaves existing files under the final names untouched. The manifest goes last, after the
        // files it describes.
        for (std::string_view name : {kTracksFile, kPostingsFile, kKeyMapFile, kManifestFile}) {
            if (ProgramStatus ok = checked(platform::renameSynced(temporaryOf(name), out_ / name)); !ok) return ok;
        }
        return programDone();
    }

    // Lies in the target folder itself, so the rename stays within one directory.
    std::filesystem::path temporaryOf(std::string_view name) const { return out_ / (std::string(name) + ".tmp"); }

    ProgramStatus writeTemporary(std::string_view name, std::string_view bytes) {
        return checked(platform::writeSynced(temporaryOf(name), bytes));
    }

    const std::vector<std::string>& givenRoots_;
    std::filesystem::path out_;
    // Must stay declared before postings_, which is constructed from it; members are initialised
    // in declaration order.
    AdmissionBudget budget_;
    PostingBuilder postings_;
    std::vector<std::filesystem::path> roots_;
    std::map<std::string, IndexTrack> tracks_;
    BuildSummary summary_;
};

}  // namespace

ProgramStatus PostingBuilder::add(const std::string& key, uint32_t ordinal) {
    // Keys under two bytes are dropped without an error, so callers need not filter them.
    if (key.size() < 2) return programDone();
    if (key.size() > kKeyLengthLimit) return fromIndex(admission_error());
    // One search serves both purposes: it finds an existing key, or the place where emplace_hint
    // can insert a new one.
    auto found = keys_.lower_bound(key);
    const bool added = found == keys_.end() || found->first != key;
    if (!added) {
        // The same track may yield a key more than once. Checking the last entry is enough while
        // ordinals arrive in ascending order, and a stored list is never empty because a push
        // follows each insert.
        if (found->second.back() == ordinal) return programDone();
        if (postings_ >= kMaxPostingEntries || found->second.size() > kMaxOrdinalsPerKey - 1) {
            return fromIndex(admission_error());
        }
    } else if (keys_.size() >= kMaxKeys || postings_ >= kMaxPostingEntries) {
        return fromIndex(admission_error());
    }
    // Estimates the growth of the postings text: a new 4-byte key adds 12, a further ordinal 7.
    // The budget charge below is higher, 144 and 8, as it stands for memory.
    const uint64_t estimate = added ? key.size() + 8 : 7;
    if (estimatedBytes_ + estimate > kMaxPostingBytes) return fromIndex(admission_error());
    // Comes after the limit checks and before any change, so a refused entry leaves the lists and
    // counters as they were.
    if (ProgramStatus ok = checked(budget_.charge(added ? 2 * key.size() + 136 : 8)); !ok) return ok;
    estimatedBytes_ += estimate;
    if (added) found = keys_.emplace_hint(found, key, std::vector<uint32_t>());
    found->second.push_back(ordinal);
    ++postings_;
    return programDone();
}

ProgramResult<std::vector<std::filesystem::path>> canonical_roots(const std::vector<std::string>& roots) {
    std::vector<std::filesystem::path> canonical;
    for (const std::string& root : roots) {
        std::error_code error;
        // Resolves links and relative parts, and fails if the path does not exist, so one missing
        // root ends the build.
        std::filesystem::path resolved = std::filesystem::canonical(root, error);
        if (error) return ProgramError::system(error.value(), error.message());
        canonical.push_back(std::move(resolved));
    }
    // unique removes only neighbouring repeats, hence the sort. "/m/b", "/m/a" and "/m/a/." become
    // "/m/a" and "/m/b", provided none is a link.
    std::sort(canonical.begin(), canonical.end());
    canonical.erase(std::unique(canonical.begin(), canonical.end()), canonical.end());
    return canonical;
}

ProgramResult<BuildSummary> run_build(const std::vector<std::string>& roots, const std::filesystem::path& out) {
    return IndexBuild(roots, out).run();
}

}  // namespace zarn::indexer::tool
