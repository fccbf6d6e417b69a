/*
 * Checks a custom field name in two stages: emptiness, UTF-8 and outer white space on the whole,
 * then length and control characters per code point.
 */
#include "rich/custom_name.h"

#include "unicode/code_points.h"

namespace tagsmith::rich {

Status validate_custom_name(std::string_view name) {
    const Failure refused = fail("Custom names must contain 1–128 characters without surrounding spaces or control characters");
    if (name.empty() || !unicode::isValidUtf8(name)) return refused;
    if (unicode::trimWhiteSpace(name).size() != name.size()) return refused;
    size_t characters = 0;
    for (size_t i = 0; i < name.size();) {
        const uint32_t cp = unicode::nextCodePoint(name, i);
        // Counts code points, not bytes: 128 two-byte letters pass, a 129th is refused.
        if (++characters > kMaxCustomNameCharacters || cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return refused;
    }
    return Done{};
}

}  // namespace tagsmith::rich
