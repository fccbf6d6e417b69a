// The item kinds of the generic tag model and their native names: the
// Vorbis comment names (in the order the inspection lists them as
// reserved), the ID3v2 frames and the RIFF INFO chunks of the summary
// fields.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tagsmith::media {

enum class ItemKind : uint8_t {
    AlbumTitle, SetSubtitle, ContentGroup, TrackTitle, TrackSubtitle, AlbumTitleSortOrder, AlbumArtistSortOrder,
    TrackTitleSortOrder, TrackArtistSortOrder, AlbumArtist, AlbumArtists, TrackArtist, TrackArtists, Arranger,
    Writer, Composer, Conductor, Director, Engineer, Lyricist, MixDj, MixEngineer, Performer, Producer, Publisher,
    Label, Remixer, DiscNumber, DiscTotal, TrackNumber, TrackTotal, Popularimeter, RecordingDate, Year,
    ReleaseDate, OriginalReleaseDate, Isrc, Barcode, AcoustId, AcoustIdFingerprint, CatalogNumber, Work,
    Movement, MovementNumber, MovementTotal, ReleaseCountry, MusicBrainzRecordingId, MusicBrainzTrackId,
    MusicBrainzReleaseId, MusicBrainzReleaseGroupId, MusicBrainzArtistId, MusicBrainzReleaseArtistId,
    MusicBrainzWorkId, ReleaseType, FlagCompilation, OriginalMediaType, EncodedBy, EncoderSoftware,
    EncoderSettings, ReplayGainAlbumGain, ReplayGainAlbumPeak, ReplayGainTrackGain, ReplayGainTrackPeak,
    R128TrackGain, R128AlbumGain, Genre, InitialKey, Color, Mood, Bpm, CopyrightMessage, License, Comment,
    Description, Language, Script, Lyrics, UnsyncLyrics,
    // Kinds without a Vorbis name.
    IntegerBpm,
    Unknown,
};

// The kind's name in the generic model ("TrackTitle").
std::string_view item_kind_name(ItemKind kind);
// The Vorbis name the writer uses, or empty.
std::string_view vorbis_name(ItemKind kind);
// The kind a Vorbis comment name binds to, without regard to ASCII case.
std::optional<ItemKind> vorbis_kind(std::string_view name);
// The 78 bound names and the three picture names, in listing order.
std::span<const std::string_view> reserved_vorbis_names();

// The ID3v2 text frame of a kind reached through the generic layer
// ("TIT2"); TXXX kinds give their description in txxx. Empty when none.
struct Id3Binding {
    std::string_view frame;
    std::string_view txxx;
};
Id3Binding id3_binding(ItemKind kind);
std::optional<ItemKind> id3_text_kind(std::string_view frame);
std::optional<ItemKind> id3_txxx_kind(std::string_view description);

std::optional<ItemKind> riff_info_kind(std::string_view chunk);


}  // namespace tagsmith::media
