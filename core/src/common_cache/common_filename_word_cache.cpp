/*
 * Builds an index from the most frequent words in song file names to the songs whose names contain
 * them. The build counts words per song, ranks them and trims the list by word count and total
 * bytes, then scans the names with a matcher to count references, trims again and fills the
 * posting lists. Large libraries split the counting and scanning among threads, and their results
 * are merged by worker number. Any exceeded limit in the counting phase, and any exception, yields
 * a null cache; lookup then searches the sorted entries of a finished one.
 */
#include "common_cache/common_filename_word_cache.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <unordered_map>

#include "common_cache/common_word_matcher.h"
#include "stability/parameters.h"
#include "text/ascii_case.h"

namespace zarn::core {
namespace {

constexpr uint64_t kSingleThreadBelow = 4096;
constexpr uint64_t kClaimChunk = 2048;
constexpr unsigned kMaxWorkers = 8;
constexpr uint64_t kCountingBudget = 134217728;
constexpr uint64_t kWordChargeOverhead = 64;
constexpr uint64_t kWordBytesLimit = 524287;
constexpr uint64_t kReferenceLimit = 8388608;
constexpr uint32_t kCountMax = std::numeric_limits<uint32_t>::max();
// Marks a word not seen in any song yet. build refuses libraries large enough for a real position
// to reach this value.
constexpr uint32_t kNoSong = std::numeric_limits<uint32_t>::max();

using WordCounts = std::unordered_map<std::string, uint32_t>;

// The test is made by subtraction, so it cannot overflow itself.
uint32_t saturatingAdd(uint32_t a, uint32_t b) noexcept { return a > kCountMax - b ? kCountMax : a + b; }

void saturatingIncrement(std::atomic<uint64_t>& counter) noexcept {
    // A failed exchange reloads value, so the loop retries with the current count and stops for
    // good at the maximum instead of wrapping to 0.
    uint64_t value = counter.load(std::memory_order_relaxed);
    while (value != std::numeric_limits<uint64_t>::max() &&
           !counter.compare_exchange_weak(value, value + 1, std::memory_order_relaxed)) {
    }
}

// Byte-wise order in which a word sorts before every longer word it begins.
bool wordBefore(std::string_view a, std::string_view b) noexcept { return a < b; }

// Charges a new word against the counting budget; false when it does not fit.
bool charge(uint64_t& used, size_t length) noexcept {
    // Each distinct word costs its length plus 64 bytes, so a five-letter word is charged 69.
    uint64_t cost = length + kWordChargeOverhead;
    // Because used never exceeds the budget, the subtraction cannot wrap around.
    if (cost > kCountingBudget - used) return false;
    used += cost;
    return true;
}

// Runs `work(m)` on `workers` threads and joins them in order; the first
// error a worker raises is rethrown here. Only when starting a thread fails
// do the threads already running get a stop request (from the jthread
// destructors) before they are joined.
template <typename Work>
void runWorkers(unsigned workers, Work&& work) {
    // The mutex and the error are declared outside the thread block, so they outlive the threads
    // even if starting one throws.
    std::mutex errorMutex;
    std::exception_ptr error;
    {
        std::vector<std::jthread> threads;
        // Reserving first means that emplace_back moves no threads while some are already running.
        threads.reserve(workers);
        for (unsigned m = 0; m < workers; ++m) {
            threads.emplace_back([&, m](std::stop_token stop) {
                try {
                    work(m, stop);
                } catch (...) {
                    // An exception leaving a thread's function would end the process, so it is
                    // kept here and raised again on the calling thread after all have joined.
                    std::lock_guard<std::mutex> lock(errorMutex);
                    if (!error) error = std::current_exception();
                }
            });
        }
        for (std::jthread& thread : threads) thread.join();
    }
    if (error) std::rethrow_exception(error);
}

struct Counting {
    WordCounts counts;
    bool ok = true;
};

// Each song adds at most 1 to a word's count, because collectStemWords removes repeats within a
// name. A name with too many words, or a spent budget, fails the whole count.
Counting countWordsSingle(std::span<const Song> songs) {
    Counting result;
    uint64_t used = 0;
    std::vector<std::string> words;
    for (const Song& song : songs) {
        if (!collectStemWords(song.path, words)) {
            result.ok = false;
            return result;
        }
        for (std::string& word : words) {
            auto it = result.counts.find(word);
            if (it != result.counts.end()) {
                it->second = saturatingAdd(it->second, 1);
                continue;
            }
            // The charge comes before the insertion, so only words that fit the budget enter the
            // table.
            if (!charge(used, word.size())) {
                result.ok = false;
                return result;
            }
            result.counts.emplace(std::move(word), 1);
        }
    }
    return result;
}

// Each worker counts into its own table, so the tables need no lock; they are merged on the
// calling thread once all workers are done.
Counting countWordsParallel(std::span<const Song> songs, unsigned workers) {
    std::vector<WordCounts> tables(workers);
    std::atomic<uint64_t> nextPosition{0};
    std::atomic<bool> failed{false};
    runWorkers(workers, [&](unsigned m, std::stop_token stop) {
        WordCounts& table = tables[m];
        std::vector<std::string> words;
        for (;;) {
            // Workers claim chunks until none are left, which evens out uneven work. With 5000
            // songs the claims start at 0, 2048 and 4096, and the last one is cut to 904 songs.
            uint64_t start = nextPosition.fetch_add(kClaimChunk);
            if (start >= songs.size() || stop.stop_requested() || failed.load()) return;
            uint64_t end = std::min<uint64_t>(songs.size(), start + kClaimChunk);
            for (uint64_t i = start; i < end; ++i) {
                if (!collectStemWords(songs[i].path, words)) {
                    // The flag makes the other workers stop at their next claim; chunks already
                    // claimed are finished.
                    failed.store(true);
                    return;
                }
                for (std::string& word : words) {
                    // A word already in the table keeps its entry; a new one starts at 0, so the
                    // increment below serves both cases.
                    auto [it, inserted] = table.try_emplace(std::move(word), 0);
                    it->second = saturatingAdd(it->second, 1);
                }
            }
        }
    });
    Counting result;
    if (failed.load()) {
        result.ok = false;
        return result;
    }
    // The budget is charged on the merged table, so a word found by several workers costs only
    // once.
    uint64_t used = 0;
    result.counts = std::move(tables[0]);
    for (const auto& [word, count] : result.counts) {
        if (!charge(used, word.size())) {
            result.ok = false;
            return result;
        }
    }
    for (unsigned m = 1; m < workers; ++m) {
        for (auto& [word, count] : tables[m]) {
            auto it = result.counts.find(word);
            if (it != result.counts.end()) {
                it->second = saturatingAdd(it->second, count);
                continue;
            }
            if (!charge(used, word.size())) {
                result.ok = false;
                return result;
            }
            result.counts.emplace(word, count);
        }
        // Frees each table once merged, so the memory of the duplicates does not last until the
        // end.
        tables[m] = WordCounts();
    }
    return result;
}

// Calls onFirst(word, position) once per word found in the stem of each
// song in [begin, end).
template <typename OnFirst>
void forEachStemWord(const CommonWordMatcher& matcher, size_t wordCount, std::span<const Song> songs, uint64_t begin,
                     uint64_t end, OnFirst&& onFirst) {
    // Remembers the last song reported for each word, which removes repeats without clearing a set
    // between songs.
    std::vector<uint32_t> lastSong(wordCount, kNoSong);
    for (uint64_t i = begin; i < end; ++i) {
        const auto position = static_cast<uint32_t>(i);
        matcher.scan(fileNameStem(songs[i].path), [&](int32_t word) {
            auto w = static_cast<size_t>(word);
            if (lastSong[w] == position) return;
            lastSong[w] = position;
            onFirst(w, position);
        });
    }
}

// Per-word count of the songs in [begin, end) whose stem holds the word.
std::vector<uint32_t> countReferences(const CommonWordMatcher& matcher, size_t wordCount,
                                      std::span<const Song> songs, uint64_t begin, uint64_t end) {
    std::vector<uint32_t> counts(wordCount, 0);
    forEachStemWord(matcher, wordCount, songs, begin, end,
                    [&](size_t w, uint32_t) { counts[w] = saturatingAdd(counts[w], 1); });
    return counts;
}

// Appends (single range) or writes at `cursor` (per worker) the positions.
void fillPostings(const CommonWordMatcher& matcher, std::vector<CommonWordEntry>& entries,
                  std::span<const Song> songs, uint64_t begin, uint64_t end, std::vector<uint64_t>* cursor) {
    forEachStemWord(matcher, entries.size(), songs, begin, end, [&](size_t w, uint32_t position) {
        if (cursor == nullptr)
            entries[w].postings.push_back(position);
        else
            entries[w].postings[(*cursor)[w]++] = position;
    });
}

// Neighbouring ranges share their border, so they cover all songs without gaps: 10000 songs and 3
// workers give 0, 3333, 6666 and 10000.
uint64_t rangeStart(unsigned m, unsigned workers, uint64_t songs) noexcept { return m * songs / workers; }

std::shared_ptr<const CommonFilenameWordCache> build(std::span<const Song> songs, uint64_t wordLimit) {
    const auto started = std::chrono::steady_clock::now();
    // Positions and counts are stored in 32 bits, and the largest value is reserved as the marker
    // for no song.
    if (songs.size() >= kCountMax) return nullptr;
    wordLimit = std::clamp(wordLimit, kCommonCacheMinWords, kCommonCacheMaxWords);
    const unsigned workers = commonCacheWorkerCount(songs.size());

    Counting counting = workers <= 1 ? countWordsSingle(songs) : countWordsParallel(songs, workers);
    if (!counting.ok) return nullptr;

    std::vector<std::pair<std::string_view, uint32_t>> ranked;
    ranked.reserve(counting.counts.size());
    // The views point into the keys of counting.counts, so that table must stay alive and
    // unchanged until the words are copied into the entries.
    for (const auto& [word, count] : counting.counts) ranked.emplace_back(word, count);
    // Only the best word-limit pairs need their order.
    const size_t best = static_cast<size_t>(std::min<uint64_t>(wordLimit, ranked.size()));
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(best), ranked.end(),
                      [](const auto& a, const auto& b) {
                          // Equal counts are ordered by word. Without that rule the choice at the
                          // limit would depend on the hash table's iteration order.
                          if (a.second != b.second) return a.second > b.second;
                          return wordBefore(a.first, b.first);
                      });
    ranked.resize(best);
    uint64_t wordBytes = 0;
    size_t kept = 0;
    // Stops at the first word that does not fit, even if a shorter one further down would; the
    // kept words are a plain prefix of the ranking.
    while (kept < ranked.size() && wordBytes + ranked[kept].first.size() <= kWordBytesLimit)
        wordBytes += ranked[kept++].first.size();
    ranked.resize(kept);

