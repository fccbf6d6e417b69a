#include "library_search/song_search_text.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <string_view>
#include <thread>
#include <vector>

#include "provider/ruzazid_provider_catalog.h"
#include "text/ascii_case.h"

namespace zarn::core {
namespace {

constexpr uint64_t kRecordBytes = 24;
// Songs ahead whose strings are fetched into the cache while one is copied.
constexpr size_t kPrefetchDistance = 8;
// Libraries this large are sized and filled by several workers.
constexpr size_t kSongsPerBuildWorker = 32768;
constexpr size_t kMostBuildWorkers = 8;

using Record = std::array<uint32_t, kSongSearchFieldCount + 1>;

// Codes of up to three bytes packed with their length into one integer, so
// the per-song catalog lookup compares integers instead of strings.
constexpr uint32_t packedCode(std::string_view code) noexcept {
    uint32_t key = static_cast<uint32_t>(code.size()) << 24;
    for (size_t i = 0; i < code.size(); ++i) key |= static_cast<uint32_t>(static_cast<unsigned char>(code[i])) << (8 * i);
    return key;
}

// An open-addressing table over the packed codes, built at compile time.
struct PackedCatalog {
    static constexpr size_t kSlots = 128;  // a power of two, over three times the catalog
    std::array<uint32_t, kSlots> keys{};   // 0: an empty slot (a packed code is never 0)
    std::array<std::string_view, kSlots> names{};

