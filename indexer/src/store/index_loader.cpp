/*
 * Turns an index directory into one LoadedIndex, or into the first error met. loadFrom runs the
 * steps in a fixed order: the pointer picks the directory, the manifest gives the media root, the
 * key map is opened, then postings are read against the key map and tracks against the media root.
 * Facts that span several files, such as counts and the ordinals named by postings, are compared
 * once all are read. The budget lives in the LoadedIndex and is charged along the way, so a load
 * can be refused before its tables are complete.
 */
#include "store/index_loader.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <unordered_map>

#include "providers/provider_codes.h"
#include "store/index_file.h"
#include "store/index_field.h"
#include "store/index_path.h"
#include "store/platform_error.h"
#include "store/rejection_record.h"
#include "store/utf8_text.h"
#include "text/utf8.h"
#include "zarn/platform/path_status.h"

namespace zarn::indexer {
namespace {

constexpr uint64_t kLoadUpFront = 67108864;
constexpr uint32_t kMaxManifestDepth = 32;
constexpr uint32_t kLoadOperation = 1;

enum LoadStage : uint32_t {
    kStageStart = 1,
    kStagePointer = 2,
    kStageManifest = 3,
    kStageKeyMap = 4,
    kStagePostings = 5,
    kStageTracks = 6,
    kStageChecks = 7,
    kStageIndexDir = 8,
    kStageLoaded = 12,
};

void noteStage(uint32_t stage) { threadRejectionRecord().stage = stage; }

// Ordinals as stored: an optional '+' and decimal digits, fitting 32 bits.
IndexResult<uint32_t> parseOrdinal(std::string_view text) {
    if (text.empty()) return IndexError{"cannot parse integer from empty string"};
    // One sign is dropped, so +7 reads as 7, while a lone + leaves nothing and is refused.
    if (text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return IndexError{"invalid digit found in string"};
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return IndexError{"invalid digit found in string"};
        // The value is at most 4294967295 before this step, so the product fits easily in 64 bits.
        // 4294967296 is refused at its last digit, and 007 is accepted as 7.
        value = value * 10 + uint64_t(c - '0');
        if (value > UINT32_MAX) return IndexError{"number too large to fit in target type"};
    }
    return uint32_t(value);
}

// Calls `each` with the TAB-separated fields of `line` until it returns false.
template <class Each>
void forEachField(std::string_view line, Each each) {
    size_t at = 0;
    for (;;) {
        const size_t tab = line.find('\t', at);
        const std::string_view field = line.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at);
        // Empty fields are passed on as well: two TABs in a row enclose one, a trailing TAB is
        // followed by one, and an empty line is a single empty field.
        if (!each(field) || tab == std::string_view::npos) return;
        at = tab + 1;
    }
}

// Watches the nesting of the manifest while the reader checks its syntax:
// the first syntax error wins, and only a well-formed text can be too deep.
class ManifestDepthCheck : public nlohmann::json_sax<nlohmann::json> {
public:
    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    bool start_object(std::size_t) override { return open(); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
        // Returning false stops the parser, and the text kept here becomes the error that
        // readManifest returns.
        message = error.what();
        return false;
    }

