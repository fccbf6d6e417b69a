/*
 * Builds a Song from one media path. The scan and single-file entry points each settle the path,
 * stem and sidecar, then share one builder for names, format, provider and ZIP identity. Names
 * start as a guess from the stem, give way to non-empty sidecar fields, and for an UltraStar text
 * give way again to its headers. The CDG companion is set last, because it depends on the format
 * found before.
 */
#include "media_import/song_from_media_file.h"

#include <fstream>
#include <stdexcept>
#include <system_error>

#include "boundary/boundary_rejection.h"
#include "library_search/core_text.h"
#include "media_header/media_header_checks.h"
#include "media_import/companion_cdg_lookup.h"
#include "media_import/media_kind.h"
#include "provider/provider_code.h"
#include "settings/setting_text.h"
#include "song_sidecar/song_document.h"
#include "song_sidecar/song_sidecar.h"
#include "text/ascii_case.h"
#include "ultrastar/prepared_ultrastar_song.h"
#include "zip_metadata/ruzazid_zip_inspection.h"

namespace zarn::core {
namespace {

// Tried in this order, and the first that yields a pair wins: "A - B / C" becomes artist "A" and
// title "B / C". The spaces keep a hyphen inside a word from splitting a name at this stage.
constexpr std::string_view kNameSeparators[] = {" - ", " -- ", " / ", " | "};
constexpr std::string_view kFallbackSeparators[] = {"_", "-"};
constexpr std::string_view kWordSeparator = " by ";

// The pieces are views into `text`, which must outlive them. Without a separator the result is one
// piece holding the whole text; neighbouring separators give empty pieces.
std::vector<std::string_view> splitAt(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (size_t at; (at = text.find(separator, start)) != std::string_view::npos; start = at + separator.size())
        pieces.push_back(text.substr(start, at - start));
    pieces.push_back(text.substr(start));
    return pieces;
}

SongNameParts cleaned(SongNameParts parts) {
    return {cleanSongText(std::move(parts.artist)), cleanSongText(std::move(parts.title))};
}

struct SongNames {
    std::string artist;
    std::string title;
    std::string format;
    bool ultraStar = false;
};

// Names and format of the file at the stored path `p` with stem `stem`.
SongNames namesOf(const std::filesystem::path& p, const std::string& stem, const SongDocument& sidecar,
                  std::string& provider) {
    RuzazidProviderMatch match = resolveRuzazidProvider(stem);
    provider = std::move(match.code);
    SongNameParts parts = songNamePartsFromStem(match.remainder);
    // Each sidecar field overrides on its own, so a sidecar with only a title keeps the artist
    // from the file name.
    if (!sidecar.artist.empty()) parts.artist = sidecar.artist;
    if (!sidecar.songTitle.empty()) parts.title = sidecar.songTitle;
    SongNames names{cleanSongText(cleanCoreText(std::move(parts.artist))),
                    cleanSongText(cleanCoreText(std::move(parts.title))), mediaFormatText(p), false};
    // The headers replace sidecar names as well, and are stored as the parser gives them, without
    // the cleaning applied above.
    if (lowerExtensionOf(p) == ".txt") {
        PreparedUltraStarSong song = prepareUltraStarSong(p, {});
        // The parser refuses a text without both headers.
        names.title = song.timeline.headers.at("TITLE");
        names.artist = song.timeline.headers.at("ARTIST");
        names.format = "ultrastar";
        names.ultraStar = true;
    }
    return names;
}

Song songOf(int32_t id, const std::filesystem::path& p, const std::string& stem, const SongDocument& sidecar) {
    Song song;
    song.id = id;
    song.path = p.string();
    SongNames names = namesOf(p, stem, sidecar, song.ruzazidProvider);
    // A title that cleans away to nothing falls back to the raw stem, so the song still has the
    // file's name to show.
    song.title = names.title.empty() ? stem : std::move(names.title);
    song.artist = std::move(names.artist);
    song.format = std::move(names.format);
    song.zipIdentity = ruzazidZipIdentityOf(p);
    return song;
}

}  // namespace

std::string cleanSongText(std::string text) {
    for (char& byte : text) {
        // Plain char may be signed; without the cast, bytes of 128 and above could compare below
        // 32 and UTF-8 letters would turn into spaces.
        auto value = static_cast<unsigned char>(byte);
        if (value < 32 || value == 127) byte = ' ';
        switch (byte) {
            case '<': case '>': case ':': case '"': case '\\': case '|': case '?': case '*': byte = ' '; break;
            default: break;
        }
    }
    // Trimming and collapsing must follow the replacements, which create new spaces: "A: B"
    // becomes "A", two spaces, "B", and then "A B".
    return rewriteBoundary(BoundaryTarget::SpaceRuns, cleanCoreText(std::move(text)));
}

SongNameParts namePairFromParts(const std::vector<std::string_view>& pieces, std::string_view separator) {
    if (pieces.size() < 2) return {};
    size_t artistPiece = 0;
    // A leading catalogue code is skipped only when two more pieces remain for artist and title.
    // With just two pieces the first is taken as the artist, whatever it looks like.
    if (pieces.size() >= 3 && looksLikeCatalogueCode(cleanCoreText(std::string(pieces[0])))) artistPiece = 1;
    std::string artist = cleanCoreText(std::string(pieces[artistPiece]));
    std::string title;
    for (size_t i = artistPiece + 1; i < pieces.size(); ++i) {
        if (pieces[i].empty()) continue;
        // The title gets its own separators back: pieces "A", "B", "C" with " - " give the title
        // "B - C", while "A", "", "B" give just "B".
        if (!title.empty()) title += separator;
        title += pieces[i];
    }
    title = cleanCoreText(std::move(title));
    // Both parts are filled or both are empty, which is why callers test the title alone.
    if (artist.empty() || title.empty()) return {};
    return {std::move(artist), std::move(title)};
}

SongNameParts songNamePartsFromStem(std::string_view stem) {
    std::string text = cleanCoreText(std::string(stem));
    if (text.empty()) return {};
    for (std::string_view separator : kNameSeparators) {
        SongNameParts pair = namePairFromParts(splitAt(text, separator), separator);
        // Cleaning waits until the split is done, since it turns '|' into a space and would
        // destroy the " | " separator.
        if (!pair.title.empty()) return cleaned(std::move(pair));
    }
    if (text.size() > 3) {
        std::string lower = text;
        // Folding byte by byte keeps the length, so a position found in `lower` is also valid in
        // `text`.
        for (char& byte : lower) byte = asciiLower(byte);
        size_t at = lower.find(kWordSeparator);
        if (at != std::string::npos) {
            // The order is reversed here: the title stands before " by " and the artist after it.
            // The first match splits, so "One by Two by Three" gives the title "One" and the
            // artist "Two by Three".
            SongNameParts pair{cleanCoreText(text.substr(at + kWordSeparator.size())), cleanCoreText(text.substr(0, at))};
            if (!pair.artist.empty() && !pair.title.empty()) return cleaned(std::move(pair));
        }
    }
    for (std::string_view separator : kFallbackSeparators) {
        std::vector<std::string_view> pieces = splitAt(text, separator);
        // A bare '_' or '-' counts only when it occurs once: "a_b" splits, while "a_b_c" is left
        // alone and '-' is tried next.
        if (pieces.size() != 2) continue;
        SongNameParts pair = namePairFromParts(pieces, separator);
        if (!pair.title.empty()) return cleaned(std::move(pair));
    }
    return cleaned({std::string(), std::move(text)});
}

std::string fileStemOf(std::string_view path) {
    size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot != 0) name = name.substr(0, dot);
    return std::string(name);
}

