// UltraStar song texts: headers, then note lines grouped into phrases by
// line breaks, for up to nine voices. Phrases become lines, notes words.
#include <array>
#include <charconv>
#include <cmath>
#include <optional>

#include "lyrics/lyric_messages.h"
#include "lyrics/lyric_result.h"
#include "lyrics/lyric_scan.h"
#include "lyrics/ultrastar_fields.h"

namespace zarn::core::lyrics {

namespace {

// Reads a song in two stages: parse_ultrastar collects the headers into the result's map, then
// readBody goes through the note lines. The version header picks the profile, which must be known
// before checkHeaders, because it decides how numbers are written and how long a beat lasts. Notes
// gather in the open phrase of the current voice; a phrase break or the end of the song moves that
// phrase into the result as one line with its words. UltraStarState links the steps and points
// into the result, so the result must outlive it. Lines are sorted last, since voices close their
// phrases independently.
constexpr int64_t kBeatLimit = 10000000;
constexpr double kDayMs = 86400000.0;
constexpr size_t kMaxNotes = 16384;
constexpr const char* kInvalidDecimal = "Invalid UltraStar decimal";
constexpr const char* kOutsideDay = "UltraStar time outside 24-hour limit";

enum class Profile { Legacy, V1, V2 };

// A beat lasts 60000 / (BPM * beatDivisor) ms, and START times startMultiplier gives milliseconds.
// At BPM 300 a beat takes 50 ms with divisor 4 and 200 ms with divisor 1; a START of 12.5 means
// 12500 ms with multiplier 1000.
struct ProfileFactors {
    const char* name;
    double beatDivisor;
    double startMultiplier;
};

constexpr ProfileFactors factorsOf(Profile profile) {
    switch (profile) {
        case Profile::Legacy: return {"ultrastar-legacy", 4, 1000};
        case Profile::V1: return {"ultrastar-v1", 4, 1000};
        default: return {"ultrastar-v2", 1, 1};
    }
}

// Changes a to z only and leaves other bytes alone, so UTF-8 text stays intact and no locale plays
// a part.
std::string upperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Rounds to the nearest millisecond, halves away from zero.
int64_t roundMs(double value) { return static_cast<int64_t>(std::round(value)); }

// A voice's open phrase; its word list is kept between phrases so that it
// is allocated once per voice.
struct Voice {
    bool open = false;
    ResultLine line;
    std::vector<ResultWord> words;
    // In milliseconds; compared only while the phrase is open.
    int64_t lastNoteStart = 0;
    // Sum of the shifts from this voice's phrase breaks; stays 0 unless the song is relative.
    int64_t beatBase = 0;
};

struct UltraStarState {
    Profile profile = Profile::Legacy;
    const std::map<std::string, std::string>* headers = nullptr;
    // Milliseconds per beat.
    double beatLength = 0;
    double gap = 0;
    bool relative = false;
    // Set for the whole body before the first note is read, since voiceName depends on it.
    bool voiceMarkers = false;
    // Counts the notes of all voices together.
    size_t notes = 0;
    int current = 1;
    std::array<Voice, 10> voices{};  // indexed 1 to 9
    std::array<std::optional<TextSpan>, 10> voiceNames{};  // kept once, shared by the voice's phrases
    LyricResult* result = nullptr;

