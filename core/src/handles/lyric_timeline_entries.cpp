// C entries of the lyric timeline handle over the core's lyric parsers.
#include <cstring>
#include <string>
#include <vector>

#include "lyrics/lyric_document.h"
#include "text/utf8.h"
#include "zarn/lyric_timeline.h"
#include "zarn/lyrics.h"

// Holds either a parsed document or a failure. A failed timeline is still a real handle with a
// default document, so the reading entries accept it and it must be freed like one that succeeded.
struct zarn_lyric_timeline {
    zarn::core::LyricDocument document;
    bool failed = false;
    std::string error;  // the reason when failed
};

using namespace zarn::core;

namespace {

constexpr size_t kLyricInputLimit = 262144;
constexpr int32_t kSyltSegmentLimit = 4096;
// Applies to the sum of all segments, not to each one.
constexpr size_t kSyltTextLimit = 65536;

// The parser kind of each text profile (1 to 5); 6 is built without it.
constexpr uint32_t kParserKinds[] = {ZARN_LYRICS_LRC, ZARN_LYRICS_LRC_WORDS, ZARN_LYRICS_SRT, ZARN_LYRICS_WEBVTT,
                                     ZARN_LYRICS_ULTRASTAR};

// Null is kept for the case where no handle could be made; later failures are stored in the handle
// itself.
zarn_lyric_timeline* newTimeline() noexcept {
    try {
        return new zarn_lyric_timeline();
    } catch (...) {
        return nullptr;
    }
}

// Runs `parse` into the timeline; a refusal becomes its error text, with
// the parser's message.
template <typename Parse>
zarn_lyric_timeline* parsed(zarn_lyric_timeline* timeline, Parse&& parse) noexcept {
    try {
        timeline->document = parse();
        return timeline;
    } catch (const std::exception& error) {
        // Puts the timeline in the same state as one refused before parsing, with no document left
        // from the attempt.
        timeline->document = LyricDocument{};
        try {
            // Storing the message may itself throw. That is swallowed and leaves `error` empty,
            // for which zarn_lyric_timeline_error has a fixed text.
            timeline->error = *error.what() != '\0' ? error.what() : "Invalid lyric ABI range";
        } catch (...) {
        }
    } catch (...) {
        timeline->document = LyricDocument{};
    }
    timeline->failed = true;
    return timeline;
}

zarn_lyric_timeline* refused(zarn_lyric_timeline* timeline, const char* message) noexcept {
    // Set before the message is stored, so the failure stands even if the text is lost.
    timeline->failed = true;
    try {
        timeline->error = message;
    } catch (...) {
    }
    return timeline;
}

// Gives null for a null timeline or an index out of range. The sign is tested before the cast,
// which would turn -1 into a huge index.
const LyricLine* lineAt(const zarn_lyric_timeline* timeline, int32_t n) noexcept {
    if (timeline == nullptr || n < 0 || static_cast<size_t>(n) >= timeline->document.lines.size()) return nullptr;
    return &timeline->document.lines[static_cast<size_t>(n)];
}

}  // namespace

