/*
 * Works out what kind of media a path is by matching its extension against a fixed table, and
 * turns to the file's leading bytes when the table gives no answer. The table lookups handle text
 * alone and touch no file, so a kind found by extension says nothing about whether the file
 * exists. The usability test goes furthest: it finds the kind, then runs that kind's preparation
 * and reads an exception as "not usable".
 */
#include "media_import/media_kind.h"

#include <array>
#include <exception>
#include <fstream>

#include "media_import/media_content.h"
#include "text/ascii_case.h"
#include "ultrastar/prepared_ultrastar_song.h"
#include "zip_metadata/ruzazid_zip_inspection.h"
#include "zarn/platform/path_status.h"

namespace zarn::core {
namespace {

// The array size must match the rows: a missing row would be filled with an empty extension, and
// that would match an empty lookup. The mp3 row reads as audio, no preparation, CDG companion,
// lyrics from a companion or tags.
constexpr std::array<MediaKind, 14> kMediaKinds{{
    {"avi", 1, 0, 0, 3},  {"flac", 0, 0, 0, 0}, {"m4a", 0, 0, 0, 0}, {"m4v", 1, 0, 0, 3},
    {"mkv", 1, 0, 0, 3},  {"mov", 1, 0, 0, 3},  {"mp3", 0, 0, 1, 1}, {"mp4", 1, 0, 0, 3},
    {"ogg", 0, 0, 0, 0},  {"opus", 0, 0, 0, 0}, {"wav", 0, 0, 0, 0}, {"webm", 1, 0, 0, 3},
    {"zip", 2, 1, 2, 3},  {"txt", 3, 2, 2, 2},
}};

const MediaKind& kindNamed(std::string_view extension) noexcept {
    for (const MediaKind& kind : kMediaKinds)
        if (kind.extension == extension) return kind;
    return kMediaKinds.front();
}

// Only `text` is folded, so `lower` must already be lower case: "MP3" matches "mp3", but an
// upper-case table row would never match.
bool equalsFolded(std::string_view text, std::string_view lower) noexcept {
    if (text.size() != lower.size()) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (asciiLower(text[i]) != lower[i]) return false;
    return true;
}

// The inspection's result is dropped; only whether it throws counts. The size query throws too, so
// a missing file ends in the handler.
bool zipInspects(const std::filesystem::path& path) {
    try {
        uint64_t size = std::filesystem::file_size(path);
        std::ifstream stream(path, std::ios::binary);
        if (!stream) return false;
        inspectRuzazidZip(stream, size, {});
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool ultraStarPrepares(const std::filesystem::path& path) {
    try {
        prepareUltraStarSong(path, {});
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

std::optional<MediaKind> mediaKindForExtension(std::string_view extension) noexcept {
    // One dot goes at most: "..mp3" becomes ".mp3" and finds no row.
    if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
    for (const MediaKind& kind : kMediaKinds)
        if (equalsFolded(extension, kind.extension)) return kind;
    return std::nullopt;
}

std::string lowerExtensionOf(const std::filesystem::path& path) {
    return lowerExtensionOfName(path.filename().native());
}

std::string lowerExtensionOfName(std::string_view name) {
    // As the standard library's extension(): ".", ".." and a leading dot
    // alone give none.
    if (name == "." || name == "..") return {};
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    // The dot stays in the result: "Song.v2.ZIP" gives ".zip", and "Song." gives "." alone, which
    // no row matches.
    return lowercaseAscii(std::string(name.substr(dot)));
}

std::optional<MediaKind> mediaKindOfFile(const std::filesystem::path& path) {
    std::string extension = lowerExtensionOf(path);
    if (!extension.empty())
        if (auto kind = mediaKindForExtension(extension)) return kind;
    // Reached only when the extension gave no row; a known extension has returned by now without a
    // look at the file.
    if (platform::pathStatusNoFollow(path).kind != platform::PathStatus::RegularFile) return std::nullopt;
    if (looksLikeMp4(path)) return kindNamed("mp4");
    if (looksLikeMp3(path)) return kindNamed("mp3");
    return std::nullopt;
}

bool isMediaExtension(const std::filesystem::path& path) { return isMediaExtensionText(lowerExtensionOf(path)); }

bool isMediaExtensionText(std::string_view lowerExtension) noexcept {
    if (lowerExtension.empty()) return false;
    auto kind = mediaKindForExtension(lowerExtension);
    return kind && kind->mediaClass != 3;
}

std::string mediaFormatText(const std::filesystem::path& path) {
    if (isMediaExtension(path)) return lowerExtensionOf(path).substr(1);
    if (looksLikeMp4(path)) return "mp4";
    if (looksLikeMp3(path)) return "mp3";
    return {};
}

bool isCdgExtension(const std::filesystem::path& path) { return lowerExtensionOf(path) == ".cdg"; }

bool needsCompanionCdg(std::string_view extension) noexcept {
    auto kind = mediaKindForExtension(extension);
    return kind && kind->graphics == 1;
}

bool isUsableSongFile(const std::filesystem::path& path) {
    try {
        if (platform::pathStatusNoFollow(path).kind != platform::PathStatus::RegularFile) return false;
        std::optional<MediaKind> kind = mediaKindOfFile(path);
        if (!kind) return false;
        if (kind->preparation == 2) return ultraStarPrepares(path);
        if (kind->preparation == 1) return zipInspects(path);
        // Kinds without preparation pass on being a regular file; when the extension named the
        // kind, their content has not been looked at.
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace zarn::core
