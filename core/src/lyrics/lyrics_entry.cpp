// The lyric parsing entry: checks the caller's views, runs one parser and
// hands out its result through flat views.
#include <exception>
#include <memory>
#include <new>

#include "boundary/view_check.h"
#include "lyrics/lyric_messages.h"
#include "lyrics/lyric_result.h"
#include "lyrics/lyric_scan.h"
#include "text/utf8.h"
#include "zarn/lyrics.h"

// The handle a caller holds. It owns the text pool, strings and view lists that a successful
// output points into, so those views last until zarn_lib_lyrics_free.
struct zarn_lyrics_result {
    zarn::core::lyrics::LyricResult result;
};

namespace zarn::core::lyrics {
namespace {

constexpr uint64_t kMaxSegments = 4096;

// Zero-length views and lists carry this pointer rather than null.
constexpr char kEmpty[1] = {0};

LyricView viewOf(const std::string& text) { return LyricView{text.empty() ? kEmpty : text.data(), text.size()}; }
LyricView viewOf(const char* text) { return LyricView{text, std::char_traits<char>::length(text)}; }

// The pointer given for an empty list must not be read through; its count of 0 tells the caller
// so.
template <typename T>
const T* listOf(const std::vector<T>& items) {
    return items.empty() ? reinterpret_cast<const T*>(kEmpty) : items.data();
}

int64_t orNoTime(const std::optional<int64_t>& time) { return time ? *time : ZARN_LYRICS_NO_TIME; }

// Turns the parse records into the views a caller reads. The text pool must be complete, because
// the views hold raw pointers into it and a later append could move the bytes.
void flatten(LyricResult& result) {
    const char* pool = result.texts.data();
    auto viewOfSpan = [pool](TextSpan span) {
        return LyricView{span.length == 0 ? kEmpty : pool + span.offset, span.length};
    };
    for (const auto& [key, value] : result.headers) result.headerViews.push_back({viewOf(key), viewOf(value)});
    size_t wordTotal = 0;
    // Summed over the lines instead of taken from the word list, because words are copied per line
    // and a shared range is copied for each line that names it.
    for (const ResultLine& line : result.lines) wordTotal += line.wordCount;
    result.lineViews.reserve(result.lines.size());
    result.wordViews.reserve(wordTotal);
    for (const ResultLine& line : result.lines) {
        // firstWord is the length of wordViews before this line's words are added, which renumbers
        // words after sorting. If the line at 20 has words 0 and 1 and the line at 10 has word 2,
        // the line at 10 comes first with firstWord 0, and the other gets 1. copyOutput depends on
        // this gapless order.
        result.lineViews.push_back({line.start, orNoTime(line.end), viewOfSpan(line.text), viewOfSpan(line.voice),
                                    result.wordViews.size(), line.wordCount});
        for (uint32_t i = line.firstWord; i < line.firstWord + line.wordCount; ++i) {
            // A range outside the word list makes at() throw, which the entry reports as an
            // internal fault.
            const ResultWord& word = result.words.at(i);
            result.wordViews.push_back({word.start, word.end, viewOfSpan(word.text), word.pitch, word.noteType});
        }
    }
    for (const std::string& notice : result.notices) result.noticeViews.push_back(viewOf(notice));
    // The views hold all a caller reads; the parse records go now, so a
    // caller copying the views out needs no room for them as well.
    std::vector<ResultLine>().swap(result.lines);
    // Swapping with a temporary gives the memory back, where clear() would keep the capacity.
    std::vector<ResultWord>().swap(result.words);
}

// Needs flatten to have run. `result` must already be at its final address, since a short string
// such as `audio` may hold its bytes inside the object.
void describe(const LyricResult& result, LyricOutput& output) {
    output = LyricOutput{};
    output.profile = viewOf(result.profile);
    output.audio = viewOf(result.audio);
    output.error = LyricView{kEmpty, 0};
    output.offset = result.offset;
    output.start = result.playbackStart;
    output.end = orNoTime(result.playbackEnd);
    output.headers = listOf(result.headerViews);
    output.headerCount = result.headerViews.size();
    output.lines = listOf(result.lineViews);
    output.lineCount = result.lineViews.size();
    output.words = listOf(result.wordViews);
    output.wordCount = result.wordViews.size();
    output.notices = listOf(result.noticeViews);
    output.noticeCount = result.noticeViews.size();
}

// No handle accompanies a failure, so `message` must be static text that outlives the call.
void fail(LyricOutput& output, const char* message) {
    output = LyricOutput{};
    output.error = viewOf(message);
    output.profile = output.audio = LyricView{kEmpty, 0};
    output.end = ZARN_LYRICS_NO_TIME;
}

// SYLT checks that decide whether anything may be read; a bad segment table
// is a broken call, answered without writing.
bool segmentsUsable(const SyltSegment* segments, uint64_t count, const LyricOutput* output) {
    if (!slotWellFormed(segments)) return false;
    uint64_t bytes = count * sizeof(SyltSegment);  // count is at most 4096 here
    // The table is checked before its entries are read. It may not overlap the output, as writing
    // that record would change the input.
    if (!viewWellFormed(segments, bytes) || viewsOverlap(segments, bytes, output, sizeof(*output)))
        return false;
    for (uint64_t i = 0; i < count; ++i) {
        const SyltSegment& segment = segments[i];
        if (!viewWellFormed(segment.text, segment.length)) return false;
        if (viewsOverlap(segment.text, segment.length, output, sizeof(*output))) return false;
    }
    return true;
}

}  // namespace
}  // namespace zarn::core::lyrics

