/*
 * Decodes a 128-byte tail into an inspection document. readTail checks size and marker, then
 * settles the version, because that decides how wide the comment is, and then reads the text
 * fields while gathering warnings about what a rewrite would lose. The plans use the same
 * inspection for the old tail and for a rebuilt one, so both are described alike.
 */
#include "id3v1/tail_reader.h"

#include <string>

#include "id3v1/genre_names.h"
#include "unicode/code_points.h"

namespace tagsmith::id3v1 {

namespace {

using structured::Value;

struct TextField {
    const char* key;
    size_t offset;
    size_t width;
};

// The text ends at the first NUL or at the full width, and trailing spaces are dropped as padding.
std::string readField(ByteSpan tail, const TextField& field, Value& warnings) {
    ByteSpan bytes = tail.subspan(field.offset, field.width);
    size_t length = 0;
    while (length < bytes.size() && bytes[length] != 0) ++length;
    for (size_t i = length; i < bytes.size(); ++i) {
        // Zeros and spaces after the NUL count as padding. "AB", NUL, "C" gives a single warning,
        // since the loop stops at the first stray byte.
        if (bytes[i] != 0x00 && bytes[i] != 0x20) {
            warnings.push_back(std::string(field.key) + ": bytes after NUL are retained only by Preserve");
            break;
        }
    }
    std::string text;
    bool controlRange = false;
    for (size_t i = 0; i < length; ++i) {
        if (bytes[i] >= 0x80 && bytes[i] <= 0x9F) controlRange = true;
        // A Latin-1 byte is its own code point, so E9 is appended as the two UTF-8 bytes of
        // U+00E9.
        unicode::appendUtf8(text, bytes[i]);
    }
    if (controlRange)
        warnings.push_back(std::string(field.key) + ": control-range bytes may use a legacy code page; decoded as Latin-1");
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

bool fourDigits(const std::string& text) {
    if (text.size() != 4) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

bool tailPresent(ByteSpan tail) {
    // The size test comes first, so short or empty buffers are never indexed.
    return tail.size() == kTailSize && tail[0] == 'T' && tail[1] == 'A' && tail[2] == 'G';
}

// Has no "version", "encoding" or "genreCode", so a consumer must look at "present" before using
// those.
Value absentInspection() {
    Value inspection = Value::object();
    inspection["ok"] = true;
    inspection["present"] = false;
    inspection["bytes"] = 0;
    inspection["fields"] = Value::object();
    inspection["warnings"] = Value::array();
    return inspection;
}

Outcome<Value> readTail(ByteSpan tail) {
    if (tail.size() > kTailSize) return fail("ID3v1 tail must be at most 128 bytes");
    if (!tailPresent(tail)) return absentInspection();
    // A zero in 125 followed by a non-zero byte marks v1.1 and its track. If both are zero the
    // tail is v1.0 and the comment keeps all 30 bytes.
    const bool v11 = tail[125] == 0 && tail[126] != 0;
    Value warnings = Value::array();
    const TextField fields[] = {{"title", 3, 30}, {"artist", 33, 30}, {"album", 63, 30}, {"year", 93, 4},
                                {"comment", 97, v11 ? size_t{28} : size_t{30}}};
    std::string values[5];
    for (size_t i = 0; i < 5; ++i) values[i] = readField(tail, fields[i], warnings);
    if (!values[3].empty() && !fourDigits(values[3])) warnings.push_back("year: nonstandard year retained only by Preserve");
    const uint8_t genre = tail[127];
    // 255 is left out because it stands for no genre and loses nothing.
    if (genre >= 192 && genre <= 254)
        warnings.push_back("genre: unknown code " + std::to_string(genre) + "; retained only by Preserve");

    Value fieldValues = Value::object();
    fieldValues["title"] = values[0];
    fieldValues["artist"] = values[1];
    fieldValues["album"] = values[2];
    fieldValues["year"] = values[3];
    fieldValues["comment"] = values[4];
    fieldValues["track"] = v11 ? std::to_string(tail[126]) : std::string();
    // The comparison keeps the index inside the 192 names; higher codes give an empty text.
    fieldValues["genre"] = genre < 192 ? std::string(GENRE_NAMES[genre]) : std::string();

    Value inspection = Value::object();
    inspection["ok"] = true;
    inspection["present"] = true;
    inspection["version"] = v11 ? "1.1" : "1.0";
    inspection["encoding"] = "Latin-1";
    inspection["bytes"] = 128;
    inspection["genreCode"] = genre;
    inspection["fields"] = std::move(fieldValues);
    inspection["warnings"] = std::move(warnings);
    return inspection;
}

}  // namespace tagsmith::id3v1