    std::vector<std::string_view> words;
    words.reserve(ranked.size());
    for (const auto& pair : ranked) words.push_back(pair.first);

    // Reference counts, per worker so the postings can be written in place.
    std::vector<std::vector<uint32_t>> workerCounts;
    {
        CommonWordMatcher matcher(words);
        if (workers <= 1) {
            workerCounts.push_back(countReferences(matcher, words.size(), songs, 0, songs.size()));
        } else {
            workerCounts.resize(workers);
            runWorkers(workers, [&](unsigned m, std::stop_token) {
                // The filling pass must use these same ranges, since its write positions are
                // derived from the counts of each range.
                workerCounts[m] = countReferences(matcher, words.size(), songs, rangeStart(m, workers, songs.size()),
                                                  rangeStart(m + 1, workers, songs.size()));
            });
        }
    }
    std::vector<uint32_t> references(words.size(), 0);
    for (const auto& counts : workerCounts)
        for (size_t w = 0; w < counts.size(); ++w) references[w] = saturatingAdd(references[w], counts[w]);
    uint64_t referenceTotal = 0;
    kept = 0;
    // The reference limit also cuts a prefix, so a word that would push the total over it ends the
    // list.
    while (kept < words.size() && referenceTotal + references[kept] <= kReferenceLimit)
        referenceTotal += references[kept++];
    words.resize(kept);

