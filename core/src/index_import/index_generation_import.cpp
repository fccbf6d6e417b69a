/*
 * Turns a generation directory into the context's library in two phases: a read that works on
 * local data, and an install that swaps the result in under the core mutex. The manifest is read
 * first, because its media root is what relative paths in the track table are resolved against.
 * The table is then streamed line by line into a StagedGeneration, and the first bad row ends the
 * import, so a failed read leaves the library untouched. Failures travel as IndexImportFailure up
 * to importIndexGeneration, which writes them to the context only after its rejection scope has
 * closed.
 */
#include "index_import/index_generation_import.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_set>

#include "boundary/boundary_rejection.h"
#include "bounded_json/json_tokens.h"
#include "context/core_context.h"
#include "context/entry_guard.h"
#include "generation/index_tracks.h"
#include "library/library_replacement.h"
#include "media_import/song_from_media_file.h"
#include "provider/provider_code.h"
#include "text/utf8.h"
#include "zarn/admission.h"
#include "zarn/platform/bounded_read.h"
#include "zarn/platform/native_path.h"
#include "zarn/platform/regular_file.h"

namespace zarn::core {
namespace {

constexpr uint64_t kPathLimit = 32768;
// Bounds the count announced by the manifest. The rows themselves are counted while reading and
// compared with that announcement.
constexpr uint64_t kRowLimit = 500000;
constexpr uint64_t kLineLimit = 1048576;
constexpr uint64_t kLineBuffer = kLineLimit + 2;  // the line, a CR and its LF
// Compared with the raw bytes of the table, line ends included: 256 MiB.
constexpr uint64_t kTableLimit = 268435456;
constexpr size_t kReadChunk = 1 << 16;
constexpr const char* kSchema = "zarn.fst-index.v1";
// Songs copied from the library per locked step of the install's view (well
// under a millisecond), the pause between two steps, and the attempts
// before the install prepares under the lock.
constexpr size_t kViewStepSongs = 16384;
constexpr std::chrono::microseconds kViewStepPause{200};
constexpr int kInstallAttempts = 4;

constexpr const char* kDirectoryInvalid = "index directory is invalid";
constexpr const char* kManifestUnavailable = "index manifest is unavailable or exceeds its read limit";
constexpr const char* kMediaRootInvalid = "index manifest has an invalid mediaRoot";
constexpr const char* kSchemaInvalid = "index manifest schema is invalid";
constexpr const char* kTrackCountInvalid = "index manifest track count is invalid";
constexpr const char* kTracksUnavailable = "index tracks.tsv is unavailable";
constexpr const char* kCancelled = "index import cancelled";
constexpr const char* kTableTooLarge = "index track table exceeds its read limit";
constexpr const char* kRowUnreadable = "index track row is unreadable or too long";
constexpr const char* kHeaderMissing = "index track header is missing";
constexpr const char* kTrackCountDisagrees = "index manifest track count disagrees";
constexpr const char* kRowTooLong = "index track row is too long";
constexpr const char* kHeaderInvalid = "index track header is invalid";
constexpr const char* kRowInvalid = "index track row is invalid";
constexpr const char* kMediaPathInvalid = "index has an oversized or duplicate media path";
constexpr const char* kCdgPathTooLong = "index CDG path exceeds its limit";
constexpr const char* kStagingExceeded = "index decoded strings exceed their staging limit";
constexpr const char* kImportFailed = "index generation import failed";

// Throws without recording a rejection. The exception keeps the bare pointer, so the message must
// outlive the throw, as the constants above do.
[[noreturn]] void fail(const char* message) { throw IndexImportFailure{message}; }

// Records first and throws second, so the rejection lands in the scope that is still open at this
// point. The numbers describe the refused value, the limit or expected value, and what was found.
[[noreturn]] void failWith(const char* message, uint32_t reason, uint64_t length = 0, uint64_t expected = 0,
                           uint64_t actual = 0) {
    recordBoundaryRejection(BoundaryTarget::IndexImport, reason, 0, length, expected, actual);
    fail(message);
}

// An empty function means that the import cannot be cancelled. Cancelling leaves no boundary
// rejection, only the message.
void askToGoOn(const ImportKeepGoing& keepGoing) {
    if (keepGoing && !keepGoing()) fail(kCancelled);
}

// Bare decimal digits of at most 500,000.
std::optional<uint64_t> parseTrackCount(std::string_view token, uint64_t& parsed) {
    // `parsed` is for the caller's rejection record and is meaningful even on refusal: "600000"
    // returns nothing but leaves 600000, while "12x" sets it back to 0. Leading zeros are
    // accepted, so "007" gives 7.
    parsed = 0;
    if (token.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : token) {
        if (c < '0' || c > '9') {
            parsed = 0;
            return std::nullopt;
        }
        // Tested before multiplying: up to 1844674407370955160, ten times the value plus 9 still
        // fits in 64 bits. Beyond that `parsed` keeps the digits read so far, which is already far
        // over the row limit.
        if (value > (std::numeric_limits<uint64_t>::max() - 9) / 10) return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        parsed = value;
    }
    if (value > kRowLimit) return std::nullopt;
    return value;
}

// Empty text counts as white space too. Only the six ASCII characters are considered, independent
// of the locale.
bool allWhiteSpace(std::string_view text) {
    return text.find_first_not_of(" \t\n\v\f\r") == std::string_view::npos;
}

// `tracks` stays empty when the manifest announces no count, and the final comparison with the
// table is then skipped.
struct Manifest {
    std::string mediaRoot;
    std::optional<uint64_t> tracks;
};

// The media root is mandatory, while schema and track count are checked only when their token is
// found. The order of the checks decides which message a manifest with several faults gets.
Manifest readManifest(const std::filesystem::path& directory, const BoundaryRejectionReport& report) {
    // The cause of a failed read is dropped here, so an absent manifest and one over the read
    // limit end in the same failure.
    std::optional<std::string> document =
        platform::readBoundedFile(platform::nativePathFromUtf8((directory / "manifest.json").native()).valueOrThrow(),
                                  kIndexManifestReadLimit)
            .toOptional();
    if (!document) failWith(kManifestUnavailable, ZARN_REASON_SIZE_LIMIT, 0, kIndexManifestReadLimit);
    Manifest manifest;
    std::optional<std::string> root;
    if (auto token = scanJsonTokens(*document, "mediaRoot")) root = decodeJsonString(*token);
    if (!root || root->empty() || root->size() > kPathLimit || root->find('\0') != std::string::npos ||
        allWhiteSpace(*root)) {
        // Scanning or decoding may already have recorded a more exact rejection. This general one
        // is added only while the report is empty, so that it does not count the same failure
        // twice.
        if (report.rejected == 0) recordBoundaryRejection(BoundaryTarget::IndexImport, ZARN_REASON_INVALID_CONTENT, 0, 0, 0, 0);
        fail(kMediaRootInvalid);
    }
    manifest.mediaRoot = std::move(*root);
    if (auto token = scanJsonTokens(*document, "schema")) {
        std::optional<std::string> schema = decodeJsonString(*token);
        if (!schema || *schema != kSchema) failWith(kSchemaInvalid, ZARN_REASON_INVALID_CONTENT);
    }
    if (auto token = scanJsonTokens(*document, "tracks")) {
        uint64_t parsed = 0;
        manifest.tracks = parseTrackCount(*token, parsed);
        if (!manifest.tracks) failWith(kTrackCountInvalid, ZARN_REASON_SIZE_LIMIT, parsed, kRowLimit, parsed);
    }
    return manifest;
}

// Reads LF-separated lines in chunks; a line is handed out without its LF
// and without one final CR.
class TrackLineReader {
public:
    // Keeps a reference to the file, which must outlive the reader. Reserving the full line buffer
    // once means that no admitted line makes the string grow, since clear() keeps the capacity in
    // practice.
    explicit TrackLineReader(platform::RegularFile& file) : file_(file) {
        chunk_ = std::make_unique<char[]>(kReadChunk);
        line_.reserve(kLineBuffer);
    }