    const std::string* header(const std::string& key) const {
        auto found = headers->find(key);
        return found == headers->end() ? nullptr : &found->second;
    }
};

}  // namespace

// Both `rest` and `value` change only on success. From " -12 5" it reads -12 and leaves " 5"; the
// blank stays because readNote needs it to find where the note text begins.
const char* next_beat_field(std::string_view& rest, int64_t& value) {
    const size_t size = rest.size();
    size_t begin = 0;
    while (begin < size && isBlank(rest[begin])) ++begin;
    if (begin == size) return kInvalidNumber;
    // The usual field, a few digits, is read in the same pass that finds its
    // end; anything longer goes to the integer reader.
    const bool negative = rest[begin] == '-';
    size_t stop = begin + (negative ? 1 : 0);
    // The fast pass takes at most ten characters, sign included, so `number` cannot overflow
    // before the limit check.
    int64_t number = 0;
    while (stop < size && stop - begin < 10 && isDigit(rest[stop])) number = number * 10 + (rest[stop++] - '0');
    // The field goes on past the fast pass, so it is read again as a whole: "12a" is refused here,
    // while a long run of leading zeros still reads.
    if (stop < size && !isBlank(rest[stop])) {
        while (stop < size && !isBlank(rest[stop])) ++stop;
        auto parsed = parse_integer(std::string_view(rest.data() + begin, stop - begin));
        if (!parsed) return kInvalidNumber;
        number = *parsed;
    } else {
        // No digit was read: the field is a lone minus sign.
        if (stop == begin + (negative ? 1 : 0)) return kInvalidNumber;
        if (negative) number = -number;
    }
    if (number < -kBeatLimit || number > kBeatLimit) return "UltraStar beat outside limit";
    value = number;
    rest = std::string_view(rest.data() + stop, size - stop);
    return nullptr;
}

// With commas allowed "1,5" reads as 1.5, but "1,200.5" becomes "1.200.5" and is refused, because
// the number must use up the whole text.
std::optional<double> parse_ultrastar_decimal(std::string_view text, bool commaAllowed, bool minusAllowed) {
    std::string written(text);
    if (commaAllowed)
        for (char& c : written)
            if (c == ',') c = '.';
    if (written.empty()) return std::nullopt;
    if (!minusAllowed && !isDigit(written.front()) && written.front() != '.') return std::nullopt;
    bool nonZeroDigit = false;
    for (char c : written) {
        if (!isDigit(c) && c != '.' && !(minusAllowed && c == '-')) return std::nullopt;
        if (c >= '1' && c <= '9') nonZeroDigit = true;
    }
    double value = 0;
    const char* end = written.data() + written.size();
    auto [stop, error] = std::from_chars(written.data(), end, value, std::chars_format::fixed);
    if (error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
    // A number too small for a double must not pass as a written zero.
    if (nonZeroDigit && value == 0) return std::nullopt;
    return value;
}

namespace {

const char* readProfile(const std::string* version, Profile& profile) {
    if (version == nullptr) {
        profile = Profile::Legacy;
        return nullptr;
    }
    size_t first = version->find('.');
    size_t last = version->rfind('.');
    if (first == std::string::npos || first == last) return "Invalid UltraStar version";
    std::string_view text(*version);
    auto major = parse_integer(text.substr(0, first));
    if (!major) return kInvalidNumber;
    auto minor = parse_integer(text.substr(first + 1, last - first - 1));
    if (!minor) return kInvalidNumber;
    auto patch = parse_integer(text.substr(last + 1));
    if (!patch) return kInvalidNumber;
    if (*major != 1 && *major != 2) return "Unsupported UltraStar major version";
    // parse_integer accepts a minus sign, so negative parts have to be refused here.
    if (*minor < 0 || *patch < 0) return "Invalid UltraStar version";
    profile = *major == 1 ? Profile::V1 : Profile::V2;
    return nullptr;
}

// Judges the text alone and touches no file. A colon is refused anywhere, which covers drive
// letters and URL schemes. Both slashes separate parts, and only a part that is exactly ".." is
// refused, so "a..b" passes.
const char* checkAudio(std::string_view audio) {
    if (audio.starts_with('/') || audio.starts_with('\\') || audio.find(':') != std::string_view::npos)
        return "UltraStar audio must be relative";
    size_t begin = 0;
    while (begin <= audio.size()) {
        size_t stop = audio.find_first_of("/\\", begin);
        if (stop == std::string_view::npos) stop = audio.size();
        if (audio.substr(begin, stop - begin) == "..") return "UltraStar audio escapes asset root";
        begin = stop + 1;
    }
    return nullptr;
}

// Reads START or END in milliseconds, rounded.
const char* readPlaybackTime(const std::string* text, bool comma, double multiplier,
                             std::optional<int64_t>& time) {
    // An absent header is no error and leaves `time` empty.
    if (text == nullptr) return nullptr;
    auto value = parse_ultrastar_decimal(*text, comma, false);
    if (!value) return kInvalidDecimal;
    double ms = *value * multiplier;
    if (!std::isfinite(ms) || std::fabs(ms) > kDayMs) return kOutsideDay;
    time = roundMs(ms);
    return nullptr;
}

const char* checkHeaders(UltraStarState& state, LyricResult& result) {
    const bool v2 = state.profile == Profile::V2;
    const bool legacy = state.profile == Profile::Legacy;
    const bool comma = !v2;
    // Headers with an empty value were not stored, so a blank title counts as missing.
    if (state.header("TITLE") == nullptr || state.header("ARTIST") == nullptr)
        return "UltraStar requires title/artist";
    const std::string* audio = state.header("AUDIO");
    // Only the legacy and v1 profiles fall back to the MP3 header.
    if (audio == nullptr && !v2) audio = state.header("MP3");
    if (audio == nullptr) return "UltraStar audio must be relative";
    if (const char* message = checkAudio(*audio)) return message;
    result.audio = *audio;

    const std::string* bpmText = state.header("BPM");
    if (bpmText == nullptr) return kInvalidDecimal;
    auto bpm = parse_ultrastar_decimal(*bpmText, comma, false);
    if (!bpm) return kInvalidDecimal;
    // Also keeps the division below away from zero.
    if (!(*bpm > 0) || *bpm > 100000) return "UltraStar BPM outside limits";
    state.beatLength = 60000.0 / (*bpm * factorsOf(state.profile).beatDivisor);

    // Optional and in milliseconds in every profile; only legacy songs may have a negative gap.
    if (const std::string* gapText = state.header("GAP")) {
        auto gap = parse_ultrastar_decimal(*gapText, comma, legacy);
        if (!gap) return kInvalidDecimal;
        if (!std::isfinite(*gap) || std::fabs(*gap) > kDayMs) return kOutsideDay;
        state.gap = *gap;
    }
    std::optional<int64_t> start, end;
    if (const char* m = readPlaybackTime(state.header("START"), comma, factorsOf(state.profile).startMultiplier, start))
        return m;
    // END is in milliseconds in every profile, unlike START. In a legacy song START 2 and END 2000
    // are the same moment and are refused below.
    if (const char* m = readPlaybackTime(state.header("END"), comma, 1, end)) return m;
    result.playbackStart = start.value_or(0);
    result.playbackEnd = end;
    if (result.playbackStart < 0 || (end && *end <= result.playbackStart)) return "Invalid UltraStar playback bounds";

    if (const std::string* relative = state.header("RELATIVE")) {
        // Other profiles refuse the header whatever its value, even NO.
        if (!legacy) return "Relative UltraStar requires legacy profile";
        std::string flag = upperAscii(*relative);
        if (flag == "YES") state.relative = true;
        else if (flag != "NO") return "Invalid UltraStar relative flag";
    }
    return nullptr;
}

// The phrase's text is its note texts in order: one span when no other
// voice's notes came between them, else a fresh copy.
TextSpan phraseText(LyricResult& result, const std::vector<ResultWord>& words) {
    // `words` must not be empty, as the first one is read below. If voice 1 has "la" at offset 0
    // and "lu" at 4 with another voice's "oh" at 2, the spans do not meet, and "lalu" is appended
    // as a copy. The words keep their own spans.
    bool contiguous = true;
    uint32_t length = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0 && words[i].text.offset != words[i - 1].text.offset + words[i - 1].text.length) contiguous = false;
        length += words[i].text.length;
    }
    if (contiguous) return TextSpan{words.front().text.offset, length};
    const uint32_t start = result.poolEnd();
    result.texts.reserve(result.texts.size() + length);  // no reallocation while copying from the pool itself
    for (const ResultWord& word : words) result.texts.append(result.texts, word.text.offset, word.text.length);
    return result.since(start);
}

// Does nothing when no phrase is open, so repeated breaks and the final sweep over all voices are
// harmless. Moving the words over in one go keeps a line's words together in the result's list
// even when voices alternate.
const char* close_ultrastar_phrase(UltraStarState& state, Voice& voice) {
    if (!voice.open) return nullptr;
    voice.open = false;
    if (voice.words.empty()) return nullptr;
    LyricResult& result = *state.result;
    if (result.lines.size() >= kMaxLines) return "Too many UltraStar phrases";
    voice.line.text = phraseText(result, voice.words);
    voice.line.firstWord = static_cast<uint32_t>(result.words.size());
    voice.line.wordCount = static_cast<uint32_t>(voice.words.size());
    result.words.insert(result.words.end(), voice.words.begin(), voice.words.end());
    result.lines.push_back(voice.line);
    // The next phrase of this voice appends to the same list, so it must start empty.
    voice.words.clear();
    return nullptr;
}

// The P header wins over DUETSINGERP. With neither, voice 2 is called "P2" if the body has voice
// markers, and gets an empty name otherwise. One digit is enough because voices run from 1 to 9.
std::string voiceName(const UltraStarState& state, int voice) {
    std::string digit(1, static_cast<char>('0' + voice));
    if (const std::string* name = state.header("P" + digit)) return *name;
    if (const std::string* name = state.header("DUETSINGERP" + digit)) return *name;
    return state.voiceMarkers ? "P" + digit : std::string();
}

// Each time is computed from the absolute beat, so rounding errors do not add up from note to
// note. With 50 ms per beat and a gap of 1000, beat 10 falls at 1500 ms.
const char* readTimeOfBeat(const UltraStarState& state, int64_t beat, int64_t& ms) {
    double time = static_cast<double>(beat) * state.beatLength + state.gap;
    if (!std::isfinite(time) || std::fabs(time) > kDayMs) return kOutsideDay;
    ms = roundMs(time);
    return nullptr;
}

// V2 lets unknown types through, while the other profiles refuse them. B never gets this far, as
// readNote turns it away first.
bool noteTypeAccepted(char type, Profile profile) {
    switch (type) {
        case ':': case '*': case 'F': case 'R': case 'G': return true;
        default: return profile == Profile::V2;
    }
}

// `rest` starts behind the type character. For ": 0 4 5 la" it yields beat 0, length 4, pitch 5
// and the text "la".
const char* readNote(UltraStarState& state, char type, std::string_view rest) {
    if (type == 'B') return "Variable UltraStar BPM requires separate profile";
    if (!noteTypeAccepted(type, state.profile)) return "Unknown UltraStar note type";
    int64_t beat = 0, length = 0, pitch = 0;
    if (const char* m = next_beat_field(rest, beat)) return m;
    if (const char* m = next_beat_field(rest, length)) return m;
    if (const char* m = next_beat_field(rest, pitch)) return m;
    Voice& voice = state.voices[state.current];
    // Shifts the beat by the voice's relative base, which must happen before the sign check and
    // the time conversion.
    beat += voice.beatBase;
    if ((beat < 0 && state.profile != Profile::Legacy) || length < 1) return "Invalid UltraStar note interval";
    if (rest.empty() || !isBlank(rest.front())) return "Missing UltraStar note text";
    if (rest.size() == 1) return "Empty UltraStar note text";
    // Only the one separating blank is dropped. Further blanks belong to the text, where they part
    // words: two blanks before "la" leave " la".
    std::string_view text = rest.substr(1);

    int64_t start = 0, end = 0;
    if (const char* m = readTimeOfBeat(state, beat, start)) return m;
    if (const char* m = readTimeOfBeat(state, beat + length, end)) return m;
    // Short notes can round to nothing: at 0.15 ms per beat, a note of one beat at beat 0 starts
    // and ends at 0 ms.
    if (start >= end) return "UltraStar note shorter than timing resolution";

    if (!voice.open) {
        voice.open = true;
        voice.line = ResultLine{};
        voice.line.start = start;
        std::optional<TextSpan>& name = state.voiceNames[state.current];
        // Kept before the note's own text, so the name does not fall between two notes of this
        // phrase and force a copy in phraseText.
        if (!name) name = state.result->keep(voiceName(state, state.current));
        voice.line.voice = *name;
    } else if (start < voice.lastNoteStart) {
        // Holds within a phrase only; a new phrase may start earlier than the last one, and the
        // final sort puts it in place.
        return "Unordered UltraStar notes";
    }
    if (++state.notes > kMaxNotes) return "Too many UltraStar notes";
    voice.lastNoteStart = start;
    // The line ends with its latest note end, which need not be that of the last note.
    voice.line.end = voice.line.end ? std::max(*voice.line.end, end) : end;
    // Every note must have a pitch field, but only types ":" and "*" keep it. The beat limit makes
    // the value fit 32 bits.
    const int32_t notePitch = type == ':' || type == '*' ? static_cast<int32_t>(pitch) : ZARN_LYRICS_NO_PITCH;
    voice.words.push_back(
        ResultWord{start, end, state.result->keep(text), notePitch, static_cast<unsigned char>(type)});
    return nullptr;
}

// The first number is optional and only checked. A relative song needs a second one, which moves
// the voice's base: after "- 10 12" from base 0, a note at beat 4 counts as beat 16. In other
// songs that second number is refused as an extra field.
const char* readPhraseBreak(UltraStarState& state, std::string_view rest) {
    Voice& voice = state.voices[state.current];
    int64_t ignored = 0;
    if (!trimBlanks(rest).empty()) {
        if (const char* m = next_beat_field(rest, ignored)) return m;
    }
    if (state.relative) {
        int64_t shift = 0;
        if (const char* m = next_beat_field(rest, shift)) return m;
        voice.beatBase += shift;
    }
    if (!trimBlanks(rest).empty()) return "Unexpected UltraStar phrase fields";
    return close_ultrastar_phrase(state, voice);
}

const char* readVoiceLine(UltraStarState& state, char digit) {
    auto number = parse_integer(std::string_view(&digit, 1));
    if (!number) return kInvalidNumber;
    if (*number < 1 || *number > 9) return "Unsupported UltraStar voice";
    if (state.profile != Profile::Legacy && state.header("P" + std::string(1, digit)) == nullptr)
        return "Missing UltraStar voice name";
    // Switching voices leaves the other voice's phrase open, so voices may alternate in the middle
    // of a phrase.
    state.current = static_cast<int>(*number);
    return nullptr;
}

bool isVoiceMarker(std::string_view trimmed) {
    return trimmed.size() == 2 && trimmed[0] == 'P' && trimmed[1] >= '1' && trimmed[1] <= '9';
}

const char* readBody(UltraStarState& state, const std::vector<std::string_view>& lines, size_t first) {
    // A first pass only looks for voice markers, because a note ahead of the first marker already
    // needs to know whether its voice gets a name.
    for (size_t i = first; i < lines.size(); ++i) {
        std::string_view trimmed = trimBlanks(lines[i]);
        if (trimmed == "E") break;  // what follows the end line is not part of the song
        if (isVoiceMarker(trimmed)) state.voiceMarkers = true;
    }
    for (size_t i = first; i < lines.size(); ++i) {
        std::string_view trimmed = trimBlanks(lines[i]);
        if (trimmed.empty()) continue;
        if (trimmed == "E") break;
        // Trailing blanks stay, as they are part of the note text; `trimmed` serves only to
        // recognise the line.
        std::string_view line = trimLeadingBlanks(lines[i]);
        // Takes any second character, so that "P0" and "Px" fail in readVoiceLine instead of being
        // read as notes.
        if (line.front() == 'P' && trimmed.size() == 2) {
            if (const char* m = readVoiceLine(state, trimmed[1])) return m;
            continue;
        }
        if (static_cast<unsigned char>(line.front()) >= 0x80) return kInvalidNumber;
        char type = line.front();
        const char* m = type == '-' ? readPhraseBreak(state, line.substr(1)) : readNote(state, type, line.substr(1));
        if (m != nullptr) return m;
    }
    // The last phrase of a voice usually has no break behind it, so whatever is still open is
    // closed here.
    for (int voice = 1; voice <= 9; ++voice)
        if (const char* m = close_ultrastar_phrase(state, state.voices[voice])) return m;
    return nullptr;
}

}  // namespace