std::shared_ptr<const RuzazidZipIdentity> ruzazidZipIdentityOf(const std::filesystem::path& path) {
    if (lowerExtensionOf(path) != ".zip") return nullptr;
    std::error_code error;
    std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
    // A missing file is let through to the next check, so it is refused with the same exception as
    // a folder or a link. Other query errors keep their own code.
    if (error && error != std::errc::no_such_file_or_directory)
        throw std::filesystem::filesystem_error("symlink_status", path, error);
    if (!std::filesystem::is_regular_file(status)) throw std::invalid_argument("Ruzazid ZIP must be a regular file");
    std::ifstream stream(path, std::ios::binary);
    if (!stream) throw std::invalid_argument("Unable to read karaoke ZIP identity");
    uint64_t size = std::filesystem::file_size(path, error);
    if (error) throw std::filesystem::filesystem_error("file_size", path, error);
    RuzazidZipInspection inspection = inspectRuzazidZip(stream, size, {});
    auto identity = std::make_shared<RuzazidZipIdentity>();
    identity->audio = ZipMember{inspection.mp3.name, inspection.mp3.crc32, inspection.mp3.uncompressedSize};
    identity->graphics = ZipMember{inspection.cdg.name, inspection.cdg.crc32, inspection.cdg.uncompressedSize};
    return identity;
}

Song songFromScannedFile(int32_t id, const std::filesystem::path& mediaPath,
                         const std::filesystem::path& companionPath) {
    std::string sidecarPath = sidecarPathFor(mediaPath.lexically_normal().string());
    return songFromScannedFile(id, mediaPath, companionPath, readSidecarText(sidecarPath));
}

Song songFromScannedFile(int32_t id, const std::filesystem::path& mediaPath,
                         const std::filesystem::path& companionPath, const std::optional<std::string>& sidecarText) {
    std::filesystem::path p = mediaPath.lexically_normal();
    // No sidecar means an empty document, whose blank fields leave the names from the file name in
    // place.
    SongDocument sidecar = sidecarText ? parseSongDocument(*sidecarText, p.string()) : SongDocument{};
    Song song = songOf(id, p, p.stem().string(), sidecar);
    if (song.format != "ultrastar" && !companionPath.empty()) song.cdgPath = companionPath.lexically_normal().string();
    return song;
}

Song songFromMediaFile(int32_t id, const std::string& path, bool companionLookup) {
    std::error_code error;
    std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::path(path), error);
    if (error || p.empty()) p = path;
    // The stem comes from `path` as given, while the stored path and the sidecar use the resolved
    // one. A song added through a link is therefore named after the link but keeps its target's
    // path.
    Song song = songOf(id, p, fileStemOf(path), readSongSidecar(p.string()));
    if (song.format != "ultrastar" && companionLookup) song.cdgPath = findCompanionCdg(p, {}).path;
    return song;
}

}  // namespace zarn::core