    // False at the end of the table.
    bool next(std::string_view& line) {
        // The view handed out by the previous call points into this string and ends here. Callers
        // must copy what they need from a line before asking for the next.
        line_.clear();
        bool sawBytes = false;
        bool endedByLf = false;
        // A line may span many chunks: one of 1,048,576 bytes needs at least 16 full reads of
        // 65,536. Each pass takes the bytes up to the LF, or the rest of the chunk, and refills
        // only when the chunk is used up.
        for (;;) {
            if (begin_ == end_) {
                platform::Result<uint64_t> read = file_.read(chunk_.get(), kReadChunk);
                if (!read)
                    failWith(kRowUnreadable, ZARN_REASON_SIZE_LIMIT, line_.size(), kLineLimit, line_.size());
                size_t got = static_cast<size_t>(*read);
                if (got == 0) {
                    // End of file without any byte means that the last line ended in LF, so no
                    // empty extra row appears. With bytes collected, the unterminated last line is
                    // still handed out.
                    if (!sawBytes) return false;
                    break;
                }
                begin_ = 0;
                end_ = got;
            }
            sawBytes = true;
            const char* start = chunk_.get() + begin_;
            const void* lf = std::memchr(start, '\n', end_ - begin_);
            size_t take = lf ? static_cast<size_t>(static_cast<const char*>(lf) - start) : end_ - begin_;
            // One byte above the line limit is let through because it may be a CR, which can be
            // told only once the line is complete. Checking before the append keeps an endless
            // line from filling memory.
            if (line_.size() + take > kLineLimit + 1) {
                uint64_t taken = line_.size() + take;
                failWith(kRowUnreadable, ZARN_REASON_SIZE_LIMIT, taken, kLineLimit, taken);
            }
            line_.append(start, take);
            begin_ += take;
            if (lf) {
                // Steps over the LF, so that the next call starts with the following line in the
                // same chunk.
                ++begin_;
                endedByLf = true;
                break;
            }
        }
        // The CR is still in the line and the LF is added back, so the total matches the bytes
        // taken from the file. The last line may have no LF to add.
        bytesRead_ += line_.size() + (endedByLf ? 1 : 0);
        if (bytesRead_ > kTableLimit)
            failWith(kTableTooLarge, ZARN_REASON_COUNT_LIMIT, bytesRead_, kTableLimit, bytesRead_);
        std::string_view text = line_;
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        // Catches the extra byte allowed above when it was not a CR: 1,048,577 bytes of text fail
        // here, while 1,048,576 and a CR pass.
        if (text.size() > kLineLimit) failWith(kRowTooLong, ZARN_REASON_SIZE_LIMIT, text.size(), kLineLimit, text.size());
        line = text;
        return true;
    }

private:
    platform::RegularFile& file_;
    std::unique_ptr<char[]> chunk_;
    // The unread bytes of the chunk are [begin_, end_). They carry over between calls, and equal
    // values mean that the chunk must be refilled.
    size_t begin_ = 0;
    size_t end_ = 0;
    std::string line_;
    uint64_t bytesRead_ = 0;
};

// Works on the text alone and asks nothing of the file system. Under the root /m, both
// "a/../b.mp3" and "./b.mp3" become "/m/b.mp3", which lets the duplicate check compare plain
// strings. An absolute path ignores the root.
std::string normalPath(const std::filesystem::path& root, const std::string& relative) {
    std::filesystem::path path(relative);
    if (!path.is_absolute()) path = root / path;
    return path.lexically_normal().string();
}

// Gives the format without its dot, so "/m/a.mp3" yields "MP3" and a name without extension yields
// an empty string. Only ASCII letters are changed.
std::string upperExtension(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    if (!extension.empty() && extension[0] == '.') extension.erase(0, 1);
    for (char& c : extension)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return extension;
}

std::string fileStem(const std::string& path) { return std::filesystem::path(path).stem().string(); }

// Expects an admitted row, as the fields are indexed without a check. Lengths are tested after
// decoding and joining with the root, because the stored path is the one that must keep to the
// limit.
Song songOfRow(const TrackRowFields& row, const std::filesystem::path& root) {
    std::string media = normalPath(root, decodeGenerationField(row.fields[1]));
    std::string cdgRel = decodeGenerationField(row.fields[2]);
    if (media.size() > kPathLimit) failWith(kMediaPathInvalid, ZARN_REASON_INVALID_CONTENT);
    Song song;
    // An empty field means that the song has no CDG file. Passed to normalPath it would turn into
    // the root directory itself.
    song.cdgPath = cdgRel.empty() ? std::string() : normalPath(root, cdgRel);
    if (song.cdgPath.size() > kPathLimit)
        failWith(kCdgPathTooLong, ZARN_REASON_SIZE_LIMIT, song.cdgPath.size(), kPathLimit, song.cdgPath.size());
    song.artist = decodeGenerationField(row.fields[3]);
    song.title = decodeGenerationField(row.fields[4]);
    song.format = upperExtension(media);
    if (row.count == 6) {
        std::string provider = decodeGenerationField(row.fields[5]);
        // A six-field row has the last word on the provider: an empty field leaves it empty and
        // does not fall back to the file name, as rows without that field do.
        if (!provider.empty()) song.ruzazidProvider = normalizeProviderCode(provider);
    } else {
        song.ruzazidProvider = resolveRuzazidProvider(fileStem(media)).code;
    }
    // Moved last, since the format and the provider are both derived from this string above.
    song.path = std::move(media);
    return song;
}

// Counts the text of a song, not its containers or fixed fields. A ZIP also adds its two entry
// names, so the identity must be set before this is called.
uint64_t stagedBytes(const Song& song) {
    uint64_t bytes = song.path.size() + song.title.size() + song.artist.size() + song.format.size() +
                     song.cdgPath.size() + song.ruzazidProvider.size();
    if (song.zipIdentity) bytes += song.zipIdentity->audio.name.size() + song.zipIdentity->graphics.name.size();
    return bytes;
}

}  // namespace

StagedGeneration readIndexGeneration(const std::string& directoryText, const ImportKeepGoing& keepGoing,
                                     const BoundaryRejectionReport& report) {
    const std::filesystem::path directory(directoryText);
    const Manifest manifest = readManifest(directory, report);
    const std::filesystem::path root(manifest.mediaRoot);

    // A FIFO planted as the table would hang the import: regular files only.
    platform::Result<platform::RegularFile> file = platform::RegularFile::open(directory / "tracks.tsv");
    if (!file) failWith(kTracksUnavailable, ZARN_REASON_INVALID_VIEW);
    TrackLineReader reader(*file);

    StagedGeneration staged;
    std::unordered_set<std::string> seenPaths;
    uint64_t staging = 0;
    // The first line is the header and is not counted in `rows`. Rejections carry record number 0
    // for it and 1 for the first track.
    bool header = false;
    uint64_t rows = 0;
    std::string_view line;
    for (;;) {
        askToGoOn(keepGoing);
        bool more;
        {
            // This guard covers the reading itself, so that an overlong or unreadable line is
            // reported under the number it would have had.
            BoundaryRecordNumberGuard record(header ? rows + 1 : 0);
            more = reader.next(line);
        }
        if (!more) break;
        if (!header) {
            BoundaryRecordNumberGuard record(0);
            if (!checkIndexTracksHeader(line).admitted) fail(kHeaderInvalid);
            header = true;
            continue;
        }
        BoundaryRecordNumberGuard record(rows + 1);
        TrackRowFields fields = splitIndexTrackRow(line, rows);
        if (!fields.admitted) fail(kRowInvalid);
        Song song;
        try {
            song = songOfRow(fields, root);
        } catch (const IndexImportFailure&) {
            // Passed on unchanged to keep its specific message. Other exceptions, such as a failed
            // allocation, become the general import failure.
            throw;
        } catch (...) {
            failWith(kImportFailed, ZARN_REASON_INVALID_VIEW);
        }
        // The path is already normalized, so two spellings of one file collide here. A duplicate
        // refuses the whole generation rather than skipping the row.
        if (!seenPaths.insert(song.path).second) failWith(kMediaPathInvalid, ZARN_REASON_INVALID_CONTENT);
        if (song.format == "ZIP") {
            try {
                song.zipIdentity = ruzazidZipIdentityOf(song.path);
            } catch (...) {
                failWith(kImportFailed, ZARN_REASON_INVALID_VIEW);
            }
        }
        uint64_t bytes = stagedBytes(song);
        // Asked before the song is added, so the total holds only admitted bytes and the list does
        // not grow past the budget.
        if (!admitIndexStagingBytes(staging, bytes, kIndexStagingBudget)) fail(kStagingExceeded);
        staging += bytes;
        ++rows;
        // Ids follow the table order from 1: the first track has id 1 at position 0.
        song.id = static_cast<int32_t>(rows);
        staged.songs.push_back(std::move(song));
    }
    // Reached with a table of no lines at all. A header without tracks is accepted and gives an
    // empty generation, unless the manifest announces another count.
    if (!header) failWith(kHeaderMissing, ZARN_REASON_EMPTY, 0, 1);
    if (manifest.tracks && *manifest.tracks != rows)
        failWith(kTrackCountDisagrees, ZARN_REASON_FIELD_COUNT, rows, *manifest.tracks, rows);

    askToGoOn(keepGoing);
    // Both are built from the finished list, and the path order refers to positions in it. The
    // songs must not be reordered or removed from here on.
    staged.searchText = buildSongSearchText(staged.songs);
    staged.pathOrder = songPathOrder(staged.songs);
    askToGoOn(keepGoing);
    return staged;
}

uint32_t installIndexGeneration(zarn_core& core, StagedGeneration staged) {
    // Taken before the songs are moved away, as the vector can no longer be asked afterwards.
    const size_t imported = staged.songs.size();
    LibraryReplacement replacement(std::move(staged.songs), std::move(staged.pathOrder));
    // What the install takes out of the context, freed after the lock.
    SongSearchText oldSearchText;
    std::shared_ptr<const CommonFilenameWordCache> oldRetiredCache;
    uint32_t songCount = 0;
    // Must run with the core mutex held, right after a successful swap, as it brings the rest of
    // the context in line with the new library.
    auto finish = [&] {
        // markLibraryChanged frees the search text and, when it retires the
        // published cache, the one retired before: moved out first.
        oldSearchText = std::move(core.search.searchText);
        if (core.commonCache) oldRetiredCache = std::move(core.retiredCommonCache);
        markLibraryReplaced(core);
        // The staged search text matches the staged songs only. If the library holds another
        // number of songs, it is not installed and the search state stays as markLibraryReplaced
        // left it.
        if (core.library.songs.size() == imported) {
            core.search.searchText = std::move(staged.searchText);
            core.search.searchTextBuilt = true;
        }
        core.lastError.clear();
        core.importRejections = BoundaryRejectionReport{};
        songCount = static_cast<uint32_t>(core.library.songs.size());
    };

    // The ids and the event state are prepared against a view of the
    // library taken in short locked steps; the lock is then taken once more
    // to check that nothing changed and to swap. Should the library keep
    // changing, the last attempt prepares under the lock.
    ReplacedLibraryView view;
    for (int attempt = 0; attempt < kInstallAttempts; ++attempt) {
        bool whole = false;
        // The restart count belongs to the view and adds up over all attempts. A library of 40,000
        // songs needs at least three steps of 16,384, and a busy context can spoil the view
        // between any two.
        while (!whole && view.restarts() < kInstallAttempts) {
            {
                std::lock_guard<std::recursive_mutex> lock(core.mutex);
                whole = view.step(core.library, kViewStepSongs);
            }
            // The mutex is not fair: without a pause this thread would take
            // it again before a woken caller could, for every step.
            if (!whole) std::this_thread::sleep_for(kViewStepPause);
        }
        if (!whole) break;
        // The costly preparation runs unlocked. Changes made meanwhile are caught by install,
        // which then answers false and sends the loop round again.
        replacement.prepare(view);
        std::lock_guard<std::recursive_mutex> lock(core.mutex);
        if (replacement.install(core.library, view)) {
            finish();
            return songCount;
        }
    }
    // Declared after the replacement and the old search data, so it is destroyed first and they
    // are freed with the mutex already released. Keep this order when adding locals.
    std::lock_guard<std::recursive_mutex> lock(core.mutex);
    replacement.installNow(core.library);
    finish();
    return songCount;
}

IndexImportOutcome importIndexGeneration(zarn_core& core, const char* directory, const ImportKeepGoing& keepGoing) {
    // Imports run one at a time, and this mutex is taken before the core mutex. Taking the two in
    // the opposite order elsewhere could deadlock.
    std::lock_guard<std::mutex> importLock(core.importMutex);
    BoundaryRejectionReport report;
    IndexImportOutcome outcome;
    {
        BoundaryRejectionScope scope(report);
        try {
            std::optional<std::string> path = boundedPath(directory);
            if (!path) failWith(kDirectoryInvalid, ZARN_REASON_SIZE_LIMIT, 0, kPathLimit);
            StagedGeneration staged = readIndexGeneration(*path, keepGoing, report);
            try {
                outcome.songCount = installIndexGeneration(core, std::move(staged));
            } catch (...) {
                // Thrown inside the outer try block, so the handler below picks it up like a
                // failure from reading.
                failWith(kImportFailed, ZARN_REASON_INVALID_VIEW);
            }
            outcome.succeeded = true;
            return outcome;
        } catch (const IndexImportFailure& failure) {
            outcome.message = failure.message;
        } catch (...) {
            recordBoundaryRejection(BoundaryTarget::IndexImport, ZARN_REASON_INVALID_VIEW, 0, 0, 0, 0);
            outcome.message = kImportFailed;
        }
    }
    // The scope has ended, so the report is complete when it is copied. A success has already
    // returned, its old error cleared during the install.
    std::lock_guard<std::recursive_mutex> lock(core.mutex);
    core.lastError = outcome.message;
    core.importRejections = report;
    return outcome;
}

}  // namespace zarn::core
