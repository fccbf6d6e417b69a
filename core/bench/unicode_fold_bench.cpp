// Folding throughput on mixed-script song names, and the same work done by
// ICU (NFD, case fold, NFD, UTF-8 in and out) in the same run when the
// benchmark is built with ICU.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "unicode_fold/unicode_fold.h"

#ifdef ZARN_BENCH_WITH_ICU
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#endif

namespace {

// Names as a karaoke library holds them: artist and title in many scripts,
// capitals, precomposed and decomposed accents.
const std::vector<std::string>& mixedScriptNames() {
    // Built by the lambda on the first call and kept for the life of the process. Callers take the
    // reference before their timed loop, so building the list is not measured.
    static const std::vector<std::string> names = [] {
        // Some literals are split because a hex escape takes in every hex digit that follows it.
        // Unsplit, "\x89" before "DITH" would read as \x89D, which does not fit a char. Keep the
        // split wherever the next letter is a to f in either case.
        const char* samples[] = {
            "Beyonc\xC3\xA9 - Halo",
            "\xC3\x89" "DITH PIAF - NON, JE NE REGRETTE RIEN",
            "Edith Piaf - La Vie en Rose",
            "Sinead O'Connor - Nothing Compares 2 U",
            "Motorhead - Ace of Spades",
            "Mo\xCC\x88tley Cru\xCC\x88" "e - Kickstart My Heart",
            "Die \xC3\x84rzte - Schrei nach Liebe",
            "Rammstein - Stra\xC3\x9F" "e",
            "Tarkan - \xC5\x9E\xC4\xB1mar\xC4\xB1k",
            "Lady Pank - Zawsze tam gdzie Ty \xC5\x81zy",
            "S\xC6\xA1n T\xC3\xB9ng M-TP - Ch\xC3\xBAng Ta C\xE1\xBB\xA7" "a Hi\xE1\xBB\x87n T\xE1\xBA\xA1i",
            "\xCE\x92\xCE\xA3\xCE\x9F - \xCE\xA3\xCE\x91\xCE\x92\xCE\x92\xCE\x91\xCE\xA4\xCE\x8C\xCE\x92\xCE\xA1\xCE\x91\xCE\x94\xCE\x9F",
            "\xD0\x9A\xD0\x98\xD0\x9D\xD0\x9E - \xD0\x93\xD1\x80\xD1\x83\xD0\xBF\xD0\xBF\xD0\xB0 \xD0\xBA\xD1\x80\xD0\xBE\xD0\xB2\xD0\xB8",
            "\xD0\x99\xD0\xBE\xD0\xBB\xD0\xBA\xD0\xB0 - \xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0",
            "\xE5\xAE\x87\xE5\xA4\x9A\xE7\x94\xB0\xE3\x83\x92\xE3\x82\xAB\xE3\x83\xAB - First Love",
            "\xE3\x82\xAC\xE3\x83\xB3\xE3\x83\x80\xE3\x83\xA0 - \xE3\x81\xB3\xE3\x81\xB7",
            "\xEC\x95\x84\xEC\x9D\xB4\xEC\x9C\xA0 - \xEC\xA2\x8B\xEC\x9D\x80 \xEB\x82\xA0",
            "\xE5\x91\xA8\xE6\x9D\xB0\xE4\xBC\xA6 - \xE6\x99\xB4\xE5\xA4\xA9",
            "\xD8\xB9\xD9\x85\xD8\xB1\xD9\x88 \xD8\xAF\xD9\x8A\xD8\xA7\xD8\xA8 - \xD8\xAA\xD9\x85\xD9\x84\xD9\x8A \xD9\x85\xD8\xB9\xD8\xA7\xD9\x83",
            "\xE0\xA4\xB2\xE0\xA4\xA4\xE0\xA4\xBE \xE0\xA4\xAE\xE0\xA4\x82\xE0\xA4\x97\xE0\xA5\x87\xE0\xA4\xB6\xE0\xA4\x95\xE0\xA4\xB0 - \xE0\xA4\xB2\xE0\xA4\x97 \xE0\xA4\x9C\xE0\xA4\xBE",
            "\xD7\xA2\xD7\x95\xD7\xA4\xD7\xA8 \xD7\x97\xD7\x96\xD7\x94 - \xD7\x90\xD7\x99\xD7\xA9 \xD7\x95\xD7\x90\xD7\x99\xD7\xA9\xD7\x94",
            "\xE0\xB8\x9A\xE0\xB8\xB4\xE0\xB8\x94\xE0\xB8\xB2 - \xE0\xB9\x80\xE0\xB8\x9E\xE0\xB8\xA5\xE0\xB8\x87",
            "ABBA - Dancing Queen (Karaoke Version) \xF0\x9F\x8E\xA4",
            "Queen - Bohemian Rhapsody",
        };
        // Each string is measured up to its terminating NUL, so a sample with a zero byte inside
        // would be cut short.
        return std::vector<std::string>(std::begin(samples), std::end(samples));
    }();
    return names;
}

// About 1 MiB of the names, one per line.
const std::string& mixedScriptText() {
    // Also built once, from the names above, before the first timed loop that uses it.
    static const std::string text = [] {
        std::string all;
        // The size is tested between full passes over the names, so the text ends after a whole
        // pass, at 1,048,576 bytes or up to one pass more. An empty name list would make this loop
        // endless.
        while (all.size() < (1u << 20))
            for (const std::string& name : mixedScriptNames()) all += name + "\n";
        return all;
    }();
    return text;
}

// Counts UTF-8 bytes, not characters: "Beyoncé - Halo" is 14 characters but adds 15.
size_t totalBytes(const std::vector<std::string>& names) {
    size_t bytes = 0;
    for (const std::string& name : names) bytes += name.size();
    return bytes;
}

// One iteration folds the whole list with a separate call for each name, so the fixed cost of a
// call weighs on the figure.
void BM_ZarnFoldMixedScript(benchmark::State& state) {
    const auto& names = mixedScriptNames();
    for (auto _ : state)
        for (const std::string& name : names) benchmark::DoNotOptimize(zarn::core::fold_bytes(name));
    // Set after the loop, once the iteration count is final. The rate is in input bytes, whatever
    // length the folded output has, which keeps it comparable with the ICU runs.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * totalBytes(names)));
}
BENCHMARK(BM_ZarnFoldMixedScript);

// One call over the long text. Set beside the per-name run, it shows how much of that time goes to
// starting a call on a short string.
void BM_ZarnFoldMixedScriptText(benchmark::State& state) {
    const std::string& text = mixedScriptText();
    for (auto _ : state) benchmark::DoNotOptimize(zarn::core::fold_bytes(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ZarnFoldMixedScriptText);

#ifdef ZARN_BENCH_WITH_ICU
// Converts to UTF-16, decomposes, folds and decomposes again, then converts back, so both
// conversions are part of the measured time.
std::string icuFold(const icu::Normalizer2& nfd, const std::string& bytes) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(bytes);
    icu::UnicodeString decomposed = nfd.normalize(text, status);
    // Folds in place and can lengthen the text: "ß" becomes "ss".
    decomposed.foldCase(U_FOLD_CASE_DEFAULT);
    // Case folding does not keep text in NFD, hence the second pass.
    icu::UnicodeString folded = nfd.normalize(decomposed, status);
    std::string out;
    // toUTF8String appends, so out has to start empty.
    folded.toUTF8String(out);
    return out;
}

// The same through ICU's UTF-8 entries, which skip the UTF-16 copies where
// ICU can.
std::string icuFoldUtf8(const icu::Normalizer2& nfd, const std::string& bytes) {
    UErrorCode status = U_ZERO_ERROR;
    std::string decomposed, folded, out;
    // Each sink appends to the string it points at, so the three strings are declared first and
    // outlive their sinks.
    icu::StringByteSink<std::string> toDecomposed(&decomposed), toFolded(&folded), toOut(&out);
    nfd.normalizeUTF8(0, bytes, toDecomposed, nullptr, status);
    // Option 0 is the default folding, the same as U_FOLD_CASE_DEFAULT in icuFold. The null
    // argument means no record of edits is kept.
    icu::CaseMap::utf8Fold(0, decomposed, toFolded, nullptr, status);
    nfd.normalizeUTF8(0, folded, toOut, nullptr, status);
    return out;
}

using IcuFold = std::string (*)(const icu::Normalizer2&, const std::string&);

// Shared body for both ICU paths. The path comes in as a function pointer, so a new variant needs
// the IcuFold signature and its own BENCHMARK_CAPTURE line.
void BM_IcuFoldMixedScript(benchmark::State& state, IcuFold fold) {
    UErrorCode status = U_ZERO_ERROR;
    // ICU owns this shared instance, so it must not be deleted. Fetching it here keeps the lookup
    // out of the timed loop.
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status)) {
        // Reports the run as an error rather than a figure. Returning at once also keeps nfd from
        // being dereferenced below.
        state.SkipWithError("no ICU NFD");
        return;
    }
    const auto& names = mixedScriptNames();
    for (auto _ : state)
        for (const std::string& name : names) benchmark::DoNotOptimize(fold(*nfd, name));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * totalBytes(names)));
}
// The second argument becomes part of the reported name, as in BM_IcuFoldMixedScript/utf16.
BENCHMARK_CAPTURE(BM_IcuFoldMixedScript, utf16, icuFold);
BENCHMARK_CAPTURE(BM_IcuFoldMixedScript, utf8, icuFoldUtf8);

// Counterpart of BM_ZarnFoldMixedScriptText: the same text in one call, counted in the same input
// bytes.
void BM_IcuFoldMixedScriptText(benchmark::State& state, IcuFold fold) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status)) {
        state.SkipWithError("no ICU NFD");
        return;
    }
    const std::string& text = mixedScriptText();
    for (auto _ : state) benchmark::DoNotOptimize(fold(*nfd, text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_IcuFoldMixedScriptText, utf16, icuFold);
BENCHMARK_CAPTURE(BM_IcuFoldMixedScriptText, utf8, icuFoldUtf8);
#endif

}  // namespace