const char* parse_ultrastar(std::string_view text, LyricResult& result) {
    std::vector<std::string_view> lines;
    if (const char* message = split_lines(text, lines)) return message;
    size_t index = 0;
    for (; index < lines.size(); ++index) {
        std::string_view trimmed = trimBlanks(lines[index]);
        if (trimmed.empty()) continue;
        // The first other non-blank line ends the headers; a "#" line after that is read as a
        // note.
        if (trimmed.front() != '#') break;
        // The first colon splits the line, so a value may contain more of them.
        size_t colon = trimmed.find(':');
        if (colon == std::string_view::npos) return "Invalid UltraStar header";
        std::string key = upperAscii(trimBlanks(trimmed.substr(1, colon - 1)));
        if (key.empty()) return "Empty UltraStar header key";
        std::string_view value = trimBlanks(trimmed.substr(colon + 1));
        // An empty value is skipped before the duplicate check, so the same key may still be given
        // later with a value.
        if (value.empty()) continue;
        // Keys are compared in upper case, so "#title" and "#TITLE" clash.
        if (!result.headers.emplace(std::move(key), std::string(value)).second) return "Duplicate UltraStar header";
    }
    UltraStarState state;
    state.headers = &result.headers;
    state.result = &result;
    auto version = result.headers.find("VERSION");
    if (const char* m = readProfile(version == result.headers.end() ? nullptr : &version->second, state.profile))
        return m;
    if (const char* m = checkHeaders(state, result)) return m;
    if (const char* m = readBody(state, lines, index)) return m;
    if (result.lines.empty()) return "UltraStar contains no notes";
    sortLinesByStart(result.lines);
    result.profile = factorsOf(state.profile).name;
    return nullptr;
}

}  // namespace zarn::core::lyrics