extern "C" {

// Returns null only when no timeline could be allocated. Bad input gives a failed timeline
// instead, so callers must ask zarn_lyric_timeline_ok and free the handle in both cases.
zarn_lyric_timeline* zarn_lyric_timeline_parse(int32_t profile, const char* data, size_t size) noexcept {
    zarn_lyric_timeline* timeline = newTimeline();
    if (timeline == nullptr) return nullptr;
    if (data == nullptr || size == 0 || size > kLyricInputLimit)
        return refused(timeline, "Invalid lyric input buffer/size");
    std::string_view text(data, size);
    // Texts are later handed out as C strings, which a NUL would cut short.
    if (std::memchr(data, 0, size) != nullptr || !isValidUtf8(text))
        return refused(timeline, "Lyrics require decoded UTF-8 without NUL");
    if (profile < 1 || profile > 6) return refused(timeline, "Unsupported lyric profile");
    return parsed(timeline, [&] {
        // Must come before the table lookup: profile 3 reads index 2, the SRT parser, but 6 would
        // read index 5 of a table with five entries.
        if (profile == ZARN_LYRIC_PROFILE_UNTIMED) return makeUntimedLyrics(text);
        LyricDocument document = runLyricParser(kParserKinds[profile - 1], text, {}, 0, 0);
        if (profile != ZARN_LYRIC_PROFILE_ULTRASTAR) {
            // Playback bounds belong to UltraStar songs alone.
            document.startMs = 0;
            // With no end set, zarn_lyric_timeline_end_ms returns 0 for these profiles.
            document.endMs.reset();
        }
        return document;
    });
}

// Works in two passes. The first checks the pointers, sizes and times without copying; the second
// copies the segments inside `parsed`, so running out of memory there gives a failed timeline and
// not an exception.
zarn_lyric_timeline* zarn_lyric_timeline_parse_sylt(const zarn_sylt_segment* segments, int32_t count,
                                                    int32_t timestampFormat, int32_t contentType) noexcept {
    zarn_lyric_timeline* timeline = newTimeline();
    if (timeline == nullptr) return nullptr;
    if (segments == nullptr || count < 1 || count > kSyltSegmentLimit)
        return refused(timeline, "Invalid SYLT segment count");
    size_t total = 0;
    for (int32_t i = 0; i < count; ++i) {
        const zarn_sylt_segment& segment = segments[i];
        // `total` never passes the limit, so the subtraction cannot wrap: with 60000 counted, a
        // segment of 5536 fits and one of 5537 is refused. A null text is accepted only with
        // length 0.
        if ((segment.text == nullptr && segment.length != 0) || segment.length > kSyltTextLimit - total)
            return refused(timeline, "Invalid SYLT text buffer/size");
        total += segment.length;
        // A time before the media's start cannot be placed on the timeline.
        if (segment.timeMs < 0) return refused(timeline, "Invalid SYLT segment time");
    }
    return parsed(timeline, [&] {
        std::vector<SyltTextSegment> copies;
        copies.reserve(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            const zarn_sylt_segment& segment = segments[i];
            // The cast would turn a negative time into a very large one, which is why the first
            // pass refuses those. An empty segment is built without touching its pointer, which
            // may be null.
            copies.emplace_back(static_cast<uint32_t>(segment.timeMs),
                                segment.length ? std::string(segment.text, segment.length) : std::string());
        }
        return runLyricParser(ZARN_LYRICS_SYLT, {}, copies, static_cast<uint32_t>(timestampFormat),
                              static_cast<uint32_t>(contentType));
    });
}

// Ends the life of the text pointers the other entries gave out from this timeline. Null is
// accepted and does nothing.
void zarn_lyric_timeline_free(zarn_lyric_timeline* timeline) noexcept { delete timeline; }

int zarn_lyric_timeline_ok(const zarn_lyric_timeline* timeline) noexcept {
    return timeline != nullptr && !timeline->failed ? 1 : 0;
}

// Never returns null; a timeline that succeeded gives an empty string. The caller must not free
// the result, which is a literal or belongs to the timeline.
const char* zarn_lyric_timeline_error(const zarn_lyric_timeline* timeline) noexcept {
    if (timeline == nullptr) return "Lyric handle unavailable";
    // A message that could not be stored for want of memory.
    if (timeline->failed && timeline->error.empty()) return "Invalid lyric ABI range";
    return timeline->error.c_str();
}

const char* zarn_lyric_timeline_profile(const zarn_lyric_timeline* timeline) noexcept {
    return timeline ? timeline->document.profile.c_str() : "";
}

int64_t zarn_lyric_timeline_line_count(const zarn_lyric_timeline* timeline) noexcept {
    return timeline ? static_cast<int64_t>(timeline->document.lines.size()) : 0;
}

// Returns 0 and leaves `out` untouched when the line does not exist. The text and voice pointers
// lead into the timeline, so they must not be used after it is freed.
int zarn_lyric_timeline_line(const zarn_lyric_timeline* timeline, int32_t n, zarn_lyric_line_view* out) noexcept {
    const LyricLine* line = lineAt(timeline, n);
    if (line == nullptr || out == nullptr) return 0;
    out->startMs = line->startMs;
    // A missing end is written as 0, so only `hasEnd` tells it from a real end at 0.
    out->endMs = line->endMs.value_or(0);
    out->hasEnd = line->endMs.has_value();
    out->text = line->text.c_str();
    out->voice = line->voice.c_str();
    out->wordCount = static_cast<uint32_t>(line->words.size());
    return 1;
}

int zarn_lyric_timeline_word(const zarn_lyric_timeline* timeline, int32_t n, int32_t w,
                             zarn_lyric_word_view* out) noexcept {
    const LyricLine* line = lineAt(timeline, n);
    // `lineAt` must have succeeded before the word index can be compared with that line's words.
    if (line == nullptr || out == nullptr || w < 0 || static_cast<size_t>(w) >= line->words.size()) return 0;
    const LyricWord& word = line->words[static_cast<size_t>(w)];
    out->startMs = word.startMs;
    out->endMs = word.endMs.value_or(0);
    out->hasEnd = word.endMs.has_value();
    out->text = word.text.c_str();
    // `hasPitch` tells a stored pitch of 0 from no pitch at all.
    out->pitch = word.pitch.value_or(0);
    out->hasPitch = word.pitch.has_value();
    out->kind = word.type;
    return 1;
}

int64_t zarn_lyric_timeline_start_ms(const zarn_lyric_timeline* timeline) noexcept {
    return timeline ? timeline->document.startMs : 0;
}

// `out` is written only when an end is present, so callers must look at the result before reading
// it.
int zarn_lyric_timeline_end_ms(const zarn_lyric_timeline* timeline, int64_t* out) noexcept {
    if (timeline == nullptr || out == nullptr || !timeline->document.endMs) return 0;
    *out = *timeline->document.endMs;
    return 1;
}

}  // extern "C"
