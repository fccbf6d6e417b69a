/*
 * Translates the property names of an audio tag reader into the generic item keys used in
 * inspection documents. One constant table of name and key pairs drives it, searched from the top
 * by a single private lookup. Both public functions go through that lookup, so whether a key
 * exists and which key it is cannot disagree. The translation keeps no state, and a name without
 * an entry passes through unchanged instead of failing.
 */
#include "media/generic_keys.h"

#include <utility>

#include "unicode/ascii_case.h"

namespace tagsmith::media {

// The header's extern declaration gives this constant external linkage; a const at namespace scope
// would otherwise be private to this source. The 109 in the type must match in both places and
// follow the list: one name too many does not compile, while one too few leaves an empty name at
// the end without an error. Some names, such as IntegerBpm and AppleId3v2ContentGroup, have no
// property in the table below, so the lookup cannot produce them.
const std::array<std::string_view, 109> kGenericKeyNames = {
    "AlbumTitle", "SetSubtitle", "ShowName", "ContentGroup", "TrackTitle", "TrackSubtitle", "OriginalAlbumTitle",
    "OriginalArtist", "OriginalLyricist", "AlbumTitleSortOrder", "AlbumArtistSortOrder", "TrackTitleSortOrder",
    "TrackArtistSortOrder", "ShowNameSortOrder", "ComposerSortOrder", "AlbumArtist", "AlbumArtists", "TrackArtist",
    "TrackArtists", "Arranger", "Writer", "Composer", "Conductor", "Director", "Engineer", "Lyricist", "MixDj",
    "MixEngineer", "Performer", "Producer", "Publisher", "Label", "InternetRadioStationName",
    "InternetRadioStationOwner", "Remixer", "DiscNumber", "DiscTotal", "TrackNumber", "TrackTotal", "Popularimeter",
    "ParentalAdvisory", "RecordingDate", "Year", "ReleaseDate", "OriginalReleaseDate", "Isrc", "Barcode", "AcoustId",
    "AcoustIdFingerprint", "CatalogNumber", "Work", "Movement", "MovementNumber", "MovementTotal", "ReleaseCountry",
    "MusicBrainzRecordingId", "MusicBrainzTrackId", "MusicBrainzReleaseId", "MusicBrainzReleaseGroupId",
    "MusicBrainzArtistId", "MusicBrainzReleaseArtistId", "MusicBrainzWorkId", "MusicBrainzReleaseType",
    "FlagCompilation", "FlagPodcast", "FileOwner", "TaggingTime", "Length", "OriginalFileName", "OriginalMediaType",
    "EncodedBy", "EncoderSoftware", "EncoderSettings", "EncodingTime", "ReplayGainAlbumGain", "ReplayGainAlbumPeak",
    "ReplayGainTrackGain", "ReplayGainTrackPeak", "R128TrackGain", "R128AlbumGain", "AudioFileUrl", "AudioSourceUrl",
    "CommercialInformationUrl", "CopyrightUrl", "TrackArtistUrl", "RadioStationUrl", "PaymentUrl", "PublisherUrl",
    "Genre", "InitialKey", "Color", "Mood", "Bpm", "IntegerBpm", "CopyrightMessage", "License", "PodcastDescription",
    "PodcastSeriesCategory", "PodcastUrl", "PodcastGlobalUniqueId", "PodcastKeywords", "Comment", "Description",
    "Language", "Script", "Lyrics", "UnsyncLyrics", "AppleXid", "AppleId3v2ContentGroup",
};

namespace {

// Property names of the reader, with the few synonyms its formats use.
constexpr std::pair<std::string_view, std::string_view> kProperties[] = {
    {"ALBUM", "AlbumTitle"}, {"DISCSUBTITLE", "SetSubtitle"}, {"SHOWNAME", "ShowName"}, {"TVSHOW", "ShowName"},
    {"CONTENTGROUP", "ContentGroup"}, {"GROUPING", "ContentGroup"}, {"TITLE", "TrackTitle"},
    {"SUBTITLE", "TrackSubtitle"}, {"ORIGINALALBUM", "OriginalAlbumTitle"}, {"ORIGINALARTIST", "OriginalArtist"},
    {"ORIGINALLYRICIST", "OriginalLyricist"}, {"ALBUMSORT", "AlbumTitleSortOrder"},
    {"ALBUMARTISTSORT", "AlbumArtistSortOrder"}, {"TITLESORT", "TrackTitleSortOrder"},
    {"ARTISTSORT", "TrackArtistSortOrder"}, {"SHOWSORT", "ShowNameSortOrder"}, {"COMPOSERSORT", "ComposerSortOrder"},
    {"ALBUMARTIST", "AlbumArtist"}, {"ALBUMARTISTS", "AlbumArtists"}, {"ARTIST", "TrackArtist"},
    {"ARTISTS", "TrackArtists"}, {"ARRANGER", "Arranger"}, {"WRITER", "Writer"}, {"COMPOSER", "Composer"},
    {"CONDUCTOR", "Conductor"}, {"DIRECTOR", "Director"}, {"ENGINEER", "Engineer"}, {"LYRICIST", "Lyricist"},
    {"DJMIXER", "MixDj"}, {"MIXER", "MixEngineer"}, {"PERFORMER", "Performer"}, {"PRODUCER", "Producer"},
    {"PUBLISHER", "Publisher"}, {"LABEL", "Label"}, {"RADIOSTATION", "InternetRadioStationName"},
    {"RADIOSTATIONOWNER", "InternetRadioStationOwner"}, {"REMIXER", "Remixer"}, {"DISCNUMBER", "DiscNumber"},
    {"DISCTOTAL", "DiscTotal"}, {"TOTALDISCS", "DiscTotal"}, {"TRACKNUMBER", "TrackNumber"},
    {"TRACKTOTAL", "TrackTotal"}, {"TOTALTRACKS", "TrackTotal"}, {"RATING", "Popularimeter"},
    {"ITUNESADVISORY", "ParentalAdvisory"}, {"DATE", "RecordingDate"}, {"YEAR", "Year"},
    {"RELEASEDATE", "ReleaseDate"}, {"ORIGINALDATE", "OriginalReleaseDate"}, {"ISRC", "Isrc"},
    {"BARCODE", "Barcode"}, {"ACOUSTID_ID", "AcoustId"}, {"ACOUSTID_FINGERPRINT", "AcoustIdFingerprint"},
    {"CATALOGNUMBER", "CatalogNumber"}, {"WORK", "Work"}, {"MOVEMENTNAME", "Movement"},
    {"MOVEMENTNUMBER", "MovementNumber"}, {"MOVEMENTCOUNT", "MovementTotal"}, {"RELEASECOUNTRY", "ReleaseCountry"},
    {"MUSICBRAINZ_TRACKID", "MusicBrainzRecordingId"}, {"MUSICBRAINZ_RELEASETRACKID", "MusicBrainzTrackId"},
    {"MUSICBRAINZ_ALBUMID", "MusicBrainzReleaseId"}, {"MUSICBRAINZ_RELEASEGROUPID", "MusicBrainzReleaseGroupId"},
    {"MUSICBRAINZ_ARTISTID", "MusicBrainzArtistId"}, {"MUSICBRAINZ_ALBUMARTISTID", "MusicBrainzReleaseArtistId"},
    {"MUSICBRAINZ_WORKID", "MusicBrainzWorkId"}, {"RELEASETYPE", "MusicBrainzReleaseType"},
    {"COMPILATION", "FlagCompilation"}, {"PODCAST", "FlagPodcast"}, {"OWNER", "FileOwner"},
    {"TAGGINGDATE", "TaggingTime"}, {"LENGTH", "Length"}, {"ORIGINALFILENAME", "OriginalFileName"},
    {"MEDIA", "OriginalMediaType"}, {"ENCODEDBY", "EncodedBy"}, {"ENCODER", "EncoderSoftware"},
    {"ENCODING", "EncoderSettings"}, {"ENCODERSETTINGS", "EncoderSettings"}, {"ENCODINGTIME", "EncodingTime"},
    {"REPLAYGAIN_ALBUM_GAIN", "ReplayGainAlbumGain"}, {"REPLAYGAIN_ALBUM_PEAK", "ReplayGainAlbumPeak"},
    {"REPLAYGAIN_TRACK_GAIN", "ReplayGainTrackGain"}, {"REPLAYGAIN_TRACK_PEAK", "ReplayGainTrackPeak"},
    {"R128_TRACK_GAIN", "R128TrackGain"}, {"R128_ALBUM_GAIN", "R128AlbumGain"}, {"FILEWEBPAGE", "AudioFileUrl"},
    {"AUDIOSOURCEWEBPAGE", "AudioSourceUrl"}, {"COMMERCIALWEBPAGE", "CommercialInformationUrl"},
    {"COPYRIGHTURL", "CopyrightUrl"}, {"ARTISTWEBPAGE", "TrackArtistUrl"}, {"RADIOSTATIONWEBPAGE", "RadioStationUrl"},
    {"PAYMENTWEBPAGE", "PaymentUrl"}, {"PUBLISHERWEBPAGE", "PublisherUrl"}, {"GENRE", "Genre"},
    {"INITIALKEY", "InitialKey"}, {"COLOR", "Color"}, {"MOOD", "Mood"}, {"BPM", "Bpm"}, {"COPYRIGHT", "CopyrightMessage"},
    {"LICENSE", "License"}, {"PODCASTDESC", "PodcastDescription"}, {"PODCASTCATEGORY", "PodcastSeriesCategory"},
    {"PODCASTURL", "PodcastUrl"}, {"PODCASTID", "PodcastGlobalUniqueId"}, {"PODCASTKEYWORDS", "PodcastKeywords"},
    {"COMMENT", "Comment"}, {"DESCRIPTION", "Description"}, {"LANGUAGE", "Language"}, {"SCRIPT", "Script"},
    {"LYRICS", "Lyrics"}, {"UNSYNCEDLYRICS", "UnsyncLyrics"}, {"APPLEXID", "AppleXid"},
};

// Walks the table in order and answers with a pointer to the key, or null when nothing matches.
// Several properties may share one key (TOTALDISCS and DISCTOTAL both give DiscTotal), so the
// mapping cannot be reversed without choosing a synonym. Similar names need care as well:
// MUSICBRAINZ_TRACKID gives MusicBrainzRecordingId, while MUSICBRAINZ_RELEASETRACKID gives
// MusicBrainzTrackId.
const std::string_view* find(std::string_view property) {
    // The binding must stay a reference: the returned address then points into the static table
    // and stays valid for the whole run. A copy per round would leave the caller with a dangling
    // pointer.
    for (const auto& [name, key] : kProperties) {
        // The whole name has to match, so "title" finds TITLE but "TITLE " with a trailing space
        // does not. The first match wins, which makes a second entry for the same property
        // unreachable.
        if (unicode::equalsIgnoringAsciiCase(name, property)) return &key;
    }
    return nullptr;
}

}  // namespace

// An unknown name comes back with its own spelling and case: "album" gives AlbumTitle, but
// "MyField" stays "MyField". Callers that must tell the two outcomes apart ask hasGenericKey.
std::string genericKeyName(std::string_view property) {
    const auto* key = find(property);
    // The text is copied into a new string, so the result does not depend on how long the caller's
    // view lives.
    return std::string(key ? *key : property);
}

// Expects a reader property, not a generic key: "TITLE" gives true, while "TrackTitle" gives false
// because the search compares the property side of the table.
bool hasGenericKey(std::string_view property) { return find(property) != nullptr; }

}  // namespace tagsmith::media
