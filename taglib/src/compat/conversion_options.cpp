/*
 * Turns the JSON options of a conversion into a checked ConversionOptions, or into the first error
 * met. Unknown keys are refused before any value is read, then version, encoding, page and
 * resolutions are taken in that order. The version has to come first, since it sets the default
 * encoding and decides whether UTF-8 is allowed. The frame count of the tag bounds the resolution
 * keys and sizes the word list that the planner later indexes.
 */
#include "compat/conversion_options.h"

#include <algorithm>
#include <array>

namespace tagsmith::compat {

namespace {

// "auto" is missing on purpose from the accepted words: it is what resolution() returns for a
// frame without an entry, so sending it explicitly is an error.
constexpr std::array<std::string_view, 6> kWords = {"first", "split", "literal", "reduce", "archive", "drop"};

// Canonical form gives each frame exactly one spelling, so "7" and "07" cannot both address frame
// 7. With 12 frames "11" is accepted, while "12", "011" and "+1" are refused. The index is written
// only on success.
bool canonicalIndex(const std::string& key, size_t frameCount, size_t& index) {
    // Canonical decimal: no sign, no leading zero, and no room for overflow in a 6-digit frame count.
    if (key.empty() || key.size() > 6 || (key.size() > 1 && key[0] == '0')) return false;
    size_t n = 0;
    for (char c : key) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<size_t>(c - '0');
    }
    if (n >= frameCount) return false;
    index = n;
    return true;
}

}  // namespace

Outcome<ConversionOptions> parseConversionOptions(const structured::Value& options, size_t frameCount) {
    if (!options.is_object()) return fail("Unknown compatibility option");
    for (const auto& [key, value] : options.items()) {
        if (key != "version" && key != "encoding" && key != "page" && key != "resolutions") return fail("Unknown compatibility option");
    }
    ConversionOptions parsed;
    auto version = options.find("version");
    // The integer test comes before the comparison, so 3.0 or "3" is refused instead of being
    // converted.
    if (version == options.end() || !version->is_number_integer() || (*version != 3 && *version != 4))
        return fail("Choose ID3v2.3 or ID3v2.4");
    parsed.version = version->get<int>();
    parsed.encodingName = parsed.version == 3 ? "utf16" : "utf8";
    auto encoding = options.find("encoding");
    if (encoding != options.end()) {
        if (!encoding->is_string()) return fail("Encoding must be a string");
        parsed.encodingName = encoding->get<std::string>();
    }
    auto page = options.find("page");
    if (page != options.end()) {
        // Unsigned numbers are compared in their own type, so a value too large for int64_t is
        // judged by its real size. Both 0 and 128 are allowed.
        const bool inRange = page->is_number_unsigned() ? page->get<uint64_t>() <= 128
                                                         : page->is_number_integer() && page->get<int64_t>() >= 0 && page->get<int64_t>() <= 128;
        if (!inRange) return fail("Page must be an integer from 0 to 128");
        parsed.page = page->get<int64_t>();
    }
    // UTF-8 with version 3 matches none of these branches and ends in the error, as does an
    // unknown name.
    if (parsed.encodingName == "utf8" && parsed.version == 4) parsed.encodingByte = 3;
    else if (parsed.encodingName == "utf16") parsed.encodingByte = 1;
    else if (parsed.encodingName == "latin1") parsed.encodingByte = 0;
    else return fail("Choose UTF-16 or Latin-1 for v2.3; UTF-8 is available in v2.4");
    // One slot per frame, even without resolutions, because resolution() indexes this vector with
    // no bounds check.
    parsed.resolutions.resize(frameCount);
    auto resolutions = options.find("resolutions");
    if (resolutions != options.end()) {
        if (!resolutions->is_object()) return fail("Resolutions must be an object");
        for (const auto& [key, value] : resolutions->items()) {
            size_t index = 0;
            if (!canonicalIndex(key, frameCount, index) || !value.is_string() ||
                std::find(kWords.begin(), kWords.end(), value.get_ref<const std::string&>()) == kWords.end())
                return fail("Invalid frame resolution");
            parsed.resolutions[index] = value.get<std::string>();
        }
        // The object is kept beside the parsed words because the date merge decision takes it in
        // this form.
        parsed.resolutionObject = *resolutions;
    }
    return parsed;
}

}  // namespace tagsmith::compat