using namespace zarn::core;
using namespace zarn::core::lyrics;

// Checks the arguments, parses, flattens and describes, in that order. Null is returned in two
// ways: with a message in the output when the lyric is refused, or with the output untouched when
// the pointers or ranges themselves are unusable.
extern "C" zarn_lyrics_result* zarn_lib_lyrics_parse(uint32_t kind, const char* text, uint64_t length,
                                                     const SyltSegment* segments, uint64_t segmentCount,
                                                     uint32_t timestampFormat, uint32_t contentType,
                                                     LyricOutput* output) noexcept {
    if (!slotWellFormed(output)) return nullptr;
    const char* message = nullptr;
    if (kind == ZARN_LYRICS_SYLT) {
        // Format, content type and count are settled before the table is looked at, so a null
        // table with 5000 segments gets the count message.
        if (timestampFormat != 2) message = "MPEG-frame SYLT timing requires explicit conversion";
        else if (contentType != 1) message = "Only SYLT lyric content is supported";
        else if (segmentCount < 1 || segmentCount > kMaxSegments) message = "Invalid SYLT segment count";
        else if (!segmentsUsable(segments, segmentCount, output)) return nullptr;
    } else {
        if (!viewWellFormed(text, length) || viewsOverlap(text, length, output, sizeof(*output))) return nullptr;
        // The size test comes first and so bounds the work of the UTF-8 scan.
        if (length > kLyricTextLimit) message = kInputTooLarge;
        else if (!isValidUtf8(text, length)) message = kNotUtf8;
        else if (kind > ZARN_LYRICS_ULTRASTAR) message = kInvalidKind;
    }
    if (message != nullptr) {
        fail(*output, message);
        return nullptr;
    }
    try {
        auto handle = std::make_unique<zarn_lyrics_result>();
        LyricResult& result = handle->result;
        std::string_view view(length == 0 ? "" : text, length);
        const bool wordTimed =
            kind == ZARN_LYRICS_LRC_WORDS || kind == ZARN_LYRICS_WEBVTT || kind == ZARN_LYRICS_ULTRASTAR;
        // SYLT brings segments instead of one text, so `length` says nothing about its needs. For
        // 600 bytes of a word-timed kind this reserves 101 words.
        if (kind != ZARN_LYRICS_SYLT) result.reserveFor(length, wordTimed);
        switch (kind) {
            case ZARN_LYRICS_LRC: message = parse_lrc(view, false, result); break;
            case ZARN_LYRICS_LRC_WORDS: message = parse_lrc(view, true, result); break;
            case ZARN_LYRICS_SRT: message = parse_subtitles(view, false, result); break;
            case ZARN_LYRICS_WEBVTT: message = parse_subtitles(view, true, result); break;
            case ZARN_LYRICS_ULTRASTAR: message = parse_ultrastar(view, result); break;
            default: message = parse_sylt(segments, segmentCount, result); break;
        }
        // The partly filled result is freed with `handle`; the message, being static, remains
        // valid.
        if (message != nullptr) {
            fail(*output, message);
            return nullptr;
        }
        flatten(result);
        describe(result, *output);
        // Ownership passes to the caller here, after the last step that can throw. The object
        // stays where it is on the heap, so the views remain valid.
        return handle.release();
    } catch (const std::bad_alloc&) {
        // Without this handler, running out of memory would reach the next one and be reported as
        // an internal fault.
        std::terminate();
    } catch (...) {
        fail(*output, kInternalFault);
        return nullptr;
    }
}

// Call it once for each non-null result, after the views have been copied out; null does nothing.
extern "C" void zarn_lib_lyrics_free(zarn_lyrics_result* result) noexcept {
    // A fault while releasing ends the process: noexcept sees to that.
    delete result;
}
