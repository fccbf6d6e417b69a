/*
 * Holds the key tables that tie field names, picture types and reserved names to APEv2 item keys,
 * with the lookups and item helpers built on them. Item keys are compared through keys_match,
 * which ignores ASCII case, so finding, removing and reserving agree on what counts as the same
 * key. The reserved list is assembled once from the other tables during static initialisation and
 * is not changed afterwards.
 */
#include "ape/ape_keys.h"

#include <algorithm>

namespace tagsmith::ape {

namespace {

// Each row gives the field name, its item key and whether the field may hold several values.
constexpr std::array<ApeField, 22> kFields = {{
    {"title", "Title", true},        {"artist", "Artist", true},         {"album", "Album", true},
    {"year", "Year", false},         {"track", "Track", false},          {"genre", "Genre", true},
    {"comment", "Comment", false},   {"albumArtist", "Album Artist", true}, {"composer", "Composer", true},
    {"conductor", "Conductor", true}, {"lyricist", "Lyricist", true},    {"publisher", "Publisher", true},
    {"copyright", "Copyright", false}, {"language", "language", true},   {"disc", "Disc", false},
    {"isrc", "ISRC", false},         {"key", "INITIALKEY", false},       {"bpm", "BPM", false},
    {"grouping", "Grouping", true},  {"subtitle", "Subtitle", true},     {"catalog", "CatalogNumber", false},
    {"barcode", "Barcode", false},
}};

// The position is the picture type that cover_art_type returns, so the order must not change:
// "Cover Art (Front)" sits at index 3.
constexpr std::array<std::string_view, 21> kCoverArt = {
    "Cover Art (Other)", "Cover Art (Png Icon)", "Cover Art (Icon)", "Cover Art (Front)", "Cover Art (Back)",
    "Cover Art (Leaflet)", "Cover Art (Media)", "Cover Art (Lead Artist)", "Cover Art (Artist)",
    "Cover Art (Conductor)", "Cover Art (Band)", "Cover Art (Composer)", "Cover Art (Lyricist)",
    "Cover Art (Recording Location)", "Cover Art (During Recording)", "Cover Art (During Performance)",
    "Cover Art (Video Capture)", "Cover Art (Fish)", "Cover Art (Illustration)", "Cover Art (Band Logotype)",
    "Cover Art (Publisher Logotype)",
};

// Disc, Track and Year appear twice. Lookups are unaffected, but the repeats do reach the reserved
// list that inspect reports.
constexpr std::array<std::string_view, 68> kReaderKeys = {
    "Album", "DiscSubtitle", "Grouping", "Title", "Subtitle", "ALBUMSORT", "ALBUMARTISTSORT", "TITLESORT",
    "ARTISTSORT", "Album Artist", "ALBUMARTISTS", "Artist", "Artists", "Arranger", "Writer", "Composer",
    "Conductor", "Director", "Engineer", "Lyricist", "DjMixer", "Mixer", "Performer", "Producer", "Label",
    "MixArtist", "Disc", "Disc", "Track", "Track", "Year", "Year", "RELEASEDATE", "ORIGINALYEAR", "ISRC",
    "Barcode", "ACOUSTID_ID", "ACOUSTID_FINGERPRINT", "CatalogNumber", "WORKTITLE", "MOVEMENTNAME", "MOVEMENT",
    "MOVEMENTTOTAL", "RELEASECOUNTRY", "MUSICBRAINZ_TRACKID", "MUSICBRAINZ_RELEASETRACKID", "MUSICBRAINZ_ALBUMID",
    "MUSICBRAINZ_RELEASEGROUPID", "MUSICBRAINZ_ARTISTID", "MUSICBRAINZ_ALBUMARTISTID", "MUSICBRAINZ_WORKID",
    "MUSICBRAINZ_ALBUMTYPE", "Compilation", "Media", "EncodedBy", "REPLAYGAIN_ALBUM_GAIN", "REPLAYGAIN_ALBUM_PEAK",
    "REPLAYGAIN_TRACK_GAIN", "REPLAYGAIN_TRACK_PEAK", "Genre", "Color", "Mood", "Copyright", "Comment", "language",
    "Script", "Lyrics", "UnsyncedLyrics",
};

// Joins 68 reader keys, 22 field keys, 21 cover keys and 4 signatures into 115 entries, repeats
// included. The views point at string literals, so they stay valid for the whole run. Being filled
// at start-up, the list must not be used by static initialisers in other source files.
const std::vector<std::string_view> kReserved = [] {
    std::vector<std::string_view> names(kReaderKeys.begin(), kReaderKeys.end());
    for (const auto& field : kFields) names.push_back(field.key);
    names.insert(names.end(), kCoverArt.begin(), kCoverArt.end());
    for (std::string_view signature : {"ID3", "TAG", "OGGS", "MP+"}) names.push_back(signature);
    return names;
}();

}  // namespace

const std::array<ApeField, 22>& field_table() { return kFields; }

// Field names match exactly, case included, unlike item keys. An unknown name gives an empty view.
std::string_view field_key(std::string_view field) {
    for (const auto& row : kFields) {
        if (row.name == field) return row.key;
    }
    return {};
}

const std::array<std::string_view, 21>& cover_art_keys() { return kCoverArt; }

std::optional<uint8_t> cover_art_type(std::string_view key) {
    for (size_t type = 0; type < kCoverArt.size(); ++type) {
        if (keys_match(kCoverArt[type], key)) return static_cast<uint8_t>(type);
    }
    return std::nullopt;
}

std::span<const std::string_view> reserved_custom_names() { return kReserved; }

// The two album artist spellings tested first are refused here but are not in the list from
// reserved_custom_names, so a caller checking only that list would miss them.
bool is_reserved_custom_name(std::string_view name) {
    return keys_match(name, "ALBUMARTIST") || keys_match(name, "ALBUM ARTISTS") ||
           std::any_of(kReserved.begin(), kReserved.end(), [&](std::string_view key) { return keys_match(key, name); });
}

// Folds only A to Z, independent of locale; other bytes must be identical. The size test comes
// first because std::equal would otherwise read past a shorter right side.
bool keys_match(std::string_view left, std::string_view right) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return left.size() == right.size() &&
           std::equal(left.begin(), left.end(), right.begin(), [&](char a, char b) { return lower(a) == lower(b); });
}

// Returns the first match as a pointer into the vector, which adding or removing items can
// invalidate.
const ApeItemRecord* find_item(const std::vector<ApeItemRecord>& items, std::string_view key) {
    for (const auto& item : items) {
        if (keys_match(item.key, key)) return &item;
    }
    return nullptr;
}

// Drops every match, duplicates included, whereas find_item sees only the first.
void remove_items(std::vector<ApeItemRecord>& items, std::string_view key) {
    std::erase_if(items, [&](const ApeItemRecord& item) { return keys_match(item.key, key); });
}

// Splits the text at NUL bytes and keeps empty parts: "a" NUL "b" NUL gives "a", "b" and an empty
// string. An empty text gives one empty value, while an item that is not text-like gives none, so
// callers can tell the two apart.
std::vector<std::string> item_values(const ApeItemRecord& item) {
    std::vector<std::string> values;
    if (!item.is_text_like()) return values;
    const std::string_view text = item.text();
    for (size_t from = 0;;) {
        const size_t zero = text.find('\0', from);
        values.emplace_back(text.substr(from, zero == std::string_view::npos ? std::string_view::npos : zero - from));
        // The last part is stored before leaving, so text without a NUL still yields its one
        // value.
        if (zero == std::string_view::npos) break;
        from = zero + 1;
    }
    return values;
}

}  // namespace tagsmith::ape