    std::string message;
    bool tooDeep = false;

private:
    // Depth is judged by the containers open around a value, so a value inside 33 of them is too
    // deep. It still returns true, because stopping here would hide a syntax error further on.
    bool value() {
        if (open_ > kMaxManifestDepth) tooDeep = true;
        return true;
    }
    bool open() {
        // The container counts as a value of its parent, so it is checked before the depth grows.
        value();
        ++open_;
        return true;
    }
    bool close() {
        --open_;
        return true;
    }
    uint32_t open_ = 0;
};

bool hasNonBlank(const std::string& text) {
    for (char c : text) {
        // strchr also matches the terminator of its list, so NUL needs its own test to count as
        // non-blank; check_field refuses it afterwards.
        if (!std::strchr(" \t\n\v\f\r", c) || c == '\0') return true;
    }
    return false;
}

// What the manifest states, kept until the tables have been read and the counts can be compared.
// The flags tell an absent count, which is allowed, from a count of zero.
struct ManifestFacts {
    std::string mediaRoot;
    bool hasTracks = false;
    uint64_t tracks = 0;
    bool hasKeys = false;
    bool keysValid = false;
    uint64_t keys = 0;
};

IndexResult<ManifestFacts> readManifest(const std::filesystem::path& indexDir) {
    IndexResult<std::string> text = read_bounded_text(indexDir / kManifestFile, kManifestLimit);
    if (!text) return std::move(text).takeError();
    ManifestDepthCheck depth;
    // This first pass builds no document; it only checks syntax and depth. The last argument makes
    // text after the closing brace an error.
    if (!nlohmann::json::sax_parse(*text, &depth, nlohmann::json::input_format_t::json, true)) {
        return IndexError{depth.message};
    }
    if (depth.tooDeep) return admission_error();
    // Parsing again without exceptions is enough here, since the same text has just passed the
    // syntax check.
    const nlohmann::json manifest = nlohmann::json::parse(*text, nullptr, false);
    ManifestFacts facts;
    const auto root = manifest.is_object() ? manifest.find("mediaRoot") : manifest.end();
    if (!manifest.is_object() || root == manifest.end() || !root->is_string() ||
        !hasNonBlank(root->get_ref<const std::string&>())) {
        return IndexError{"missing mediaRoot in manifest"};
    }
    facts.mediaRoot = root->get<std::string>();
    IndexStatus checked = check_field(facts.mediaRoot);
    if (!checked) return std::move(checked).takeError();
    const auto schema = manifest.find("schema");
    if (schema == manifest.end() || !schema->is_string() || schema->get_ref<const std::string&>() != kIndexSchema) {
        return IndexError{"invalid index schema"};
    }
    if (const auto tracks = manifest.find("tracks"); tracks != manifest.end()) {
        // Only a non-negative integer is stored as unsigned, so -1, 5.0 and a quoted 5 are all
        // refused.
        if (!tracks->is_number_unsigned() || tracks->get<uint64_t>() > kMaxTracks) {
            return IndexError{"invalid manifest track count"};
        }
        facts.hasTracks = true;
        facts.tracks = tracks->get<uint64_t>();
    }
    if (const auto keys = manifest.find("keys"); keys != manifest.end()) {
        facts.hasKeys = true;
        // A count of the wrong type is not refused yet; loadFrom reports it as a disagreement
        // after the tables are read.
        facts.keysValid = keys->is_number_unsigned();
        if (facts.keysValid) facts.keys = keys->get<uint64_t>();
    }
    return facts;
}

}  // namespace

void PostingTable::appendRow(std::span<const uint32_t> ordinals) {
    // All rows share one flat array, and the position pushed after each is its end and the start
    // of the next. Appending {4, 7} and then {2} to an empty table pushes 2 and then 3. Rows have
    // no number of their own, so they must be appended in row order.
    ordinals_.insert(ordinals_.end(), ordinals.begin(), ordinals.end());
    starts_.push_back(ordinals_.size());
}

IndexResult<std::filesystem::path> read_current_pointer(const std::filesystem::path& root) {
    const std::filesystem::path pointer = root / kCurrentPointerFile;
    IndexResult<bool> exists = index_result(platform::entryExists(pointer));
    if (!exists) return std::move(exists).takeError();
    if (!*exists) return root;
    IndexResult<std::string> text = read_bounded_text(pointer, kPointerLimit);
    if (!text) return std::move(text).takeError();
    std::string_view trimmed = *text;
    while (!trimmed.empty() && std::strchr(" \t\n\v\f\r", trimmed.front())) trimmed.remove_prefix(1);
    while (!trimmed.empty() && std::strchr(" \t\n\v\f\r", trimmed.back())) trimmed.remove_suffix(1);
    constexpr std::string_view kPrefix = "generations/";
    // The size test refuses a bare prefix with no name behind it. Since the rest must be digits,
    // the pointer can only name a direct child of the generations folder: generations/12 is
    // accepted, generations/../12 is not.
    if (trimmed.size() <= kPrefix.size() || trimmed.substr(0, kPrefix.size()) != kPrefix ||
        !isGenerationName(trimmed.substr(kPrefix.size()))) {
        return IndexError{"invalid current index pointer"};
    }
    return root / std::filesystem::path(std::string(trimmed));
}

