/*
 * Checks element IDs and reads them from the front of a frame body, with one rule for both
 * directions.
 */
#include "chapters/element_id.h"

#include <algorithm>

#include "lib/id3_text.h"
#include "lib/latin1.h"

namespace tagsmith::chapters {

Outcome<Bytes> check_element_id(std::string_view text) {
    auto bytes = lib::encode_latin1(text);
    if (!bytes) return fail("Chapter IDs must use Latin-1 bytes");
    // Length is measured after conversion: 200 times "é" takes 400 bytes in UTF-8 but 200 here,
    // and passes.
    if (bytes->empty() || bytes->size() > 255 || std::find(bytes->begin(), bytes->end(), uint8_t{0}) != bytes->end())
        return fail("Chapter IDs need 1–255 non-NUL bytes");
    return bytes;
}

Outcome<std::string> read_element_id(ByteSpan& cursor) {
    const auto terminator = std::find(cursor.begin(), cursor.end(), uint8_t{0});
    if (terminator == cursor.end()) return fail("Unterminated chapter ID");
    const size_t length = static_cast<size_t>(terminator - cursor.begin());
    auto text = lib::decodeTextPayload(cursor.first(length), 0);
    if (!text) return text;
    if (auto checked = check_element_id(*text); !checked) return checked.failure();
    // The cursor moves only on success, past the ID and its zero byte.
    cursor = cursor.subspan(length + 1);
    return text;
}

}  // namespace tagsmith::chapters
