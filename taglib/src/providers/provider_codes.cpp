/*
 * Finds a provider code either in a TXXX frame or in square brackets at one end of a text. Both
 * routes pass through normalize_code, which settles the form, but only the bracket route also
 * demands a code from the catalogue. Where the input is ambiguous the functions return nothing
 * instead of choosing.
 */
#include "providers/provider_codes.h"

#include "lib/user_text_frame.h"
#include "providers/provider_catalog.h"
#include "unicode/code_points.h"
#include "structured/utf8_check.h"

namespace tagsmith::providers {
namespace {

// The codes in the catalogue have two or three characters.
constexpr size_t kLongestCode = 3;
constexpr std::string_view kProviderDescription = "RUZAZID_PROVIDER";

// Plain ranges keep the test independent of the locale, and bytes above 127 fail it whether char
// is signed or not.
bool isAsciiAlphanumeric(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The White_Space trim reads code points, so it needs well-formed text;
// other bytes can hold no code anyway.
std::string_view trimmed(std::string_view text) {
    return structured::utf8Problem(text) ? text : unicode::trimWhiteSpace(text);
}

// The decoded body of a TXXX frame described as the provider field, else none.
std::optional<lib::UserTextFrame> providerField(const lib::Id3FrameRecord& frame) {
    if (frame.id != "TXXX") return std::nullopt;
    Outcome<lib::UserTextFrame> decoded = lib::decodeTextValues(frame);
    if (!decoded || decoded->description != kProviderDescription) return std::nullopt;
    return std::move(*decoded);
}

// A bracket's code stands only as written, with nothing around it, and known.
std::optional<std::string> acceptBracketed(std::optional<std::string> code, std::string_view raw,
                                           const std::function<bool(std::string_view)>& known) {
    // Normalizing forgives outer spaces, so raw is checked again: "[sc]" yields "SC", but "[ SC]"
    // is refused because trimming shortens it from 3 to 2.
    if (!code || trimmed(raw).size() != raw.size() || !known(*code)) return std::nullopt;
    return code;
}

}  // namespace

// Checks form only, not whether the code is known: " sbi " gives "SBI", while "AB-" and "ABCD"
// give nothing.
std::optional<std::string> normalize_code(std::string_view text) {
    const std::string_view code = trimmed(text);
    if (code.empty() || code.size() > kLongestCode) return std::nullopt;
    std::string out;
    for (char c : code) {
        if (!isAsciiAlphanumeric(c)) return std::nullopt;
        out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return out;
}

// Compares exactly, case included, so callers pass text that has already been normalized.
bool is_known_code(std::string_view text) {
    const structured::Value* entries = structured::findMember(catalog(), "providers");
    if (entries == nullptr || !entries->is_array()) return false;
    for (const structured::Value& entry : *entries) {
        const structured::Value* code = structured::findMember(entry, "code");
        if (code != nullptr && code->is_string() && code->get_ref<const std::string&>() == text) return true;
    }
    return false;
}

std::optional<std::string> accept_bracket_code(std::optional<std::string> code, std::string_view raw) {
    return acceptBracketed(std::move(code), raw, is_known_code);
}

std::optional<BracketMatch> match_brackets(std::string_view text,
                                           const std::function<bool(std::string_view)>& known) {
    const std::string_view whole = unicode::trimWhiteSpace(text);
    const size_t open = whole.find('[');
    const size_t close = whole.find(']');
    if (open == std::string_view::npos || close == std::string_view::npos) return std::nullopt;
    // A second bracket of either kind leaves it unclear which one holds the code.
    if (whole.find('[', open + 1) != std::string_view::npos || whole.find(']', close + 1) != std::string_view::npos)
        return std::nullopt;
    // In "Song [SC]" open is 5 and close is 8, the last position, so raw is "SC" and the rest is
    // "Song". A bracket in the middle touches neither end and is refused.
    if (close < open || (open != 0 && close != whole.size() - 1)) return std::nullopt;
    const std::string_view raw = whole.substr(open + 1, close - open - 1);
    std::optional<std::string> code = acceptBracketed(normalize_code(raw), raw, known);
    if (!code) return std::nullopt;
    // The bracket stands at one end, so what is left beside it is one piece.
    const std::string_view rest = unicode::trimWhiteSpace(open == 0 ? whole.substr(close + 1) : whole.substr(0, open));
    // A text that is nothing but a bracket, such as "[SC]", would leave no title, so it does not
    // match.
    if (rest.empty()) return std::nullopt;
    return BracketMatch{rest, std::move(*code)};
}

// True even when the field's value is no valid code, a case in which find_provider_value returns
// nothing.
bool has_provider_field(std::span<const lib::Id3FrameRecord> frames) {
    for (const lib::Id3FrameRecord& frame : frames)
        if (providerField(frame)) return true;
    return false;
}

std::optional<std::string> find_provider_value(std::span<const lib::Id3FrameRecord> frames) {
    std::optional<std::string> candidate;
    for (const lib::Id3FrameRecord& frame : frames) {
        const std::optional<lib::UserTextFrame> field = providerField(frame);
        if (!field) continue;
        // A set flag or a second provider field voids the whole search, even if both fields hold
        // the same code.
        if (frame.statusFlags != 0 || frame.formatFlags != 0 || candidate) return std::nullopt;
        candidate = normalize_code(field->values);
        if (!candidate) return std::nullopt;
    }
    return candidate;
}

std::pair<std::string, std::optional<std::string>> code_from_brackets(std::string_view text) {
    // Bytes that are not text name nothing; they come back as they were.
    if (structured::utf8Problem(text)) return {std::string(text), std::nullopt};
    std::optional<BracketMatch> match = match_brackets(text, is_known_code);
    // Without a match the text still comes back trimmed, with any brackets left in it.
    if (!match) return {std::string(unicode::trimWhiteSpace(text)), std::nullopt};
    return {std::string(match->rest), std::move(match->code)};
}

}  // namespace tagsmith::providers