    auto cache = std::make_shared<CommonFilenameWordCache>();
    cache->entries.resize(words.size());
    for (size_t w = 0; w < words.size(); ++w) cache->entries[w].word = std::string(words[w]);
    {
        // A second matcher covers only the words that survived, so its word numbers match the
        // entries. It must find each word in the same songs as the first, because the lists are
        // sized from those counts.
        CommonWordMatcher matcher(words);
        if (workers <= 1) {
            for (size_t w = 0; w < words.size(); ++w) cache->entries[w].postings.reserve(references[w]);
            fillPostings(matcher, cache->entries, songs, 0, songs.size(), nullptr);
        } else {
            std::vector<std::vector<uint64_t>> cursors(workers, std::vector<uint64_t>(words.size(), 0));
            for (size_t w = 0; w < words.size(); ++w) {
                cache->entries[w].postings.resize(references[w]);
                uint64_t start = 0;
                for (unsigned m = 0; m < workers; ++m) {
                    // Each worker starts where the one before it ends: counts of 3, 0 and 2 give
                    // starts 0, 3 and 3 in a list of 5. As the ranges ascend, each list ends up
                    // sorted by position.
                    cursors[m][w] = start;
                    start += workerCounts[m][w];
                }
            }
            runWorkers(workers, [&](unsigned m, std::stop_token) {
                fillPostings(matcher, cache->entries, songs, rangeStart(m, workers, songs.size()),
                             rangeStart(m + 1, workers, songs.size()), &cursors[m]);
            });
        }
    }
    // Sorting comes after the filling, because until then the index of an entry is the matcher's
    // word number.
    std::sort(cache->entries.begin(), cache->entries.end(),
              [](const CommonWordEntry& a, const CommonWordEntry& b) { return wordBefore(a.word, b.word); });

