/*
 * Translates between item kinds and the names Vorbis comments, ID3v2 and RIFF INFO use for them,
 * by linear search or direct indexing of constant tables. The main table is indexed by the numeric
 * value of ItemKind, so its rows must stay in enum order; the ID3v2 and RIFF INFO rows carry their
 * kind and may stand in any order. A native name that is not bound gives nullopt, a kind without a
 * native name gives empty text. The views handed out point into static constants, so callers may
 * keep them.
 */
#include "media/item_kind.h"

#include <array>

#include "unicode/ascii_case.h"

namespace tagsmith::media {

namespace {

struct KindRow {
    std::string_view name;
    // Does not have to resemble the kind's own name: MUSICBRAINZ_TRACKID belongs to
    // MusicBrainzRecordingId, while MusicBrainzTrackId uses MUSICBRAINZ_RELEASETRACKID. Empty for
    // the two kinds at the end.
    std::string_view vorbis;
};

// In the order of ItemKind.
constexpr std::array<KindRow, 80> kKinds = {{
    {"AlbumTitle", "ALBUM"}, {"SetSubtitle", "DISCSUBTITLE"}, {"ContentGroup", "GROUPING"},
    {"TrackTitle", "TITLE"}, {"TrackSubtitle", "SUBTITLE"}, {"AlbumTitleSortOrder", "ALBUMSORT"},
    {"AlbumArtistSortOrder", "ALBUMARTISTSORT"}, {"TrackTitleSortOrder", "TITLESORT"},
    {"TrackArtistSortOrder", "ARTISTSORT"}, {"AlbumArtist", "ALBUMARTIST"}, {"AlbumArtists", "ALBUMARTISTS"},
    {"TrackArtist", "ARTIST"}, {"TrackArtists", "ARTISTS"}, {"Arranger", "ARRANGER"}, {"Writer", "AUTHOR"},
    {"Composer", "COMPOSER"}, {"Conductor", "CONDUCTOR"}, {"Director", "DIRECTOR"}, {"Engineer", "ENGINEER"},
    {"Lyricist", "LYRICIST"}, {"MixDj", "DJMIXER"}, {"MixEngineer", "MIXER"}, {"Performer", "PERFORMER"},
    {"Producer", "PRODUCER"}, {"Publisher", "PUBLISHER"}, {"Label", "LABEL"}, {"Remixer", "REMIXER"},
    {"DiscNumber", "DISCNUMBER"}, {"DiscTotal", "DISCTOTAL"}, {"TrackNumber", "TRACKNUMBER"},
    {"TrackTotal", "TRACKTOTAL"}, {"Popularimeter", "RATING"}, {"RecordingDate", "DATE"}, {"Year", "YEAR"},
    {"ReleaseDate", "RELEASEDATE"}, {"OriginalReleaseDate", "ORIGINALDATE"}, {"Isrc", "ISRC"},
    {"Barcode", "BARCODE"}, {"AcoustId", "ACOUSTID_ID"}, {"AcoustIdFingerprint", "ACOUSTID_FINGERPRINT"},
    {"CatalogNumber", "CATALOGNUMBER"}, {"Work", "WORK"}, {"Movement", "MOVEMENTNAME"},
    {"MovementNumber", "MOVEMENT"}, {"MovementTotal", "MOVEMENTTOTAL"}, {"ReleaseCountry", "RELEASECOUNTRY"},
    {"MusicBrainzRecordingId", "MUSICBRAINZ_TRACKID"}, {"MusicBrainzTrackId", "MUSICBRAINZ_RELEASETRACKID"},
    {"MusicBrainzReleaseId", "MUSICBRAINZ_ALBUMID"}, {"MusicBrainzReleaseGroupId", "MUSICBRAINZ_RELEASEGROUPID"},
    {"MusicBrainzArtistId", "MUSICBRAINZ_ARTISTID"}, {"MusicBrainzReleaseArtistId", "MUSICBRAINZ_ALBUMARTISTID"},
    {"MusicBrainzWorkId", "MUSICBRAINZ_WORKID"}, {"ReleaseType", "RELEASETYPE"},
    {"FlagCompilation", "COMPILATION"}, {"OriginalMediaType", "MEDIA"}, {"EncodedBy", "ENCODEDBY"},
    {"EncoderSoftware", "ENCODER"}, {"EncoderSettings", "ENCODING"},
    {"ReplayGainAlbumGain", "REPLAYGAIN_ALBUM_GAIN"}, {"ReplayGainAlbumPeak", "REPLAYGAIN_ALBUM_PEAK"},
    {"ReplayGainTrackGain", "REPLAYGAIN_TRACK_GAIN"}, {"ReplayGainTrackPeak", "REPLAYGAIN_TRACK_PEAK"},
    {"R128TrackGain", "R128_TRACK_GAIN"}, {"R128AlbumGain", "R128_ALBUM_GAIN"}, {"Genre", "GENRE"},
    {"InitialKey", "INITIALKEY"}, {"Color", "COLOR"}, {"Mood", "MOOD"}, {"Bpm", "BPM"},
    {"CopyrightMessage", "COPYRIGHT"}, {"License", "LICENSE"}, {"Comment", "COMMENT"},
    {"Description", "DESCRIPTION"}, {"Language", "LANGUAGE"}, {"Script", "SCRIPT"}, {"Lyrics", "LYRICS"},
    {"UnsyncLyrics", "UNSYNCEDLYRICS"}, {"IntegerBpm", ""}, {"Unknown", ""},
}};
// Ties the declared size to the enum, so a kind added without a larger table stops the build. The
// order of the rows is not checked here: two swapped rows would compile and give both kinds the
// wrong names.
static_assert(kKinds.size() == static_cast<size_t>(ItemKind::Unknown) + 1);

// IntegerBpm is the first kind without a Vorbis name, so its value, 78, is also the number of
// named kinds before it. Loops that stop here leave out the empty names, which a search for an
// empty name could otherwise hit.
constexpr size_t kBoundNames = static_cast<size_t>(ItemKind::IntegerBpm);
static_assert(kBoundNames == 78);

// Built at compile time from the main table, so a renamed Vorbis name changes here too. The
// picture names take the slots 78 to 80 behind the bound names; another bound kind moves these
// indexes and the size of 81.
constexpr std::array<std::string_view, 81> kReserved = [] {
    std::array<std::string_view, 81> names{};
    for (size_t i = 0; i < kBoundNames; ++i) names[i] = kKinds[i].vorbis;
    names[78] = "METADATA_BLOCK_PICTURE";
    names[79] = "COVERART";
    names[80] = "COVERARTMIME";
    return names;
}();

// A row with an empty txxx stands for a frame of its own; otherwise the frame is TXXX and txxx
// holds the description that tells it from other TXXX frames.
struct Id3Row {
    ItemKind kind;
    Id3Binding binding;
};

constexpr Id3Row kId3[] = {
    {ItemKind::TrackTitle, {"TIT2", ""}},       {ItemKind::TrackArtist, {"TPE1", ""}},
    {ItemKind::AlbumTitle, {"TALB", ""}},       {ItemKind::RecordingDate, {"TDRC", ""}},
    {ItemKind::Year, {"TYER", ""}},             {ItemKind::TrackNumber, {"TRCK", ""}},
    {ItemKind::Genre, {"TCON", ""}},            {ItemKind::Comment, {"COMM", ""}},
    {ItemKind::AlbumArtist, {"TPE2", ""}},      {ItemKind::Composer, {"TCOM", ""}},
    {ItemKind::Conductor, {"TPE3", ""}},        {ItemKind::Lyricist, {"TEXT", ""}},
    {ItemKind::Publisher, {"TPUB", ""}},        {ItemKind::CopyrightMessage, {"TCOP", ""}},
    {ItemKind::Language, {"TLAN", ""}},         {ItemKind::DiscNumber, {"TPOS", ""}},
    {ItemKind::Isrc, {"TSRC", ""}},             {ItemKind::InitialKey, {"TKEY", ""}},
    {ItemKind::IntegerBpm, {"TBPM", ""}},       {ItemKind::ContentGroup, {"TIT1", ""}},
    {ItemKind::TrackSubtitle, {"TIT3", ""}},    {ItemKind::CatalogNumber, {"TXXX", "CATALOGNUMBER"}},
    {ItemKind::Barcode, {"TXXX", "BARCODE"}},
};

struct InfoRow {
    std::string_view chunk;
    ItemKind kind;
};

constexpr InfoRow kInfo[] = {
    {"INAM", ItemKind::TrackTitle}, {"IART", ItemKind::TrackArtist},     {"IPRD", ItemKind::AlbumTitle},
    {"ICRD", ItemKind::RecordingDate}, {"IPRT", ItemKind::TrackNumber}, {"IGNR", ItemKind::Genre},
    {"ICMT", ItemKind::Comment},    {"IMUS", ItemKind::Composer},        {"ICOP", ItemKind::CopyrightMessage},
    {"ILNG", ItemKind::Language},
};

}  // namespace

std::string_view item_kind_name(ItemKind kind) { return kKinds[static_cast<size_t>(kind)].name; }
std::string_view vorbis_name(ItemKind kind) { return kKinds[static_cast<size_t>(kind)].vorbis; }

// The row index is the kind's value: "title" matches row 3, which is ItemKind::TrackTitle.
std::optional<ItemKind> vorbis_kind(std::string_view name) {
    for (size_t i = 0; i < kBoundNames; ++i) {
        if (unicode::equalsIgnoringAsciiCase(kKinds[i].vorbis, name)) return static_cast<ItemKind>(i);
    }
    return std::nullopt;
}

std::span<const std::string_view> reserved_vorbis_names() { return kReserved; }

// A kind without a row gives a binding with an empty frame, which is what callers test for.
Id3Binding id3_binding(ItemKind kind) {
    for (const auto& row : kId3) {
        if (row.kind == kind) return row.binding;
    }
    return {};
}

std::optional<ItemKind> id3_text_kind(std::string_view frame) {
    for (const auto& row : kId3) {
        // TXXX rows are passed over because the frame name alone does not identify their kind.
        // COMM is refused although id3_binding gives it for Comment: in ID3v2 that frame also
        // carries a language and a description, so it is not a plain text frame.
        if (row.binding.txxx.empty() && row.binding.frame == frame && frame != "COMM") return row.kind;
    }
    return std::nullopt;
}

std::optional<ItemKind> id3_txxx_kind(std::string_view description) {
    for (const auto& row : kId3) {
        // Descriptions match in either case, so "barcode" gives Barcode, while frame names above
        // must match exactly.
        if (!row.binding.txxx.empty() && unicode::equalsIgnoringAsciiCase(row.binding.txxx, description)) return row.kind;
    }
    return std::nullopt;
}

// Chunk names are compared exactly, so "INAM" gives TrackTitle and "inam" gives nothing.
std::optional<ItemKind> riff_info_kind(std::string_view chunk) {
    for (const auto& row : kInfo) {
        if (row.chunk == chunk) return row.kind;
    }
    return std::nullopt;
}

}  // namespace tagsmith::media
