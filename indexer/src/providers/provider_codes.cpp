/*
 * Reads provider codes from plain text, from ID3 frames and from bracketed titles, leaving the
 * parsing itself to the core and the tag library. Both frame functions go through providerField,
 * so they agree on which frames count; find_provider_value then passes the value to
 * normalize_code. Text is checked for size and UTF-8 before it reaches the core's provider
 * entries, and an empty code from the core becomes nullopt.
 */
#include "providers/provider_codes.h"

#include "lib/user_text_frame.h"
#include "provider/provider_code.h"
#include "provider/ruzazid_provider_catalog.h"
#include "text/unicode_white_space.h"
#include "text/utf8.h"

namespace zarn::indexer::providers {
namespace {

// The core's provider entries refuse texts over this size or not UTF-8;
// such texts can hold no code anyway.
constexpr size_t kCoreTextLimit = 32768;

// The size test comes first, so an oversized text is refused without being scanned.
bool coreAccepts(std::string_view text) { return text.size() <= kCoreTextLimit && core::isValidUtf8(text); }

constexpr std::string_view kProviderDescription = "RUZAZID_PROVIDER";

// The decoded body of a TXXX frame described as the provider field, else none.
std::optional<tagsmith::lib::UserTextFrame> providerField(const tagsmith::lib::Id3FrameRecord& frame) {
    if (frame.id != "TXXX") return std::nullopt;
    tagsmith::Outcome<tagsmith::lib::UserTextFrame> decoded = tagsmith::lib::decodeTextValues(frame);
    if (!decoded || decoded->description != kProviderDescription) return std::nullopt;
    return std::move(*decoded);
}

}  // namespace

std::optional<std::string> normalize_code(std::string_view text) {
    if (!coreAccepts(text)) return std::nullopt;
    std::string code = core::normalizeProviderCode(text);
    if (code.empty()) return std::nullopt;
    return code;
}

bool is_known_code(std::string_view text) {
    for (const core::RuzazidProvider& provider : core::ruzazidProviderCatalog) {
        if (provider.code == text) return true;
    }
    return false;
}

bool has_provider_field(std::span<const tagsmith::lib::Id3FrameRecord> frames) {
    for (const tagsmith::lib::Id3FrameRecord& frame : frames) {
        if (providerField(frame)) return true;
    }
    return false;
}

std::optional<std::string> find_provider_value(std::span<const tagsmith::lib::Id3FrameRecord> frames) {
    std::optional<std::string> candidate;
    for (const tagsmith::lib::Id3FrameRecord& frame : frames) {
        const std::optional<tagsmith::lib::UserTextFrame> field = providerField(frame);
        if (!field) continue;
        // candidate is already set when a second field turns up: with two frames holding SC, the
        // first sets it and the second ends here with no code.
        if (frame.statusFlags != 0 || frame.formatFlags != 0 || candidate) return std::nullopt;
        candidate = normalize_code(field->values);
        if (!candidate) return std::nullopt;
    }
    return candidate;
}

std::pair<std::string, std::optional<std::string>> code_from_brackets(std::string_view text) {
    // Invalid UTF-8 comes back byte for byte, untrimmed, while valid text over 32768 bytes is
    // still trimmed; neither is searched for brackets.
    if (!core::isValidUtf8(text)) return {std::string(text), std::nullopt};
    if (text.size() > kCoreTextLimit) return {std::string(core::trimUnicodeWhiteSpace(text)), std::nullopt};
    core::RuzazidProviderMatch match = core::resolveRuzazidProvider(text);
    if (match.code.empty()) return {std::move(match.remainder), std::nullopt};
    return {std::move(match.remainder), std::move(match.code)};
}

}  // namespace zarn::indexer::providers