    // Each entry is estimated at 56 bytes plus its word and 4 bytes per reference: a four-letter
    // word found in 10 songs adds 100.
    uint64_t memory = 56 * cache->entries.size();
    for (const CommonWordEntry& entry : cache->entries) memory += entry.word.size() + 4 * entry.postings.size();
    cache->wordLimit = wordLimit;
    cache->wordCount = cache->entries.size();
    cache->songCount = songs.size();
    cache->referenceCount = referenceTotal;
    cache->memoryEstimate = memory;
    auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started);
    cache->buildMilliseconds = static_cast<double>(elapsed.count()) / 1000000.0;
    return cache;
}

}  // namespace

CommonWordLookup CommonFilenameWordCache::lookup(std::string_view word) const noexcept {
    // The comparison must agree with the order that build sorts by, or the binary search would
    // miss words. It is exact, so the caller passes the word in lower case, as it is stored.
    auto it = std::lower_bound(entries.begin(), entries.end(), word,
                               [](const CommonWordEntry& entry, std::string_view key) { return entry.word < key; });
    if (it != entries.end() && it->word == word) {
        saturatingIncrement(hits_);
        return {true, it->postings};
    }
    saturatingIncrement(misses_);
    return {};
}

// The result is the smallest of the requested number, 8 and one worker per 2048 songs: 10000 songs
// on 16 hardware threads get 4.
unsigned commonCacheWorkerCount(uint64_t songCount) noexcept {
    if (songCount < kSingleThreadBelow) return 1;
    std::optional<uint32_t> requested;
    const char* setting = std::getenv("ZARN_COMMON_CACHE_WORKERS");
    if (setting != nullptr && *setting != '\0') requested = parseWorkerCountSetting(setting);
    if (!requested) {
        unsigned hardware = std::thread::hardware_concurrency();
        // The standard library may report 0 when the number of threads is unknown, which is
        // treated as one.
        requested = hardware <= 1 ? 1u : hardware;
    }
    uint64_t workers = std::min<uint64_t>({*requested, kMaxWorkers, songCount / kClaimChunk});
    return static_cast<unsigned>(workers);
}

std::string_view fileNameStem(std::string_view path) noexcept {
    if (path.empty()) return path;
    size_t slash = path.find_last_of("/\\");
    // The directory is removed before the dot is searched, so a dot in a folder name cuts nothing:
    // dir.x/song gives song. Only the last extension goes, so a.b.mp3 gives a.b, and a name whose
    // only dot comes first gives an empty stem.
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    size_t dot = path.rfind('.');
    if (dot != std::string_view::npos) path = path.substr(0, dot);
    return path;
}

bool collectStemWords(std::string_view path, std::vector<std::string>& words) {
    words.clear();
    const std::string_view stem = fileNameStem(path);
    size_t i = 0;
    while (i < stem.size()) {
        while (i < stem.size() && wordSymbol(static_cast<unsigned char>(stem[i])) < 0) ++i;
        size_t start = i;
        while (i < stem.size() && wordSymbol(static_cast<unsigned char>(stem[i])) >= 0) ++i;
        size_t length = i - start;
        // An overlong run is skipped whole, not shortened, and does not count towards the word
        // limit.
        if (length == 0 || length > kCommonWordMaxLength) continue;
        // Repeats count towards the limit too, as they are removed only after the loop; exactly
        // kStemWordLimit words still pass.
        if (words.size() == kStemWordLimit) return false;
        std::string word(stem.substr(start, length));
        for (char& c : word) c = asciiLower(c);
        words.push_back(std::move(word));
    }
    // unique removes only neighbouring repeats, so the words must be sorted first.
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    return true;
}

std::shared_ptr<const CommonFilenameWordCache> buildCommonFilenameWordCache(std::span<const Song> songs,
                                                                            uint64_t wordLimit) noexcept {
    // The function is noexcept, so an exception such as a failed allocation has to end here;
    // callers see the same null result as for an exceeded limit.
    try {
        return build(songs, wordLimit);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace zarn::core
