/*
 * Checks the key map by comparing it with plain scans over sorted keys, so the expected results
 * never depend on the code under test. Keys go through buildMap into bytes, KeyMap::open reads
 * those bytes, and streamAll collects what an automaton lets through. The value expected for a key
 * is its position in insertion order, which is why the scans can use the loop index as the value.
 * The later tests cover the limits: automaton size, step budget, keys the builder refuses, and
 * bytes that were cut or altered.
 */
#include "keymap/key_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "keymap/levenshtein_automaton.h"
#include "keymap/prefix_automaton.h"
#include "keymap/raw/builder.h"
#include "keymap/raw/footer.h"
#include "keymap/step_budget_automaton.h"

namespace zarn::indexer::keymap {
namespace {

// Keys must come in strictly ascending byte order, because the builder refuses the rest. A refusal
// is recorded as a test failure but does not stop the build: gtest's ASSERT macros need a void
// function, so EXPECT is used here.
std::vector<uint8_t> buildMap(const std::vector<std::string>& keys) {
    raw::Builder builder;
    for (const std::string& key : keys) {
        EXPECT_TRUE(builder.insert(key).ok()) << key;
    }
    return builder.finish();
}

// Plain edit distance between two byte strings.
uint32_t editDistance(std::string_view a, std::string_view b) {
    // One row stands in for the whole table: after pass i, row[j] is the distance between the
    // first i bytes of a and the first j bytes of b. For "ab" and "b" the row goes from 0 1 to 1 1
    // and then 2 1, so the result is 1.
    std::vector<uint32_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = uint32_t(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        // Keeps the previous row's value at j - 1, which the in-place update is about to overwrite
        // and which the substitution case still needs.
        uint32_t diagonal = row[0];
        row[0] = uint32_t(i);
        for (size_t j = 1; j <= b.size(); ++j) {
            const uint32_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0u : 1u)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// Pairs come out in the order the stream gives them, so comparing the result with a scan checks
// order and values as well as membership.
std::vector<std::pair<std::string, uint64_t>> streamAll(const KeyMap& map, const Automaton& automaton) {
    std::vector<std::pair<std::string, uint64_t>> out;
    KeyStream stream(map, automaton);
    while (stream.next()) out.emplace_back(std::string(stream.key()), stream.value());
    return out;
}

// Random keys over a small alphabet so that prefixes and shared suffixes abound.
std::vector<std::string> randomKeys(std::mt19937& random, size_t count, const std::string& alphabet, size_t maxLength) {
    // The set drops duplicates and sorts by unsigned byte value, giving the strictly ascending
    // order buildMap needs.
    std::set<std::string> keys;
    std::uniform_int_distribution<size_t> length(1, maxLength);
    std::uniform_int_distribution<size_t> letter(0, alphabet.size() - 1);
    // Ends only if the alphabet and length allow enough distinct keys. Two letters with up to 6
    // places give 2 + 4 + 8 + 16 + 32 + 64 = 126, well above the 40 asked for.
    while (keys.size() < count) {
        std::string key;
        for (size_t n = length(random); n > 0; --n) key.push_back(alphabet[letter(random)]);
        keys.insert(key);
    }
    return {keys.begin(), keys.end()};
}

struct KeySetCase {
    const char* name;
    size_t count;
    std::string alphabet;
    size_t maxLength;
};

// The byte-value alphabet passes its length, 8, because it starts with a zero byte that would
// otherwise end it at once. Its literal is split before "az" since 'a' is a hex digit and would be
// read as part of the \xff escape.
const KeySetCase kKeySets[] = {
    {"two letters, short", 40, "ab", 6},
    {"words with spaces", 2000, "abcde fgh", 10},
    {"all byte values", 500, std::string("\x00\x01\x7f\x80\xfe\xff" "az", 8), 5},
    {"long keys", 200, "xyz", 300},
};

TEST(KeyMapOracle, ExactLookupAndFullStreamMatchAPlainScan) {
    // A fixed seed makes runs repeatable. The generator is shared by the cases, so adding or
    // reordering a key set changes the keys of the sets after it.
    std::mt19937 random(7);
    for (const KeySetCase& c : kKeySets) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> keys = randomKeys(random, c.count, c.alphabet, c.maxLength);
        const std::vector<uint8_t> bytes = buildMap(keys);
        IndexResult<KeyMap> map = KeyMap::open(bytes);
        // Must be ASSERT: the lines below dereference the result, which holds no map after a
        // failed open.
        ASSERT_TRUE(map.ok()) << map.error();
        EXPECT_EQ(map->keyCount(), keys.size());
        for (size_t i = 0; i < keys.size(); ++i) {
            ASSERT_EQ(map->get(keys[i]), std::optional<uint64_t>(i)) << keys[i];
        }
        // Misses: a proper prefix, an extension and an empty key.
        const std::set<std::string> present(keys.begin(), keys.end());
        for (const std::string& key : keys) {
            // Generated keys have at least one byte, so size() - 1 cannot wrap. A one-byte key
            // makes the first probe empty.
            for (const std::string& probe : {key.substr(0, key.size() - 1), key + c.alphabet[0], std::string()}) {
                // A shortened or extended key may itself be in the set, as "a" and "ab" can both
                // be, so only true misses are tested.
                if (!present.count(probe)) {
                    EXPECT_FALSE(map->get(probe).has_value()) << probe;
                }
            }
        }
        // The empty prefix matches every key, which turns the prefix automaton into a full walk.
        const PrefixAutomaton everything("");
        const auto streamed = streamAll(*map, everything);
        // Stops on a size mismatch so that the indexed loop below cannot run past the end of
        // streamed.
        ASSERT_EQ(streamed.size(), keys.size());
        for (size_t i = 0; i < keys.size(); ++i) {
            EXPECT_EQ(streamed[i].first, keys[i]);
            EXPECT_EQ(streamed[i].second, i);
        }
    }
}

TEST(KeyMapOracle, PrefixStreamMatchesAPlainScan) {
    std::mt19937 random(11);
    for (const KeySetCase& c : kKeySets) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> keys = randomKeys(random, c.count, c.alphabet, c.maxLength);
        const std::vector<uint8_t> bytes = buildMap(keys);
        IndexResult<KeyMap> map = KeyMap::open(bytes);
        ASSERT_TRUE(map.ok());
        // The last entry can match nothing: a key that extends keys.back() would sort after it and
        // be the last key itself.
        std::vector<std::string> prefixes = {keys.front(), keys.back(), keys[keys.size() / 2].substr(0, 2),
                                             std::string(1, c.alphabet.back()), keys.back() + "zz"};
        for (const std::string& prefix : prefixes) {
            SCOPED_TRACE("prefix '" + prefix + "'");
            std::vector<std::pair<std::string, uint64_t>> expected;
            for (size_t i = 0; i < keys.size(); ++i) {
                // compare cuts its range to the key's length, so a key shorter than the prefix is
                // unequal rather than an error.
                if (keys[i].compare(0, prefix.size(), prefix) == 0) expected.emplace_back(keys[i], i);
            }
            EXPECT_EQ(streamAll(*map, PrefixAutomaton(prefix)), expected);
        }
    }
}

TEST(KeyMapOracle, LevenshteinStreamMatchesAPlainScan) {
    std::mt19937 random(13);
    const std::vector<std::string> keys = randomKeys(random, 3000, "abcd e", 9);
    const std::vector<uint8_t> bytes = buildMap(keys);
    IndexResult<KeyMap> map = KeyMap::open(bytes);
    ASSERT_TRUE(map.ok());
    // 'z' is not in the alphabet, so "zzz" matches nothing below distance 3 and then the keys of
    // up to three letters. The empty query matches the keys no longer than the distance.
    const std::vector<std::string> queries = {"a", "abc", "dead beef", "eeee", keys[17], keys[2000], "zzz", ""};
    for (const std::string& query : queries) {
        for (uint32_t distance = 0; distance <= 3; ++distance) {
            SCOPED_TRACE("query '" + query + "' distance " + std::to_string(distance));
            std::vector<std::pair<std::string, uint64_t>> expected;
            for (size_t i = 0; i < keys.size(); ++i) {
                if (editDistance(query, keys[i]) <= distance) expected.emplace_back(keys[i], i);
            }
            const auto automaton = LevenshteinAutomaton::build(query, distance, 10000);
            ASSERT_TRUE(automaton.has_value());
            EXPECT_EQ(streamAll(*map, *automaton), expected);
        }
    }
}

TEST(LevenshteinAutomatonTest, DistanceAboveThreeIsThreeAndLargeAutomataAreRefused) {
    const auto seven = LevenshteinAutomaton::build("hello", 7, 10000);
    const auto three = LevenshteinAutomaton::build("hello", 3, 10000);
    ASSERT_TRUE(seven && three);
    EXPECT_EQ(seven->stateCount(), three->stateCount());
    // The state count of the successful build gives the exact edge: a limit one lower must be
    // refused.
    EXPECT_FALSE(LevenshteinAutomaton::build("hello", 3, seven->stateCount() - 1).has_value());
    std::string longQuery;
    // Steps of 7 modulo 26 visit all letters before repeating (a, h, o, v, c and so on), so the
    // long query has no short repeats.
    for (int i = 0; i < 200; ++i) longQuery += char('a' + (i * 7) % 26);
    EXPECT_FALSE(LevenshteinAutomaton::build(longQuery, 3, 10000).has_value());
}

TEST(StepBudgetAutomatonTest, RunningOutStopsTheStreamAndSetsTheFlag) {
    std::vector<std::string> keys;
    // Starting at 1000 keeps every number four digits long, so numeric order is also byte order.
    // Counting from 0 would put "key10" after "key9" and the builder would refuse it.
    for (int i = 0; i < 1000; ++i) keys.push_back("key" + std::to_string(1000 + i));
    const std::vector<uint8_t> bytes = buildMap(keys);
    IndexResult<KeyMap> map = KeyMap::open(bytes);
    ASSERT_TRUE(map.ok());
    const PrefixAutomaton everything("");
    struct Case {
        uint64_t steps;
        bool exhausted;
    };
    // Counting the steps of a full walk first makes the edge exact.
    StepBudget counter{UINT64_MAX, false};
    ASSERT_EQ(streamAll(*map, StepBudgetAutomaton(everything, counter)).size(), keys.size());
    const uint64_t needed = UINT64_MAX - counter.remaining;
    // Exactly the counted steps must finish the walk, and one step fewer must already set the
    // flag.
    for (const Case& c : {Case{needed, false}, Case{needed - 1, true}, Case{10, true}, Case{0, true}}) {
        SCOPED_TRACE(c.steps);
        // The walk reports through this object: the automaton lowers its count and sets its flag,
        // so it is read after streamAll and each case needs a fresh one.
        StepBudget budget{c.steps, false};
        const auto found = streamAll(*map, StepBudgetAutomaton(everything, budget));
        EXPECT_EQ(budget.exhausted, c.exhausted);
        if (c.exhausted) {
            // The budget counts steps, not keys, so the test asks only for fewer keys and not for
            // an exact number.
            EXPECT_LT(found.size(), keys.size());
        } else {
            EXPECT_EQ(found.size(), keys.size());
        }
    }
}

TEST(KeyMapBuilder, RefusesUnsortedRepeatedEmptyAndOverlongKeys) {
    struct Case {
        const char* name;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {"descending", {"b", "a"}},
        {"repeat", {"a", "a"}},
        {"empty", {""}},
        {"overlong", {std::string(65537, 'x')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        raw::Builder builder;
        bool refused = false;
        // The short circuit makes no further insert once one was refused. In the two-key cases the
        // first key is valid alone and the second brings the refusal.
        for (const std::string& key : c.keys) refused = refused || !builder.insert(key).ok();
        EXPECT_TRUE(refused);
    }
    raw::Builder builder;
    // 65536 bytes is the longest key accepted, one less than the overlong case above.
    EXPECT_TRUE(builder.insert(std::string(65536, 'x')).ok());
    const std::vector<uint8_t> bytes = builder.finish();
    IndexResult<KeyMap> map = KeyMap::open(bytes);
    ASSERT_TRUE(map.ok());
    EXPECT_EQ(map->get(std::string(65536, 'x')), std::optional<uint64_t>(0));
}

TEST(KeyMapOpen, HostileBytesAreRefusedOrStayInBounds) {
    const std::vector<uint8_t> good = buildMap({"ab", "abc", "b", "ba"});
    ASSERT_TRUE(KeyMap::open(good).ok());
    const std::vector<uint8_t> empty = buildMap({});
    IndexResult<KeyMap> emptyMap = KeyMap::open(empty);
    ASSERT_TRUE(emptyMap.ok());
    EXPECT_EQ(emptyMap->keyCount(), 0u);
    EXPECT_TRUE(streamAll(*emptyMap, PrefixAutomaton("")).empty());

    // Every truncation, and every single-byte change, either opens and walks
    // without fault or is refused.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        // A cut of 0 gives an empty file, which must be refused too.
        std::vector<uint8_t> truncated(good.begin(), good.begin() + cut);
        EXPECT_FALSE(KeyMap::open(truncated).ok()) << cut;
    }
    for (size_t at = 0; at < good.size(); ++at) {
        for (int value : {0x00, 0x01, 0x3F, 0x40, 0x7F, 0x80, 0xC0, 0xFF}) {
            std::vector<uint8_t> changed = good;
            changed[at] = uint8_t(value);
            IndexResult<KeyMap> map = KeyMap::open(changed);
            // Refusal is a valid outcome here. A change that writes the byte already there leaves
            // a good map, so success cannot be ruled out either.
            if (!map.ok()) continue;
            streamAll(*map, PrefixAutomaton(""));
            map->get("abc");
        }
    }
    // Nodes the builder never writes: one pointing at itself (distance 0),
    // one pointing above itself, one pointing into another node's bytes.
    struct Hostile {
        const char* name;
        std::vector<uint8_t> nodes;
    };
    const Hostile hostile[] = {
        {"self", {0x00, 0x82}},
        {"forwards", {0x05, 0x82}},
        {"into a node", {0x40, 0x00, 0x01, 0x82}},  // a leaf, then 'a' to the byte above it
    };
    for (const Hostile& h : hostile) {
        std::vector<uint8_t> bytes = h.nodes;
        // The second footer value is the index of the last node byte: 1 for the two-byte cases and
        // 3 for the four-byte one.
        raw::writeFooter(bytes, raw::Footer{1, h.nodes.size() - 1});
        EXPECT_FALSE(KeyMap::open(bytes).ok()) << h.name;
    }
}

}  // namespace
}  // namespace zarn::indexer::keymap
