// SRT and WebVTT cues as lyric lines; WebVTT inline timestamps become words.
// Styling is not rendered: tags are dropped and a notice says so.
#include "lyrics/lyric_messages.h"
#include "lyrics/lyric_result.h"
#include "lyrics/lyric_scan.h"
#include "lyrics/subtitle_entities.h"
#include "media_batch/time_value.h"

namespace zarn::core::lyrics {

// Turns subtitle text into result lines in one forward pass over blocks that empty lines separate.
// parse_subtitles checks a block's identifier and timing, joins its payload lines and hands them
// to readCueText, which leaves out tags and gathers the remaining text in a pending buffer. Each
// flush decodes that buffer straight into the result's text pool, so a cue's text and its words
// are spans over the same bytes. A CueWalk carries what one cue needs between these steps. The
// first failure ends the parse with its message and may leave the result partly filled.
void decode_entities(std::string_view text, std::string& decoded) {
    struct Entity {
        std::string_view written;
        std::string_view becomes;
    };
    static constexpr Entity kEntities[] = {
        {"&amp;", "&"},  {"&lt;", "<"},  {"&gt;", ">"},
        {"&nbsp;", " "}, {"&lrm;", "\xE2\x80\x8E"}, {"&rlm;", "\xE2\x80\x8F"},
    };
    size_t position = 0;
    while (position < text.size()) {
        size_t amp = text.find('&', position);
        if (amp == std::string_view::npos) break;
        decoded.append(text.substr(position, amp - position));
        std::string_view rest = text.substr(amp);
        const Entity* match = nullptr;
        for (const Entity& entity : kEntities)
            if (rest.starts_with(entity.written)) match = &entity;
        // Reading resumes behind the reference and not in its replacement: "&amp;lt;" gives
        // "&lt;", not "<".
        if (match != nullptr) {
            decoded.append(match->becomes);
            position = amp + match->written.size();
        } else {
            // Only the "&" itself is consumed, so a reference right behind it still matches:
            // "&&lt;" gives "&<".
            decoded.push_back('&');
            position = amp + 1;
        }
    }
    decoded.append(text.substr(position));
}

std::string decode_entities(std::string_view text) {
    std::string decoded;
    // Enough for any input, since each replacement is shorter than its reference.
    decoded.reserve(text.size());
    decode_entities(text, decoded);
    return decoded;
}

namespace {

constexpr const char* kStylingNotice = "Subtitle styling/layout is presented as plain text";

struct CueWalk {
    bool webVtt = false;
    // Belongs to the whole file, unlike the walk: once a cue sets it, it stays set.
    bool& notice;
    LyricResult& result;
    ResultLine& cue;
    // Start time of the run being gathered: the cue's start, then the latest inline timestamp.
    int64_t current = 0;
    std::string& pending;  // text since the last flush, tags left out
    std::string voice;
};

// Appends the pending run to the cue as one word.
const char* flush_subtitle_word(CueWalk& walk) {
    // Runs land one after the other in the pool. Nothing else may be appended while a cue is being
    // read, or the cue's text span would take it in.
    const uint32_t start = walk.result.poolEnd();
    decode_entities(walk.pending, walk.result.texts);
    walk.pending.clear();
    TextSpan text = walk.result.since(start);
    // No word for an empty run, such as the one before a timestamp that opens the cue.
    if (text.length == 0) return nullptr;
    walk.result.words.push_back(ResultWord{walk.current, ZARN_LYRICS_NO_TIME, text, ZARN_LYRICS_NO_PITCH, 0});
    return nullptr;
}

// For a cue from 1000 to 3000 ms that reads "Hel", a timestamp of 2000 ms and "lo", the words are
// "Hel" from 1000 to 2000 and "lo" from 2000 without an end; the cue's text is "Hello".
const char* readCueText(std::string_view payload, CueWalk& walk, int64_t cueEnd) {
    LyricResult& result = walk.result;
    const uint32_t textStart = result.poolEnd();
    walk.cue.firstWord = static_cast<uint32_t>(result.words.size());
    bool inlineTimes = false;
    size_t position = 0;
    while (position < payload.size()) {
        size_t open = payload.find('<', position);
        if (open != position) {
            size_t stop = open == std::string_view::npos ? payload.size() : open;
            walk.pending.append(payload.substr(position, stop - position));
            position = stop;
            continue;
        }
        size_t close = payload.find('>', open);
        // A "<" that is not closed counts as text, together with all that follows it.
        if (close == std::string_view::npos) {
            walk.pending.append(payload.substr(open));
            break;
        }
        std::string_view tag = payload.substr(open + 1, close - open - 1);
        position = close + 1;
        if (!walk.webVtt) {
            walk.notice = true;
        } else if (!tag.empty() && tag.front() >= '0' && tag.front() <= '9') {
            int64_t time = 0;
            if (uint32_t code = media_batch::read_time_value(tag, media_batch::TimeMode::WebVtt, time))
                return timeErrorMessage(code);
            // Both bounds are strict, so a timestamp equal to the cue's start or end is refused
            // and no word gets a length of zero.
            if (time <= walk.current || time >= cueEnd) return "VTT inline timestamp outside cue/order";
            // The run before the timestamp still belongs to the old start, so it must be flushed
            // before `current` moves.
            if (const char* message = flush_subtitle_word(walk)) return message;
            // Without the check, a timestamp ahead of the cue's first text would change the end of
            // the previous cue's last word.
            if (result.words.size() > walk.cue.firstWord) result.words.back().end = time;
            walk.current = time;
            inlineTimes = true;
        } else if (tag.starts_with("v ")) {
            // A later voice tag replaces an earlier one, and the last one names the whole cue.
            walk.voice = decode_entities(trimBlanks(tag.substr(2)));
            walk.notice = true;
        } else {
            walk.notice = true;
        }
    }
    if (const char* message = flush_subtitle_word(walk)) return message;
    walk.cue.text = result.since(textStart);
    if (inlineTimes) {
        // Counted once the cue is read: words of a cue without inline
        // timestamps are dropped and must not push a full file over.
        if (result.words.size() > kMaxWords) return "Too many subtitle words";
        walk.cue.wordCount = static_cast<uint32_t>(result.words.size() - walk.cue.firstWord);
    } else {
        result.words.resize(walk.cue.firstWord);  // untimed words neither stay nor count
    }
    // Appended only after the cue's text span is taken, so that the voice name does not become
    // part of the text.
    walk.cue.voice = result.keep(walk.voice);
    return nullptr;
}

bool isTimingLine(std::string_view line) { return line.find("-->") != std::string_view::npos; }

// The word must end the line or be followed by a blank: "WEBVTT x" passes, "WEBVTTX" does not.
bool opensWithWord(std::string_view line, std::string_view word) {
    if (!line.starts_with(word)) return false;
    return line.size() == word.size() || isBlank(line[word.size()]);
}

}  // namespace

const char* parse_subtitles(std::string_view text, bool webVtt, LyricResult& result) {
    std::vector<std::string_view> lines;
    if (const char* message = split_lines(text, lines)) return message;
    const media_batch::TimeMode mode = webVtt ? media_batch::TimeMode::WebVtt : media_batch::TimeMode::Srt;
    size_t index = 0;
    const size_t count = lines.size();
    if (webVtt) {
        if (count == 0 || !opensWithWord(lines[0], "WEBVTT")) return "Missing WEBVTT header";
        index = 1;
        while (index < count && !lines[index].empty()) ++index;
    }
    bool notice = false;
    std::string pending;  // shared by the cues so that it is allocated once
    std::string payload;
    int64_t previousStart = 0;
    bool anyCue = false;
    auto skipBlock = [&] {
        while (index < count && !lines[index].empty()) ++index;
    };
    while (true) {
        while (index < count && lines[index].empty()) ++index;
        if (index >= count) break;
        std::string_view first = lines[index];
        if (webVtt && opensWithWord(first, "NOTE")) {
            skipBlock();
            continue;
        }
        if (webVtt && (first == "STYLE" || first == "REGION")) {
            notice = true;
            skipBlock();
            continue;
        }
        // An identifier may precede the timing line. SRT needs an integer there, WebVTT takes any
        // text.
        if (!isTimingLine(first)) {
            if (!webVtt && !parse_integer(trimBlanks(first))) return kInvalidNumber;
            ++index;
            if (index >= count) return "Subtitle identifier without timing";
            if (!isTimingLine(lines[index])) return "Missing subtitle interval";
        }
        std::string_view timing = lines[index++];
        size_t arrow = timing.find("-->");
        std::string_view startText = trimBlanks(timing.substr(0, arrow));
        std::string_view endText = trimBlanks(timing.substr(arrow + 3));
        size_t blank = endText.find_first_of(" \t");
        if (blank != std::string_view::npos) {
            if (!webVtt) return "Unsupported SRT timing settings";
            // WebVTT cue settings behind the end time are cut off and only reported through the
            // notice.
            notice = true;
            endText = endText.substr(0, blank);
        }
        int64_t start = 0, end = 0;
        if (uint32_t code = media_batch::read_time_value(startText, mode, start)) return timeErrorMessage(code);
        if (uint32_t code = media_batch::read_time_value(endText, mode, end)) return timeErrorMessage(code);
        if (start >= end) return "Subtitle end precedes start";
        // Equal starts pass. SRT cues may come in any order, as they are sorted at the end.
        if (webVtt && anyCue && start < previousStart) return "Unordered VTT cue starts";

        size_t payloadEnd = index;
        while (payloadEnd < count && !lines[payloadEnd].empty()) ++payloadEnd;
        if (payloadEnd == index) return "Empty subtitle cue";
        payload.clear();
        for (size_t i = index; i < payloadEnd; ++i) {
            // Joining before tags are read lets a tag run across a line break, and leaves one LF
            // between lines whichever break the file used.
            if (i != index) payload.push_back('\n');
            payload.append(lines[i]);
        }
        index = payloadEnd;

        ResultLine cue;
        cue.start = start;
        cue.end = end;
        pending.clear();
        CueWalk walk{webVtt, notice, result, cue, start, pending, {}};
        if (const char* message = readCueText(payload, walk, end)) return message;
        if (result.lines.size() >= kMaxLines) return "Too many subtitle cues";
        result.lines.push_back(std::move(cue));
        previousStart = start;
        anyCue = true;
    }
    if (result.lines.empty()) return "Subtitle contains no cues";
    sortLinesByStart(result.lines);
    if (notice) result.notices.emplace_back(kStylingNotice);
    result.profile = webVtt ? "webvtt-cue-inline" : "srt-plain";
    return nullptr;
}

}  // namespace zarn::core::lyrics
