// ID3 synchronised lyrics: timed text segments joined into lines at their
// line breaks; every non-empty piece is one word.
#include <cstring>

#include "lyrics/lyric_result.h"
#include "text/utf8.h"

namespace zarn::core::lyrics {

namespace {
// Walks the segments once, checking each before its text is used, and cuts the text at line
// breaks. A flag carried from segment to segment says whether the next non-empty piece opens a
// line or extends the newest one. So "Hel" at 100 ms and "lo\nyou" at 200 ms give the line "Hello"
// from 100 with two words, and the line "you" from 200.
constexpr uint64_t kSyltTextLimit = 65536;
}

const char* parse_sylt(const SyltSegment* segments, uint64_t count, LyricResult& result) {
    bool newLinePending = true;
    uint64_t textBytes = 0;
    for (uint64_t i = 0; i < count; ++i) {
        const SyltSegment& segment = segments[i];
        if (i > 0 && segment.time < segments[i - 1].time) return "Unsorted SYLT timing";
        // The text pointer is not used when the length is zero.
        std::string_view text(segment.length == 0 ? "" : segment.text, segment.length);
        // `textBytes` never exceeds the limit, so the subtraction cannot wrap. The size is tested
        // first, which keeps the scans off oversized text.
        if (segment.length > kSyltTextLimit - textBytes || !isValidUtf8(text) ||
            (!text.empty() && std::memchr(text.data(), 0, text.size()) != nullptr))
            return "Invalid SYLT lyric text";
        textBytes += segment.length;
        size_t position = 0;
        while (position <= text.size()) {
            size_t stop = text.find_first_of("\r\n", position);
            if (stop == std::string_view::npos) stop = text.size();
            std::string_view piece = text.substr(position, stop - position);
            if (!piece.empty()) {
                // Lines open only when text arrives, so repeated breaks make no empty lines, and a
                // CR LF split between two segments acts as one break.
                if (newLinePending) {
                    if (result.lines.size() >= kMaxLines) return "Too many SYLT phrases";
                    ResultLine line;
                    line.start = segment.time;
                    line.text = TextSpan{result.poolEnd(), 0};
                    line.firstWord = static_cast<uint32_t>(result.words.size());
                    result.lines.push_back(line);
                }
                if (result.words.size() >= kMaxWords) return "Too many SYLT words";
                // Only the newest line grows, so its pieces lie one after the other.
                ResultLine& line = result.lines.back();
                result.words.push_back(
                    ResultWord{segment.time, ZARN_LYRICS_NO_TIME, result.keep(piece), ZARN_LYRICS_NO_PITCH, 0});
                line.text = result.since(line.text.offset);
                ++line.wordCount;
                newLinePending = false;
            }
            // Must come before the lines below, which read the character at `stop`.
            if (stop == text.size()) break;
            newLinePending = true;
            position = stop + ((text[stop] == '\r' && stop + 1 < text.size() && text[stop + 1] == '\n') ? 2 : 1);
        }
    }
    if (result.lines.empty()) return "SYLT contains no lyric text";
    result.profile = "id3-sylt-milliseconds";
    return nullptr;
}

}  // namespace zarn::core::lyrics
