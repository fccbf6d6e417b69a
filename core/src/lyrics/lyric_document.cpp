// Copies a library lyric result into a LyricDocument, trusting none of its
// counts, ranges or codes.
#include "lyrics/lyric_document.h"

#include <limits>
#include <memory>
#include <stdexcept>

#include "zarn/lyrics.h"
#include "zarn/parameters.h"

namespace zarn::core {
namespace {

constexpr uint64_t kMaxLines = 4096;
constexpr uint64_t kMaxWords = 16384;
constexpr uint64_t kMaxHeaderPairs = 262144;
constexpr uint64_t kMaxNotices = 1;
constexpr uint64_t kMaxViewLength = 262144;
constexpr uint64_t kMaxSegments = 4096;

[[noreturn]] void outOfBounds() { throw std::invalid_argument("Lyric output exceeds bounds"); }

// A null pointer passes with length 0 alone; both checks come before the bytes are read.
std::string copyView(const LyricView& view) {
    if (view.length > kMaxViewLength || (view.length != 0 && view.data == nullptr)) outOfBounds();
    return view.length == 0 ? std::string() : std::string(view.data, view.length);
}

std::optional<int64_t> timeOf(int64_t value) {
    if (value == ZARN_LYRICS_NO_TIME) return std::nullopt;
    return value;
}

// Has to run before the list's items are touched, since the loops of copyOutput rely on the count
// and pointer it has checked.
void checkList(const void* items, uint64_t count, uint64_t limit) {
    if (count > limit || (count != 0 && items == nullptr)) outOfBounds();
}

struct ResultRelease {
    void operator()(zarn_lyrics_result* result) const noexcept { zarn_lib_lyrics_free(result); }
};

// Checks the four lists first, then copies everything into owned strings and vectors, so the
// document outlives the memory behind `output`. A throw midway discards the partial document.
LyricDocument copyOutput(const LyricOutput& output) {
    if (output.lineCount < 1) outOfBounds();
    checkList(output.lines, output.lineCount, kMaxLines);
    checkList(output.words, output.wordCount, kMaxWords);
    checkList(output.headers, output.headerCount, kMaxHeaderPairs);
    checkList(output.notices, output.noticeCount, kMaxNotices);

    LyricDocument document;
    document.audio = copyView(output.audio);
    document.startMs = output.start;
    document.endMs = timeOf(output.end);
    document.profile = copyView(output.profile);
    document.offsetMs = output.offset;
    // emplace keeps the first of two equal keys and ignores the later one.
    for (uint64_t i = 0; i < output.headerCount; ++i)
        document.headers.emplace(copyView(output.headers[i].key), copyView(output.headers[i].value));
    for (uint64_t i = 0; i < output.noticeCount; ++i) document.notices.push_back(copyView(output.notices[i]));

    // Words taken by the lines so far. Each line must begin where the one before it stopped, so
    // ranges can neither overlap nor leave gaps: word counts 2, 0, 3 need firstWord values 0, 2, 2
    // and a total of 5.
    uint64_t claimed = 0;
    document.lines.reserve(output.lineCount);
    for (uint64_t i = 0; i < output.lineCount; ++i) {
        const LyricLineView& view = output.lines[i];
        // `claimed` stays at or below the total, so this subtraction cannot wrap, whereas adding a
        // huge wordCount to it could.
        if (view.firstWord != claimed || view.wordCount > output.wordCount - claimed)
            throw std::invalid_argument("Lyric word range exceeds bounds");
        LyricLine& line = document.lines.emplace_back();
        line.startMs = view.start;
        line.endMs = timeOf(view.end);
        line.text = copyView(view.text);
        line.voice = copyView(view.voice);
        line.words.reserve(view.wordCount);
        for (uint64_t w = 0; w < view.wordCount; ++w) {
            const LyricWordView& wordView = output.words[claimed + w];
            // Checked before the narrowing below, which would turn 256 into 0.
            if (wordView.noteType > 255) throw std::invalid_argument("Lyric note type exceeds bounds");
            // Filled in place: a word built aside and moved in costs a stalled
            // read of its freshly written pitch.
            LyricWord& word = line.words.emplace_back();
            word.startMs = wordView.start;
            word.endMs = timeOf(wordView.end);
            word.text = copyView(wordView.text);
            if (wordView.pitch != ZARN_LYRICS_NO_PITCH) word.pitch = wordView.pitch;
            word.type = static_cast<uint8_t>(wordView.noteType & 0xFF);
        }
        claimed += view.wordCount;
    }
    if (claimed != output.wordCount) throw std::invalid_argument("Lyric output has unclaimed words");
    return document;
}

}  // namespace

// The copy is separate from the call so that tests can hand it forged output.
LyricDocument copyLyricOutput(const LyricOutput& output) { return copyOutput(output); }

// The shared path of the timed parsers: lends the input to the library, then copies the answer out
// or throws its message. The output's views may point into the library's result, so the copy is
// made while `result` still owns it; the owner frees it on return and on a throw alike.
LyricDocument runLyricParser(uint32_t kind, std::string_view text, const std::vector<SyltTextSegment>& segments,
                             uint32_t timestampFormat, uint32_t contentType) {
    std::vector<SyltSegment> records;
    // A longer list is not converted. Its true size still goes to the library with a null table,
    // and the library refuses that count before it looks at the table.
    if (segments.size() <= kMaxSegments) {
        records.reserve(segments.size());
        // These records borrow the text of `segments`, which outlives the call.
        for (const auto& [time, segmentText] : segments)
            records.push_back(SyltSegment{time, segmentText.data(), segmentText.size()});
    }
    // The library can return null without writing here, so the record must start out initialised
    // for the error to be read below.
    LyricOutput output{};
    std::unique_ptr<zarn_lyrics_result, ResultRelease> result(
        zarn_lib_lyrics_parse(kind, text.data(), text.size(), records.empty() ? nullptr : records.data(),
                              segments.size(), timestampFormat, contentType, &output));
    if (!result) {
        std::string message = copyView(output.error);
        // An empty message means that the library refused the call itself and wrote nothing.
        throw std::invalid_argument(message.empty() ? "Invalid lyric ABI range" : message);
    }
    return copyOutput(output);
}

LyricDocument parseLrcLyrics(std::string_view text, bool wordProfile) {
    return runLyricParser(wordProfile ? ZARN_LYRICS_LRC_WORDS : ZARN_LYRICS_LRC, text, {}, 0, 0);
}

LyricDocument parseSubtitleLyrics(std::string_view text, bool webVtt) {
    return runLyricParser(webVtt ? ZARN_LYRICS_WEBVTT : ZARN_LYRICS_SRT, text, {}, 0, 0);
}

LyricDocument parseUltraStarLyrics(std::string_view text) {
    return runLyricParser(ZARN_LYRICS_ULTRASTAR, text, {}, 0, 0);
}

// The library ignores the text for this kind, so an empty one is passed. A timestamp format other
// than 2 or a content type other than 1 comes back as an exception.
LyricDocument parseSyltLyrics(const std::vector<SyltTextSegment>& segments, uint32_t timestampFormat,
                              uint32_t contentType) {
    return runLyricParser(ZARN_LYRICS_SYLT, {}, segments, timestampFormat, contentType);
}

LyricDocument makeUntimedLyrics(std::string_view text) {
    if (zarn_lib_untimed_lyrics_check(text.data(), text.size()) != 0)
        throw std::invalid_argument("Invalid untimed lyric text");
    LyricDocument document;
    document.profile = "id3-uslt-untimed";
    document.timed = false;
    // The start of 0 is no real time, as `timed` is false. The text stays whole in this one line
    // and is not cut at its line breaks.
    document.lines.push_back(LyricLine{0, std::nullopt, std::string(text), {}, {}});
    return document;
}

}  // namespace zarn::core