// Reads one row per key, a key followed by its ordinals, and proves row by row that the table
// matches the key map. Ordinals are only parsed here; loadFrom checks them against the tracks.
IndexResult<PostingTable> read_postings(const std::filesystem::path& indexDir, const keymap::KeyMap& keyMap,
                                        AdmissionBudget& budget) {
    PostingTable table;
    uint64_t entries = 0;
    std::vector<uint32_t> ordinals;
    IndexStatus read = read_lines(indexDir / kPostingsFile, kPostingsLineLimit, kPostingsFileLimit,
                                  [&](std::string_view line) -> IndexStatus {
        const size_t tab = line.find('\t');
        const std::string_view key = line.substr(0, tab);
        if (key.empty() || key.size() > kKeyLengthLimit || key.find('\0') != std::string_view::npos) {
            return IndexError{"invalid index posting key"};
        }
        // The number of rows stored so far is the number of the row being read, because each
        // accepted line appends exactly one.
        const uint64_t row = table.rowCount();
        if (row >= kMaxKeys) return admission_error();
        const std::optional<uint64_t> value = keyMap.get(key);
        // The key map must give this very row number for the key. A repeated key therefore fails,
        // as its value can equal only one row, and so does a line out of order.
        if (!value || *value != row) return IndexError{"index key and posting table disagree"};
        if (tab == std::string_view::npos) return IndexError{"empty index posting"};
        const std::string_view rest = line.substr(tab + 1);
        // One more than the TABs, so a key with a TAB and nothing after it counts as one ordinal,
        // which parseOrdinal then refuses as empty.
        const uint64_t count = uint64_t(std::count(rest.begin(), rest.end(), '\t')) + 1;
        // The count is bounded before it is added, so the sum cannot overflow.
        if (count > kMaxOrdinalsPerKey || entries + count > kMaxPostingEntries) return admission_error();
        entries += count;
        // Charged before the ordinals are parsed or stored; a row of three costs 72 bytes.
        IndexStatus charged = budget.charge(8 * count + 48);
        if (!charged) return charged;
        // The vector is reused between rows to keep its capacity, so it must be emptied each time.
        ordinals.clear();
        std::optional<IndexError> bad;
        forEachField(rest, [&](std::string_view field) {
            IndexResult<uint32_t> ordinal = parseOrdinal(field);
            if (!ordinal) {
                bad = std::move(ordinal).takeError();
                return false;
            }
            ordinals.push_back(*ordinal);
            return true;
        });
        if (bad) return std::move(*bad);
        table.appendRow(ordinals);
        return succeeded();
    });
    if (!read) return std::move(read).takeError();
    // Each row matched a key of its own, so equal counts mean that no key lacks a row. This also
    // catches a file that ends early.
    if (table.rowCount() != keyMap.keyCount()) return IndexError{"index key and posting counts disagree"};
    return table;
}

