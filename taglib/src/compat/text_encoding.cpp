/*
 * Encodes text for output frames and offers the small lookups the conversion rules share. The
 * three encoders build on each other: encodeText makes the bare bytes, and the other two add a
 * terminator behind or the encoding byte in front, passing its failure on. Strings count as UTF-8
 * throughout, so lengths and offsets here are in bytes.
 */
#include "compat/text_encoding.h"

#include "compat/plan_frames.h"
#include "lib/id3_text.h"
#include "lib/latin1.h"

namespace tagsmith::compat {

Outcome<Bytes> encodeText(uint8_t encoding, std::string_view text) {
    Bytes out;
    switch (encoding) {
    case 0: return lib::encode_latin1(text);
    case 1:
        // The byte order mark FF FE tells a reader that little-endian units follow. It is written
        // even for an empty text.
        out = {0xFF, 0xFE};
        lib::appendUtf16le(out, text);
        return out;
    // The text is UTF-8 already, so its bytes are copied without a check.
    case 3: return Bytes(text.begin(), text.end());
    default: return fail("Invalid encoding");
    }
}

Outcome<Bytes> encodeTextTerminated(uint8_t encoding, std::string_view text) {
    auto out = encodeText(encoding, text);
    if (!out) return out;
    out->push_back(0);
    // UTF-16 ends with a whole zero unit; a single zero byte would put what follows out of step by
    // one byte.
    if (encoding == 1) out->push_back(0);
    return out;
}

Outcome<Bytes> encodeTextBody(uint8_t targetEncoding, std::string_view text) {
    auto encoded = encodeText(targetEncoding, text);
    if (!encoded) return encoded;
    Bytes body;
    body.reserve(encoded->size() + 1);
    // The encoding byte comes first because readers need it to decode the rest: "Hi" in encoding 3
    // becomes 03 48 69.
    body.push_back(targetEncoding);
    body.insert(body.end(), encoded->begin(), encoded->end());
    return body;
}

// The result has two layers. An empty optional means there is no single frame to read, while a
// failure inside it means the frame exists but has no encoding byte or does not decode. Callers
// must test both before using the text.
std::optional<Outcome<std::string>> singleFrameText(const std::vector<lib::Id3FrameRecord>& frames, std::string_view id) {
    // Flagged frames are never read this way: their bytes may be compressed or encrypted.
    const auto unflagged = find_unflagged_frames(frames, id);
    if (unflagged.size() != 1) return std::nullopt;
    const lib::Id3FrameRecord* only = unflagged.front().frame;
    if (only->body.empty()) return Outcome<std::string>(fail("Missing text encoding"));
    ByteSpan text = ByteSpan(only->body).subspan(1);
    return lib::decodeId3Text(text, only->body[0], ByteSpan());
}

std::vector<FrameDraft> tdrcFrameList(Bytes body) { return {FrameDraft{"TDRC", std::move(body)}}; }

bool allFourDigitYears(const std::vector<std::string>& texts) {
    for (const auto& text : texts) {
        if (text.size() != 4) return false;
        for (char c : text) {
            if (c < '0' || c > '9') return false;
        }
    }
    return true;
}

std::optional<SlashValue> firstSlashValue(const std::vector<std::string>& texts) {
    for (const auto& text : texts) {
        size_t slash = text.find('/');
        // The text is copied into the result, which therefore stays valid after the list is gone.
        if (slash != std::string::npos) return SlashValue{text, slash};
    }
    return std::nullopt;
}

std::string joinTexts(const std::vector<std::string>& texts, char separator) {
    std::string joined;
    for (size_t i = 0; i < texts.size(); ++i) {
        // Empty texts keep their place: A, an empty text and B joined with "/" give "A//B".
        if (i) joined.push_back(separator);
        joined += texts[i];
    }
    return joined;
}

bool anyIndexHasResolution(const std::vector<std::optional<size_t>>& indices, const structured::Value& resolutions) {
    // Resolutions that are not an object count as having no entries. Otherwise index 12 is looked
    // up as the member "12".
    if (!resolutions.is_object()) return false;
    for (const auto& index : indices) {
        if (index && resolutions.contains(std::to_string(*index))) return true;
    }
    return false;
}

}  // namespace tagsmith::compat
