// Any bytes as lyrics of every kind: the parse either fails with a message
// or describes a timeline whose lines come in start order, whose words lie
// inside the word list, and whose texts are well-formed UTF-8 held by the
// result; the result is released every time.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "text/utf8.h"
#include "zarn/lyrics.h"

namespace {

void checkText(LyricView view) {
    if (view.length > 0 && view.data == nullptr) std::abort();
    if (view.length > 0 && !zarn::core::isValidUtf8(view.data, view.length)) std::abort();
}

void checkOutput(const zarn_lyrics_result* result, const LyricOutput& out) {
    if (result == nullptr) {
        if (out.error.length == 0 || out.lineCount != 0 || out.wordCount != 0) std::abort();
        checkText(out.error);
        return;
    }
    if (out.error.length != 0 || out.profile.length == 0) std::abort();
    checkText(out.profile);
    checkText(out.audio);
    if (out.lineCount > 4096 || out.wordCount > 16384 * 4096) std::abort();
    for (uint64_t i = 0; i < out.headerCount; ++i) {
        checkText(out.headers[i].key);
        checkText(out.headers[i].value);
        if (i > 0) {
            const std::string_view before(out.headers[i - 1].key.data, out.headers[i - 1].key.length);
            const std::string_view key(out.headers[i].key.data, out.headers[i].key.length);
            if (!(before < key)) std::abort();
        }
    }
    uint64_t nextWord = 0;
    for (uint64_t i = 0; i < out.lineCount; ++i) {
        const LyricLineView& line = out.lines[i];
        if (i > 0 && line.start < out.lines[i - 1].start) std::abort();
        checkText(line.text);
        checkText(line.voice);
        if (line.firstWord != nextWord || line.wordCount > out.wordCount - line.firstWord) std::abort();
        nextWord += line.wordCount;
    }
    if (nextWord != out.wordCount) std::abort();
    for (uint64_t i = 0; i < out.wordCount; ++i) checkText(out.words[i].text);
    for (uint64_t i = 0; i < out.noticeCount; ++i) checkText(out.notices[i]);
}

// SYLT segments from the bytes: a time step, a length, then the text.
std::vector<SyltSegment> segmentsFrom(const char* bytes, size_t size) {
    std::vector<SyltSegment> segments;
    uint32_t time = 0;
    size_t at = 0;
    while (at + 2 <= size && segments.size() < 5000) {
        const auto step = static_cast<uint8_t>(bytes[at]);
        time = step == 255 ? time - 1 : time + step * 10u;
        size_t length = static_cast<uint8_t>(bytes[at + 1]);
        at += 2;
        if (length > size - at) length = size - at;
        segments.push_back({time, bytes + at, length});
        at += length;
    }
    return segments;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint32_t kind = data[0] % 6;
    // A copy of exactly the text, so reading past it is caught.
    const std::vector<char> text(data + 1, data + size);
    const char* bytes = text.empty() ? nullptr : text.data();
    LyricOutput out{};
    zarn_lyrics_result* result;
    if (kind == ZARN_LYRICS_SYLT) {
        const std::vector<SyltSegment> segments = segmentsFrom(text.data(), text.size());
        const uint32_t format = data[0] & 0x80 ? 1 : 2, content = data[0] & 0x40 ? 2 : 1;
        result = zarn_lib_lyrics_parse(kind, nullptr, 0, segments.empty() ? nullptr : segments.data(),
                                       segments.size(), format, content, &out);
        if (segments.empty() && result != nullptr) std::abort();
    } else {
        result = zarn_lib_lyrics_parse(kind, bytes, text.size(), nullptr, 0, 0, 0, &out);
    }
    checkOutput(result, out);
    zarn_lib_lyrics_free(result);
    return 0;
}