// Reads the header and then one track per line, resolving paths against the media root. A track's
// position in the result equals its ordinal, which lets postings index the vector directly.
IndexResult<std::vector<IndexTrack>> read_tracks(const std::filesystem::path& indexDir,
                                                 const std::string& mediaRoot, AdmissionBudget& budget) {
    std::vector<IndexTrack> tracks;
    bool headerSeen = false;
    uint64_t trackBytes = 0;
    std::unordered_multimap<size_t, uint32_t> seenPaths;  // path hash -> ordinal
    IndexStatus read = read_lines(indexDir / kTracksFile, kTracksLineLimit, kTracksFileLimit,
                                  [&](std::string_view line) -> IndexStatus {
        if (!headerSeen) {
            if (line != kTracksHeader && line != kOlderTracksHeader) return IndexError{"invalid index track header"};
            headerSeen = true;
            return succeeded();
        }
        const uint64_t n = tracks.size();
        if (n > kMaxTracks - 1) return admission_error();
        std::string_view fields[6];
        size_t count = 0;
        bool tooMany = false;
        std::optional<IndexError> bad;
        forEachField(line, [&](std::string_view field) {
            // A seventh field ends the walk before it could be written past the array.
            if (count == 6) {
                tooMany = true;
                return false;
            }
            // The limit applies to the cell as stored; unescaping never makes it longer.
            IndexStatus checked = check_field(field);
            if (!checked) {
                bad = std::move(checked).takeError();
                return false;
            }
            fields[count++] = field;
            return true;
        });
        if (bad) return std::move(*bad);
        if (count < 5 || tooMany) return IndexError{"invalid index track row"};
        IndexResult<uint32_t> ordinal = parseOrdinal(fields[0]);
        if (!ordinal) return std::move(ordinal).takeError();
        // Ordinals must run 0, 1, 2 without gaps. The media path may not be empty, whereas the cdg
        // cell may be.
        if (*ordinal != n || fields[1].empty()) return IndexError{"invalid index track ordinal or media path"};
        IndexTrack track;
        IndexResult<std::string> media = resolve_index_path(mediaRoot, unescape_field(fields[1]));
        if (!media) return std::move(media).takeError();
        track.mediaPath = std::move(*media);
        IndexResult<std::string> cdg = resolve_index_path(mediaRoot, unescape_field(fields[2]));
        if (!cdg) return std::move(cdg).takeError();
        track.cdgPath = std::move(*cdg);
        track.artist = unescape_field(fields[3]);
        track.title = unescape_field(fields[4]);
        std::optional<std::string> provider;
        // The number of cells in the row decides: a sixth is normalized as the provider, and
        // without one the code is sought in the media file's name. If neither gives a code, the
        // provider stays empty.
        if (count == 6) {
            provider = tagsmith::providers::normalize_code(unescape_field(fields[5]));
        } else {
            const std::string_view stem = file_stem(track.mediaPath);
            if (core::isValidUtf8(stem)) provider = tagsmith::providers::code_from_brackets(stem).second;
        }
        if (provider) track.provider = std::move(*provider);
        const uint64_t rowBytes = track.mediaPath.size() + track.cdgPath.size() + track.artist.size() +
                                  track.title.size() + track.provider.size() + file_extension(track.mediaPath).size();
        // Comparing rowBytes with the limit first keeps the subtraction from wrapping.
        if (rowBytes > kTracksFileLimit || trackBytes > kTracksFileLimit - rowBytes) return admission_error();
        trackBytes += rowBytes;
        // A row with 100 bytes of text is charged 600.
        IndexStatus charged = budget.charge(2 * rowBytes + 400);
        if (!charged) return charged;
        const size_t hash = std::hash<std::string_view>{}(track.mediaPath);
        const auto [from, to] = seenPaths.equal_range(hash);
        // Only hashes and ordinals are kept, not second copies of the paths. Different paths may
        // share a hash, so the full text decides. Resolved paths are compared, so two cells
        // spelled differently are duplicates if they resolve to the same path.
        for (auto it = from; it != to; ++it) {
            if (tracks[it->second].mediaPath == track.mediaPath) return IndexError{"duplicate normalized media path"};
        }
        seenPaths.emplace(hash, uint32_t(n));
        track.ordinal = uint32_t(n);
        tracks.push_back(std::move(track));
        return succeeded();
    });
    if (!read) return std::move(read).takeError();
    // Reached without a header only when the file has no lines at all.
    if (!headerSeen) return IndexError{"missing index track header"};
    return tracks;
}

