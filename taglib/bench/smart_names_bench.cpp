// Smart renames of a batch review: 128 rule sets, each applied to the same
// 1,000 names (128,000 requests), through the C entry as the workstation
// sends them and through the rules on decoded requests.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "smart_names/smart_rules.h"
#include "structured/value.h"
#include "zarn/tagsmith_names.h"

namespace {

using tagsmith::structured::Value;

// Builds 128,000 rename requests, one for each pairing of a rule set with a name, and times them
// along two routes. One sends serialised JSON through the C entry and counts successes in a
// callback; the other hands the decoded values straight to the rules, so the gap between them
// shows what the entry adds. Requests are prepared before the timed loops, and failures only lower
// the renamed counter.
constexpr size_t kRuleSets = 128;
constexpr size_t kNames = 1000;

// For i = 10 the name is "10 - o'neil  Night_Fall track_10.mp3". The number prefix, double space,
// underscores and non-ASCII words give the various rules something to act on, and the track number
// keeps names distinct.
std::vector<std::string> names() {
    const char* words[] = {"intro", "Night_Fall", "o'neil", "ΟΔΟΣ", "straße", "duet", "Live 1999", "(remix)"};
    std::vector<std::string> out;
    for (size_t i = 0; i < kNames; ++i)
        out.push_back(std::to_string(i % 100) + " - " + words[i % 8] + "  " + words[(i / 8) % 8] + " track_" +
                      std::to_string(i) + (i % 3 ? ".mp3" : ".flac"));
    return out;
}

// Rule sets as a batch renamer builds them: literal and regex find and
// replace, removals, trimming, case, insertion and numbering in turn.
Value ruleSet(size_t i) {
    Value rules = Value::object();
    // Each of the eight shapes comes up 16 times in 128 sets. Only case 6 varies between its
    // turns, with insertAt running from 1 to 5.
    switch (i % 8) {
    case 0: rules = {{"find", "_"}, {"replace", " "}}; break;
    case 1: rules = {{"find", "^(\\d+) - (.*)$"}, {"replace", "$2 ($1)"}, {"regex", true}}; break;
    case 2: rules = {{"removeFirst", 5}, {"case", "title"}, {"cleanSpacing", true}}; break;
    case 3: rules = {{"find", "TRACK"}, {"replace", "Song"}, {"firstOnly", true}, {"case", "upper"}}; break;
    case 4: rules = {{"removeChars", "()_"}, {"trimChars", " -"}, {"case", "lower"}}; break;
    // Named groups are swapped here: the part track_10 becomes 10-track.
    case 5: rules = {{"find", "(?P<word>[a-z]+)_(?P<n>\\d+)"}, {"replace", "${n}-${word}"}, {"regex", true}}; break;
    case 6: rules = {{"insert", "[K] "}, {"insertAt", 1 + i % 5}, {"numberSide", "suffix"}, {"numberSeparator", " #"}}; break;
    default: rules = {{"removeAt", 3}, {"removeCount", 2}, {"prefix", "Show "}, {"numberSide", "prefix"},
                      {"numberWidth", 3}, {"numberSeparator", ". "}};
    }
    return rules;
}

std::vector<Value> requests() {
    std::vector<Value> out;
    const std::vector<std::string> all = names();
    for (size_t r = 0; r < kRuleSets; ++r) {
        const Value rules = ruleSet(r);
        // All names for one rule set follow each other. The index wraps at 128, so name 130
        // carries index 2.
        for (size_t n = 0; n < kNames; ++n)
            out.push_back(Value::object({{"action", "smart"}, {"name", all[n]}, {"rules", rules}, {"index", n % 128}}));
    }
    return out;
}

// Relies on the report opening with {"ok": so that index 6 is t for true and f for false. One byte
// comparison keeps JSON parsing of the reply out of the timing.
void count(const char* report, size_t length, const uint8_t*, size_t, void* context) {
    // "ok":true is the sixth byte onwards.
    if (length > 6 && report[6] == 't') ++*static_cast<size_t*>(context);
}

void BM_SmartRenameEntry(benchmark::State& state) {
    std::vector<std::string> texts;
    for (const Value& request : requests()) texts.push_back(request.dump());
    size_t renamed = 0;
    for (auto _ : state) {
        // Cleared on each pass, so the counter describes one pass and not the sum of all
        // iterations.
        renamed = 0;
        for (const std::string& text : texts)
            tagsmith_filename_process(reinterpret_cast<const uint8_t*>(text.data()), text.size(), count, &renamed);
    }
    state.counters["renamed"] = static_cast<double>(renamed);
    state.counters["requests"] = static_cast<double>(texts.size());
}

void BM_SmartRenameRules(benchmark::State& state) {
    const std::vector<Value> all = requests();
    size_t renamed = 0;
    for (auto _ : state) {
        renamed = 0;
        // ok() adds 0 or 1; the renamed text itself is dropped.
        for (const Value& request : all) renamed += tagsmith::smart_names::apply_rules(request).ok();
    }
    state.counters["renamed"] = static_cast<double>(renamed);
}

}  // namespace

// One pass is already 128,000 requests, so a longer minimum time is asked for to average over more
// passes.
BENCHMARK(BM_SmartRenameEntry)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SmartRenameRules)->Unit(benchmark::kMillisecond)->MinTime(2.0);
