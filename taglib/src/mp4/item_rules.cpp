/*
 * Holds the rules that turn custom names into identities, read items as text and change an item
 * list. A custom name passes the general name check, is split into namespace and name, and is then
 * held against the reserved names. Item values pass the same list check as edited ones, so the two
 * can be compared directly. Replacing an item always removes the old ones first and appends at the
 * end, which leaves one item for the identity. The functions keep no state and work on what they
 * are given.
 */
#include "mp4/item_rules.h"

#include <algorithm>
#include <array>

#include "rich/custom_name.h"
#include "rich/value_list.h"
#include "unicode/code_points.h"

namespace tagsmith::ilst {

namespace {

// The freeform names in the inspection's field table are all here. One added there must be added
// here too, or the same item could be edited both as a field and as a custom name.
constexpr std::array<std::string_view, 40> kReserved = {
    "DISCSUBTITLE", "SUBTITLE", "ALBUMARTISTS", "ARTISTS", "CONDUCTOR", "ENGINEER", "LYRICIST", "DJMIXER",
    "MIXER", "PRODUCER", "LABEL", "REMIXER", "RELEASEDATE", "ORIGINALDATE", "ISRC", "BARCODE", "Acoustid Id",
    "Acoustid Fingerprint", "CATALOGNUMBER", "MusicBrainz Album Release Country", "MusicBrainz Track Id",
    "MusicBrainz Release Track Id", "MusicBrainz Album Id", "MusicBrainz Release Group Id",
    "MusicBrainz Artist Id", "MusicBrainz Album Artist Id", "MusicBrainz Work Id", "MusicBrainz Album Type",
    "MEDIA", "replaygain_album_gain", "replaygain_album_peak", "replaygain_track_gain", "replaygain_track_peak",
    "initialkey", "COLOR", "MOOD", "BPM", "LICENSE", "LANGUAGE", "SCRIPT",
};

// Folds only A to Z and leaves other bytes alone, independent of the locale. The sizes are
// compared first because std::equal reads the right side for the length of the left.
bool ascii_equal(std::string_view left, std::string_view right) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return left.size() == right.size() &&
           std::equal(left.begin(), left.end(), right.begin(), [&](char a, char b) { return lower(a) == lower(b); });
}

bool clean_part(std::string_view part) { return !part.empty() && unicode::trimWhiteSpace(part) == part; }

constexpr const char* kEdgeSpaces = "MP4 namespace/name must be nonempty and have no edge spaces";

}  // namespace

std::span<const std::string_view> reserved_freeform_names() { return kReserved; }

// The whole text form is compared, so case is ignored in the namespace as well:
// "----:COM.APPLE.ITUNES:mood" is reserved. The same name under another namespace is not.
bool is_reserved_freeform(const Mp4ItemIdentity& identity) {
    if (!identity.freeform) return false;
    const std::string text = item_name_text(identity);
    const std::string prefix = "----:" + std::string(kDefaultNamespace) + ":";
    return std::any_of(kReserved.begin(), kReserved.end(),
                       [&](std::string_view name) { return ascii_equal(text, prefix + std::string(name)); });
}

// Takes a plain name for the default namespace or the full "----:namespace:name". The parts are
// views until the identity copies them.
Outcome<Mp4ItemIdentity> parse_custom_name(std::string_view name) {
    if (auto valid = rich::validate_custom_name(name); !valid) return valid.failure();
    std::string_view nameSpace = kDefaultNamespace;
    std::string_view bare = name;
    if (name.starts_with("----:")) {
        const std::string_view rest = name.substr(5);
        // The first colon ends the namespace and later ones belong to the name: "----:ns:a:b"
        // gives "ns" and "a:b".
        const size_t colon = rest.find(':');
        if (colon == std::string_view::npos) return fail("Use ----:namespace:name for MP4 freeform tags");
        nameSpace = rest.substr(0, colon);
        bare = rest.substr(colon + 1);
        if (!clean_part(nameSpace) || !clean_part(bare)) return fail(kEdgeSpaces);
    } else {
        if (name.find(':') != std::string_view::npos) return fail("Use a plain name or ----:namespace:name");
        if (!clean_part(bare)) return fail(kEdgeSpaces);
    }
    auto identity = Mp4ItemIdentity::custom(std::string(nameSpace), std::string(bare));
    // Tested on the finished identity, so the short and the full spelling of a reserved name are
    // both refused.
    if (is_reserved_freeform(identity)) return fail("Reserved MP4 name; use its dedicated field");
    return identity;
}

