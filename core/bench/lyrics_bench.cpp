// Parse time of a lyric file near the 256 KiB input limit, for each text
// format, through the adapter (entry, views and copy into a LyricDocument).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "lyrics/lyric_document.h"

namespace {

using zarn::core::LyricDocument;

// Builds one synthetic text per lyric format and times how long each parser takes to turn it into
// a LyricDocument. The text builders hand a unit lambda to fill, which repeats it up to the size
// limit or the unit count. Each benchmark keeps its text in a function-local static, so generation
// happens once and outside the timed loop, then passes it to parse with a lambda for the entry
// point under test. The line-splitting reference reads the same text as the UltraStar run, so
// their bytes per second compare directly.
constexpr size_t kFileSize = 262144;

// Appends units until the next one would pass the input limit or `units`.
std::string fill(const std::string& head, size_t units, const std::function<std::string(size_t)>& unit) {
    // A unit is added whole or not at all, so the text never ends in the middle of a cue or line.
    // A text of exactly 262144 bytes is still allowed.
    std::string text = head;
    for (size_t i = 0; i < units; ++i) {
        std::string next = unit(i);
        if (text.size() + next.size() > kFileSize) break;
        text += next;
    }
    return text;
}

// The format must consume four size_t values in the order hours, minutes, seconds, milliseconds.
// 3723004 ms gives 1, 2, 3 and 4, so "01:02:03,004" with the SRT format.
std::string clock(size_t ms, const char* format) {
    char text[96];
    std::snprintf(text, sizeof(text), format, ms / 3600000, (ms / 60000) % 60, (ms / 1000) % 60, ms % 1000);
    return text;
}

// Minutes are not wrapped into hours, and the last digit of the milliseconds is cut, not rounded:
// 3723459 ms gives "62:03.45".
std::string lrcTime(size_t ms) {
    char text[64];
    std::snprintf(text, sizeof(text), "%02zu:%02zu.%02zu", ms / 60000, (ms / 1000) % 60, (ms % 1000) / 10);
    return text;
}

std::string lrcText() {
    // A line is at most 51 bytes, so all 4096 fit in about 208 KB and the unit count ends this
    // text, not the size limit.
    return fill("[ti:Benchmark]\n[ar:Zarn]\n", 4096, [](size_t i) {
        return "[" + lrcTime(i * 500) + "]Sing along with this line number " + std::to_string(i) + " ok\n";
    });
}

std::string enhancedLrcText() {
    return fill("[ti:Benchmark]\n", 4096, [](size_t i) {
        std::string line = "[" + lrcTime(i * 800) + "]";
        for (size_t w = 0; w < 4; ++w) line += "<" + lrcTime(i * 800 + w * 200) + ">word ";
        return line + "\n";
    });
}

std::string srtText() {
    return fill("", 4096, [](size_t i) {
        return std::to_string(i + 1) + "\n" + clock(i * 500, "%02zu:%02zu:%02zu,%03zu") + " --> " +
               clock(i * 500 + 400, "%02zu:%02zu:%02zu,%03zu") + "\nA <i>subtitle</i> line\n\n";
    });
}

std::string webVttText() {
    // Word times stay inside the 900 ms cue: cue 1 runs from 1.000 to 1.900 s with inner stamps at
    // 1.300 and 1.600.
    return fill("WEBVTT\n\n", 4096, [](size_t i) {
        size_t start = i * 1000;
        return clock(start, "%02zu:%02zu:%02zu.%03zu") + " --> " + clock(start + 900, "%02zu:%02zu:%02zu.%03zu") +
               "\nOne <" + clock(start + 300, "%02zu:%02zu:%02zu.%03zu") + ">two <" +
               clock(start + 600, "%02zu:%02zu:%02zu.%03zu") + ">three\n\n";
    });
}

std::string ultraStarText() {
    return fill("#TITLE:Benchmark\n#ARTIST:Zarn\n#MP3:song.mp3\n#BPM:300\n#GAP:1000\n", 16384, [](size_t i) {
        std::string note = ": " + std::to_string(i * 2) + " 2 " + std::to_string(i % 12) + " la\n";
        // Notes are two beats long and follow without a gap, so the phrase break falls where the
        // next note starts: i = 3 writes ": 6 2 3 la" and "- 8", and i = 4 begins at beat 8.
        if (i % 4 == 3) note += "- " + std::to_string(i * 2 + 2) + "\n";
        return note;
    });
}

void parse(benchmark::State& state, const std::string& text, const std::function<LyricDocument(const std::string&)>& run) {
    size_t lines = 0;
    for (auto _ : state) {
        // The document is destroyed at the end of each pass, so releasing it is part of the
        // measured time.
        LyricDocument document = run(text);
        lines = document.lines.size();
        benchmark::DoNotOptimize(document);
    }
    state.counters["bytes"] = static_cast<double>(text.size());
    state.counters["lines"] = static_cast<double>(lines);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ParseLrc(benchmark::State& state) {
    static const std::string text = lrcText();
    parse(state, text, [](const std::string& t) { return zarn::core::parseLrcLyrics(t, false); });
}
void BM_ParseEnhancedLrc(benchmark::State& state) {
    static const std::string text = enhancedLrcText();
    parse(state, text, [](const std::string& t) { return zarn::core::parseLrcLyrics(t, true); });
}
void BM_ParseSrt(benchmark::State& state) {
    static const std::string text = srtText();
    parse(state, text, [](const std::string& t) { return zarn::core::parseSubtitleLyrics(t, false); });
}
void BM_ParseWebVtt(benchmark::State& state) {
    static const std::string text = webVttText();
    parse(state, text, [](const std::string& t) { return zarn::core::parseSubtitleLyrics(t, true); });
}
void BM_ParseUltraStar(benchmark::State& state) {
    static const std::string text = ultraStarText();
    parse(state, text, [](const std::string& t) { return zarn::core::parseUltraStarLyrics(t); });
}

// Reference: the same UltraStar bytes cut into one std::string per line, the
// least a line reader does. Shows how fast this machine is in the same run.
void BM_ReferenceLineStrings(benchmark::State& state) {
    static const std::string text = ultraStarText();
    for (auto _ : state) {
        std::vector<std::string> lines;
        size_t start = 0;
        while (start < text.size()) {
            size_t stop = text.find('\n', start);
            // The last line may lack a newline; stop then becomes the text size, and start moves
            // past it and ends the loop.
            if (stop == std::string::npos) stop = text.size();
            lines.emplace_back(text, start, stop - start);
            start = stop + 1;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

}  // namespace

BENCHMARK(BM_ReferenceLineStrings)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseLrc)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseEnhancedLrc)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseSrt)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseWebVtt)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseUltraStar)->Unit(benchmark::kMicrosecond);