    static constexpr size_t slotOf(uint32_t key) noexcept { return (key * 2654435761u) >> 25; }
};

constexpr PackedCatalog packCatalog() noexcept {
    PackedCatalog packed;
    for (const RuzazidProvider& provider : ruzazidProviderCatalog) {
        if (provider.code.empty() || provider.code.size() > 3) continue;
        const uint32_t key = packedCode(provider.code);
        size_t slot = PackedCatalog::slotOf(key);
        while (packed.keys[slot] != 0 && packed.keys[slot] != key) slot = (slot + 1) % PackedCatalog::kSlots;
        if (packed.keys[slot] == key) continue;  // the first row with a code wins
        packed.keys[slot] = key;
        packed.names[slot] = provider.name;
    }
    return packed;
}

constexpr PackedCatalog kPackedCatalog = packCatalog();

// The same answer as ruzazidProviderName: the first catalog row whose code is equal.
std::string_view providerName(std::string_view code) noexcept {
    if (code.empty()) return {};
    if (code.size() > 3) return ruzazidProviderName(code);
    const uint32_t key = packedCode(code);
    for (size_t slot = PackedCatalog::slotOf(key); kPackedCatalog.keys[slot] != 0;
         slot = (slot + 1) % PackedCatalog::kSlots)
        if (kPackedCatalog.keys[slot] == key) return kPackedCatalog.names[slot];
    return {};
}

// The file name start the checked entry reports for a path it never
// refuses (a string's view is always well formed): just after the last
// '/' or '\'.
size_t fileNameOffset(std::string_view path) noexcept {
    const void* slash = memrchr(path.data(), '/', path.size());
    size_t from = slash == nullptr ? 0 : static_cast<size_t>(static_cast<const char*>(slash) - path.data()) + 1;
    const void* backslash = memrchr(path.data() + from, '\\', path.size() - from);
    if (backslash != nullptr) from = static_cast<size_t>(static_cast<const char*>(backslash) - path.data()) + 1;
    return from;
}

// A to Z become a to z in eight bytes at once; other bytes are kept.
uint64_t lowerAscii8(uint64_t bytes) noexcept {
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    const uint64_t low7 = bytes & ~kHigh;
    const uint64_t atLeastA = low7 + 0x3f3f3f3f3f3f3f3full;    // high bit set from 'A' (0x41) on
    const uint64_t beyondZ = low7 + 0x2525252525252525ull;     // high bit set from '[' (0x5b) on
    const uint64_t upper = atLeastA & ~beyondZ & ~bytes & kHigh;  // and below 128
    return bytes | (upper >> 2);
}

void lowerInPlace(char* from, char* to) noexcept {
    for (; to - from >= 8; from += 8) {
        uint64_t word;
        std::memcpy(&word, from, 8);
        word = lowerAscii8(word);
        std::memcpy(from, &word, 8);
    }
    for (; from < to; ++from) *from = asciiLower(*from);
}

// Query words are short: an inline loop beats a call to memcmp.
bool sameBytes(const char* a, const char* b, size_t n) noexcept {
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// Finds `word` in [from, to) of the text; the word is not empty.
const char* findBytes(const char* from, const char* to, std::string_view word) noexcept {
    if (static_cast<size_t>(to - from) < word.size()) return nullptr;
    // Fields are short: a scan for the first byte beats a general substring search's set-up.
    const char* last = to - word.size();
    const char first = word[0];
    for (const char* p = from; p <= last; ++p) {
        p = static_cast<const char*>(std::memchr(p, first, static_cast<size_t>(last - p + 1)));
        if (p == nullptr) return nullptr;
        if (sameBytes(p + 1, word.data() + 1, word.size() - 1)) return p;
    }
    return nullptr;
}

// Finds `word` (not empty) in a long stretch of text: sixteen start
// positions at a time are filtered by the word's first and last byte, and
// only those that pass are compared whole.
const char* findInText(const char* from, const char* to, std::string_view word) noexcept {
    const size_t n = word.size();
    if (static_cast<size_t>(to - from) < n) return nullptr;
    if (n == 1) return static_cast<const char*>(std::memchr(from, word[0], static_cast<size_t>(to - from)));
    using Bytes = unsigned char __attribute__((vector_size(16)));
    const auto firstByte = static_cast<unsigned char>(word[0]);
    const auto lastByte = static_cast<unsigned char>(word[n - 1]);
    const Bytes first = firstByte - Bytes{};
    const Bytes last = lastByte - Bytes{};
    const char* lastStart = to - n;
    const char* p = from;
    for (; lastStart - p >= 15; p += 16) {
        Bytes a, b;
        std::memcpy(&a, p, 16);
        std::memcpy(&b, p + n - 1, 16);
        const auto both = (a == first) & (b == last);
        uint64_t halves[2];
        std::memcpy(halves, &both, 16);
        for (size_t half = 0; half < 2; ++half) {
            for (uint64_t bits = halves[half] & 0x8080808080808080ull; bits != 0; bits &= bits - 1) {
                const char* candidate = p + 8 * half + (std::countr_zero(bits) >> 3);
                if (sameBytes(candidate + 1, word.data() + 1, n - 2)) return candidate;
            }
        }
    }
    for (; p <= lastStart; ++p)
        if (*p == word[0] && std::memcmp(p, word.data(), n) == 0) return p;
    return nullptr;
}

bool rangeContains(const char* base, uint32_t begin, uint32_t end, std::string_view word) noexcept {
    if (word.empty()) return true;
    return findBytes(base + begin, base + end, word) != nullptr;
}

// All five fields: one scan over the song's bytes, keeping only hits that
// lie inside a single field.
bool anyFieldContains(const char* base, const Record& record, std::string_view word) noexcept {
    if (word.empty()) return true;
    const char* from = base + record[0];
    const char* to = base + record[kSongSearchFieldCount];
    while (const char* hit = findBytes(from, to, word)) {
        auto start = static_cast<uint32_t>(hit - base);
        size_t field = 1;
        while (record[field] <= start) ++field;  // the field the hit starts in
        if (start + word.size() <= record[field]) return true;
        from = hit + 1;
    }
    return false;
}

bool recordWellFormed(const Record& record, size_t textSize) noexcept {
    for (size_t i = 0; i < kSongSearchFieldCount; ++i)
        if (record[i] > record[i + 1]) return false;
    return record[kSongSearchFieldCount] <= textSize;
}

// One stretch of the library, sized and then filled by one worker.
struct SongRange {
    size_t begin = 0;
    size_t end = 0;
    uint64_t bytes = 0;  // its text length; past the limit when it alone exceeds it
};

void prefetchStrings(std::span<const Song> songs, size_t i) noexcept {
    if (i + kPrefetchDistance >= songs.size()) return;
    const Song& ahead = songs[i + kPrefetchDistance];
    __builtin_prefetch(ahead.path.data() + ahead.path.size() / 2);
    __builtin_prefetch(ahead.title.data());
}

// The field ends of each song, counted from the range's start.
void sizeRange(std::span<const Song> songs, std::vector<Record>& records, SongRange& range) noexcept {
    uint64_t total = 0;
    for (size_t i = range.begin; i < range.end; ++i) {
        prefetchStrings(songs, i);
        const Song& song = songs[i];
        std::string_view path = song.path;
        const uint64_t lengths[kSongSearchFieldCount] = {path.size() - fileNameOffset(path), song.artist.size(),
                                                         song.title.size(), song.ruzazidProvider.size(),
                                                         providerName(song.ruzazidProvider).size()};
        Record& record = records[i];
        record[0] = static_cast<uint32_t>(total);
        for (size_t f = 0; f < kSongSearchFieldCount; ++f) {
            total += lengths[f];
            if (total > kSearchTextByteLimit) {
                range.bytes = total;
                return;
            }
            record[f + 1] = static_cast<uint32_t>(total);
        }
    }
    range.bytes = total;
}

// Moves the range's offsets to `base` and writes its bytes there, lower-cased.
void fillRange(std::span<const Song> songs, std::vector<Record>& records, const SongRange& range, char* text,
               uint32_t base) noexcept {
    char* out = text + base;
    for (size_t i = range.begin; i < range.end; ++i) {
        prefetchStrings(songs, i);
        Record& record = records[i];
        for (uint32_t& offset : record) offset += base;
        const Song& song = songs[i];
        std::string_view path = song.path;
        const std::string_view fields[kSongSearchFieldCount] = {path.substr(path.size() - (record[1] - record[0])),
                                                                song.artist, song.title, song.ruzazidProvider,
                                                                providerName(song.ruzazidProvider)};
        for (std::string_view field : fields) {
            if (field.empty()) continue;  // an absent provider name has no bytes at all
            std::memcpy(out, field.data(), field.size());
            out += field.size();
        }
    }
    lowerInPlace(text + base, out);
}

size_t buildWorkerCount(size_t songCount) noexcept {
    if (songCount < kSongsPerBuildWorker * 2) return 1;
    const size_t hardware = std::max<size_t>(1, std::thread::hardware_concurrency());
    return std::min({hardware, kMostBuildWorkers, songCount / kSongsPerBuildWorker});
}

// Runs work(k) for k in [0, count): on this thread alone or on one worker each.
template <typename Work>
void runEach(size_t count, Work&& work) {
    if (count == 1) {
        work(0);
        return;
    }
    std::vector<std::jthread> workers;  // joined on the way out, a failed start included
    workers.reserve(count);
    for (size_t k = 0; k < count; ++k) workers.emplace_back([&work, k] { work(k); });
}

}  // namespace

SongSearchText buildSongSearchText(std::span<const Song> songs) {
    SongSearchText result;
    try {
        if (songs.size() > kSearchTextSongLimit) return result;
        const uint64_t recordBytes = kRecordBytes * songs.size();
        result.records.resize(songs.size());
        // A large library is split among workers: each sizes its stretch,
        // the stretches are laid end to end, and each fills its own.
        const size_t workers = buildWorkerCount(songs.size());
        std::vector<SongRange> ranges(workers);
        for (size_t k = 0; k < workers; ++k) {
            ranges[k].begin = songs.size() * k / workers;
            ranges[k].end = songs.size() * (k + 1) / workers;
        }
        runEach(workers, [&](size_t k) { sizeRange(songs, result.records, ranges[k]); });
        uint64_t total = 0;
        for (const SongRange& range : ranges) {
            total += range.bytes;
            if (recordBytes + total > kSearchTextByteLimit) return SongSearchText{};
        }
        result.text.resize(total);
        char* text = result.text.data();
        uint64_t base = 0;
        std::vector<uint32_t> bases(workers);
        for (size_t k = 0; k < workers; ++k) {
            bases[k] = static_cast<uint32_t>(base);
            base += ranges[k].bytes;
        }
        runEach(workers, [&](size_t k) { fillRange(songs, result.records, ranges[k], text, bases[k]); });
        result.ok = true;
    } catch (...) {
        // An allocation failure, or a worker that cannot start, leaves nothing usable.
        result = SongSearchText{};
    }
    return result;
}

bool patchSongSearchText(SongSearchText& searchText, std::span<const Song> songs, size_t position) noexcept {
    try {
        const size_t count = searchText.records.size();
        const bool append = position == count && songs.size() == count + 1;
        if (!searchText.ok || (!append && (position >= count || songs.size() != count))) {
            searchText = SongSearchText{};
            return false;
        }
        const Song& song = songs[position];
        std::string_view path = song.path;
        const std::string_view fields[kSongSearchFieldCount] = {path.substr(fileNameOffset(path)), song.artist,
                                                                song.title, song.ruzazidProvider,
                                                                providerName(song.ruzazidProvider)};
        std::string bytes;
        Record record{};
        for (size_t f = 0; f < kSongSearchFieldCount; ++f) {
            bytes += fields[f];
            record[f + 1] = static_cast<uint32_t>(bytes.size());
        }
        lowerInPlace(bytes.data(), bytes.data() + bytes.size());
        const uint64_t begin = append ? searchText.text.size() : searchText.records[position][0];
        const uint64_t end = append ? begin : searchText.records[position][kSongSearchFieldCount];
        const uint64_t total = searchText.text.size() - (end - begin) + bytes.size();
        if (songs.size() > kSearchTextSongLimit || kRecordBytes * songs.size() + total > kSearchTextByteLimit) {
            searchText = SongSearchText{};  // what a build gives
            return true;
        }
        if (append) searchText.records.emplace_back();
        searchText.text.replace(begin, end - begin, bytes);
        for (uint32_t& offset : record) offset += static_cast<uint32_t>(begin);
        searchText.records[position] = record;
        // The songs after it move by the change of length.
        const uint32_t grown = static_cast<uint32_t>(bytes.size() - (end - begin));  // modulo 2^32
        for (size_t i = position + 1; i < searchText.records.size(); ++i)
            for (uint32_t& offset : searchText.records[i]) offset += grown;
        return true;
    } catch (...) {
        searchText = SongSearchText{};
        return false;
    }
}

bool searchTextMatches(const SongSearchText& searchText, size_t index, const SongQuery& query, int32_t selector,
                       int32_t mode) {
    if (!searchText.ok || index >= searchText.records.size()) return false;
    const Record& record = searchText.records[index];
    if (!recordWellFormed(record, searchText.text.size())) return false;
    const char* base = searchText.text.data();
    return queryWordsMatch(query, mode, [&](std::string_view word) {
        switch (selector) {
            case kSongFieldArtist:
                return rangeContains(base, record[1], record[2], word);
            case kSongFieldTitle:
                return rangeContains(base, record[2], record[3], word);
            case kSongFieldsAll:
                return anyFieldContains(base, record, word);
            default:
                return rangeContains(base, record[0], record[1], word);
        }
    });
}

SearchTextScan::SearchTextScan(const SongSearchText& searchText, const SongQuery& query, int32_t selector,
                               int32_t mode)
    : text_(searchText), query_(query), selector_(selector), mode_(mode) {
    // Every word must match: the songs holding the longest word anywhere
    // are the only candidates, and one scan of the text finds them.
    if (!searchText.ok || query.text.empty() || mode != kSongWordsAll) return;
    for (const SongQueryWord& word : query.words) {
        if (word.offset > query.text.size() || word.length > query.text.size() - word.offset) continue;
        if (word.length > key_.size()) key_ = std::string_view(query.text).substr(word.offset, word.length);
    }
}

size_t SearchTextScan::next(size_t from) const {
    const size_t count = text_.records.size();
    if (key_.empty()) {
        for (; from < count; ++from)
            if (searchTextMatches(text_, from, query_, selector_, mode_)) return from;
        return count;
    }
    const char* base = text_.text.data();
    const char* end = base + text_.text.size();
    while (from < count) {
        const uint32_t start = text_.records[from][0];
        if (start > text_.text.size()) return count;
        const char* hit = findInText(base + start, end, key_);
        if (hit == nullptr) return count;
        const auto at = static_cast<uint64_t>(hit - base);
        while (from < count && text_.records[from][kSongSearchFieldCount] <= at) ++from;
        if (from == count) return count;
        if (searchTextMatches(text_, from, query_, selector_, mode_)) return from;
        ++from;
    }
    return count;
}

void SearchTextScan::refine(std::vector<uint64_t>& positions) const {
    const size_t count = text_.records.size();
    // The listed songs lie far apart in the text: their records and bytes
    // are fetched ahead of the test.
    constexpr size_t kAhead = 8;
    size_t kept = 0;
    for (size_t i = 0; i < positions.size(); ++i) {
        if (i + 2 * kAhead < positions.size() && positions[i + 2 * kAhead] < count)
            __builtin_prefetch(&text_.records[positions[i + 2 * kAhead]]);
        if (i + kAhead < positions.size() && positions[i + kAhead] < count) {
            const uint32_t start = text_.records[positions[i + kAhead]][0];
            if (start < text_.text.size()) __builtin_prefetch(text_.text.data() + start);
        }
        const uint64_t position = positions[i];
        if (position < count && searchTextMatches(text_, position, query_, selector_, mode_))
            positions[kept++] = position;
    }
    positions.resize(kept);
}

}  // namespace zarn::core