// One value that is not text fails the whole item, since an edit from a partial list would lose
// that value. A failure is what marks an item read only in the inspection.
Outcome<std::vector<std::string>> item_text_values(const Mp4Item& item) {
    structured::Value texts = structured::Value::array();
    for (const auto& value : item.values) {
        const std::string* text = value_text(value);
        if (!text) return fail("Atom contains non-text data; it is read only");
        texts.push_back(*text);
    }
    return rich::parse_value_list(texts);
}

// Matches are swapped to the front and erased together, which can reorder the rest: A X B X
// becomes X A B X, then X X B A, and leaves B A. The identity must not be a reference into the
// list, as the swaps would change it during the loop.
void remove_items(Mp4Items& items, const Mp4ItemIdentity& identity) {
    size_t front = 0;
    for (size_t at = 0; at < items.size(); ++at) {
        if (items[at].identity == identity) std::swap(items[at], items[front++]);
    }
    items.erase(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(front));
}

// The identity is moved into the new item only after the removal has used it. Each text is stored
// as a TextValue, whatever kind the old values had.
void set_item(Mp4Items& items, Mp4ItemIdentity identity, std::vector<std::string> texts) {
    remove_items(items, identity);
    if (texts.empty()) return;
    Mp4Item item{std::move(identity), {}};
    for (auto& text : texts) item.values.push_back(TextValue{std::move(text)});
    items.push_back(std::move(item));
}

// The first item of an identity fixes the position: covr, trkn, covr becomes covr with the values
// of both, then trkn. The input is left unchanged.
Mp4Items build_tag(const Mp4Items& items) {
    Mp4Items merged;
    for (const auto& item : items) {
        auto same = std::find_if(merged.begin(), merged.end(),
                                 [&](const Mp4Item& kept) { return kept.identity == item.identity; });
        if (same == merged.end()) {
            merged.push_back(item);
        } else {
            same->values.insert(same->values.end(), item.values.begin(), item.values.end());
        }
    }
    return merged;
}

std::string data_type_name(uint32_t code) {
    switch (code) {
        case 0: return "Reserved";
        case 1: return "Utf8";
        case 2: return "Utf16";
        case 3: return "SJis";
        case 4: return "Utf8Sort";
        case 5: return "Utf16Sort";
        case 12: return "Gif";
        case 13: return "Jpeg";
        case 14: return "Png";
        case 21: return "BeSignedInteger";
        case 22: return "BeUnsignedInteger";
        case 23: return "BeFloat32";
        case 24: return "BeFloat64";
        case 27: return "Bmp";
        case 28: return "QuicktimeMetadata";
        case 65: return "Signed8BitInteger";
        case 66: return "Be16BitSignedInteger";
        case 67: return "Be32BitSignedInteger";
        case 70: return "BePointF32";
        case 71: return "BeDimensionsF32";
        case 72: return "BeRectF32";
        case 74: return "Be64BitSignedInteger";
        case 75: return "Unsigned8BitInteger";
        case 76: return "Be16BitUnsignedInteger";
        case 77: return "Be32BitUnsignedInteger";
        case 78: return "Be64BitUnsignedInteger";
        case 79: return "AffineTransformF64";
        // A code without a name keeps its number, 99 gives "Other(99)", so the raw entries still
        // tell such types apart.
        default: return "Other(" + std::to_string(code) + ")";
    }
}

}  // namespace tagsmith::ilst