namespace {

// Does the whole load for both entry points, which differ only in whether the pointer file is
// consulted. An early return destroys the partly filled index, so the caller gets a complete one
// or an error.
IndexResult<LoadedIndex> loadFrom(const std::filesystem::path& root, bool followPointer) {
    IndexRejectionRecord& record = threadRejectionRecord();
    // The record starts out as running and is marked succeeded only at the end; noteStage moves it
    // on before each step, to tell how far a load came.
    record = IndexRejectionRecord{kLoadOperation, kStageStart, kOutcomeRunning, 0, 0};
    LoadedIndex index;
    // A fixed 64 MiB is charged before any file is touched, so an exhausted budget fails at once.
    IndexStatus upFront = index.budget.charge(kLoadUpFront);
    if (!upFront) return std::move(upFront).takeError();

    noteStage(kStagePointer);
    IndexResult<std::filesystem::path> indexDir = followPointer ? read_current_pointer(root)
                                                                : IndexResult<std::filesystem::path>(root);
    if (!indexDir) return std::move(indexDir).takeError();

    noteStage(kStageManifest);
    IndexResult<ManifestFacts> manifest = readManifest(*indexDir);
    if (!manifest) return std::move(manifest).takeError();
    index.mediaRoot = manifest->mediaRoot;

    noteStage(kStageKeyMap);
    IndexResult<std::string> keyBytes = read_bounded_bytes(*indexDir / kKeyMapFile, kKeyMapFileLimit, index.budget);
    if (!keyBytes) return std::move(keyBytes).takeError();
    // The bytes go to their final place on the heap before the key map is opened over them. Moving
    // the LoadedIndex then moves only the pointer, and the addresses handed to the key map stay
    // valid.
    index.keyMapBytes = std::make_unique<const std::string>(std::move(*keyBytes));
    IndexResult<keymap::KeyMap> keyMap = keymap::KeyMap::open(std::span<const uint8_t>(
        reinterpret_cast<const uint8_t*>(index.keyMapBytes->data()), index.keyMapBytes->size()));
    if (!keyMap) return std::move(keyMap).takeError();
    if (keyMap->keyCount() > kMaxKeys) return admission_error();
    index.keyMap = *keyMap;

    noteStage(kStagePostings);
    IndexResult<PostingTable> postings = read_postings(*indexDir, index.keyMap, index.budget);
    if (!postings) return std::move(postings).takeError();
    index.postings = std::move(*postings);

    noteStage(kStageTracks);
    IndexResult<std::vector<IndexTrack>> tracks = read_tracks(*indexDir, index.mediaRoot, index.budget);
    if (!tracks) return std::move(tracks).takeError();
    index.tracks = std::move(*tracks);

    noteStage(kStageChecks);
    // A count missing from the manifest is not checked, but one that is present must match
    // exactly.
    if (manifest->hasTracks && manifest->tracks != index.tracks.size()) {
        return IndexError{"manifest track count disagrees"};
    }
    if (manifest->hasKeys && (!manifest->keysValid || manifest->keys != index.keyMap.keyCount())) {
        return IndexError{"manifest key count disagrees"};
    }
    for (uint64_t row = 0; row < index.postings.rowCount(); ++row) {
        for (uint32_t ordinal : index.postings.row(row)) {
            // After this check every stored ordinal is a valid index into the tracks. With 10
            // tracks, 9 passes and 10 is refused.
            if (ordinal >= index.tracks.size()) return IndexError{"index posting references an unknown track"};
        }
    }

    noteStage(kStageIndexDir);
    const std::string& dirBytes = indexDir->native();
    if (const size_t nul = dirBytes.find('\0'); nul != std::string::npos) {
        return IndexError{"nul byte found in provided data at position: " + std::to_string(nul)};
    }
    // A native path need not be UTF-8, so the stored text is for showing and may differ from the
    // real path.
    index.indexDir = lossyUtf8(dirBytes);

    record = IndexRejectionRecord{kLoadOperation, kStageLoaded, kOutcomeSucceeded, index.tracks.size(), 0};
    return index;
}

}  // namespace

IndexResult<LoadedIndex> load_index(const std::filesystem::path& root) { return loadFrom(root, true); }

IndexResult<LoadedIndex> load_index_directory(const std::filesystem::path& indexDir) {
    return loadFrom(indexDir, false);
}

}  // namespace zarn::indexer
