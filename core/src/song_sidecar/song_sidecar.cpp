#include "song_sidecar/song_sidecar.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <optional>

#include "bounded_json/json_object_reader.h"
#include "bounded_json/json_reader.h"
#include "bounded_json/json_tokens.h"
#include "generation/bounded_file.h"
#include "platform/atomic_file_replace.h"
#include "platform/native_path.h"
#include "song_sidecar/song_document.h"
#include "text/utf8.h"

namespace zarn::core {
namespace {

constexpr std::string_view kSchema = "zarn.song";

bool currentText(std::string_view text, std::string_view mediaPath) {
    std::optional<std::string_view> path = scanJsonTokens(text, "mediaPath");
    if (!path || path->empty() || path->front() != '"') return false;
    std::optional<std::string> decoded = decodeJsonString(*path);
    if (!decoded || *decoded != mediaPath) return false;
    for (std::string_view member : {"schema", "version", "filePairHealth", "venueFavorite"})
        if (!scanJsonTokens(text, member)) return false;
    return true;
}

// The schema and media path of a text that is a song sidecar of this
// system; nothing for any other file.
std::optional<std::string> ownSidecarMediaPath(std::string_view text) {
    static constexpr std::array<std::string_view, 2> kWanted = {"schema", "mediaPath"};
    std::vector<JsonObjectMember> members;
    if (readJsonObjectMembers(text, kWanted, members).reason != ZARN_REASON_ACCEPTED) return std::nullopt;
    std::string schema, mediaPath;
    for (const JsonObjectMember& member : members) {
        std::string_view token = text.substr(member.valueOffset, member.valueLength);
        decodeJsonStringToken(token, member.name == "schema" ? schema : mediaPath);
    }
    if (schema != kSchema) return std::nullopt;
    return mediaPath;
}

bool isRegularFileNoFollow(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

void appendEscaped(std::string& out, std::string_view text) {
    for (char byte : text) {
        switch (byte) {
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default: out += static_cast<unsigned char>(byte) < 0x20 ? ' ' : byte;
        }
    }
}

std::string sidecarText(const Song& song, bool venueFavorite, bool filePairHealthBad) {
    std::string text = "{\n  \"schema\": \"zarn.song\",\n  \"version\": 1,\n  \"artist\": \"";
    appendEscaped(text, song.artist);
    text += "\",\n  \"songTitle\": \"";
    appendEscaped(text, song.title);
    text += "\",\n  \"mediaPath\": \"";
    appendEscaped(text, song.path);
    text += "\",\n  \"venueFavorite\": ";
    text += venueFavorite ? "true" : "false";
    text += ",\n  \"filePairHealth\": \"";
    text += filePairHealthBad ? "BAD" : "OK";
    text += "\"\n}\n";
    return text;
}

}  // namespace

std::string sidecarPathFor(std::string_view mediaPath) {
    size_t nameStart = mediaPath.rfind('/');
    nameStart = nameStart == std::string_view::npos ? 0 : nameStart + 1;
    size_t dot = mediaPath.rfind('.');
    std::string path(mediaPath);
    if (dot == std::string_view::npos || dot <= nameStart) return path + ".json";
    path.resize(dot);
    return path + ".json";
}

bool isSidecarCurrent(const std::string& sidecarPath, std::string_view mediaPath) {
    std::optional<std::string> text = readBoundedFile(sidecarPath, kSongSidecarReadLimit);
    return text && currentText(*text, mediaPath);
}

void writeSongSidecar(const Song& song) {
    if (song.cdgPath.empty() || !isValidUtf8(song.path)) return;
    std::string sidecarPath = sidecarPathFor(song.path);
    SongDocument previous;

    struct stat status {};
    if (::lstat(sidecarPath.c_str(), &status) == 0) {
        // Only a song sidecar of this system is ever replaced; links, folders,
        // FIFOs and files of other programs stay as they are.
        if (!S_ISREG(status.st_mode)) return;
        std::optional<std::string> text = readBoundedFile(sidecarPath, kSongSidecarReadLimit);
        if (!text) return;
        std::optional<std::string> owner = ownSidecarMediaPath(*text);
        if (!owner) return;
        if (currentText(*text, song.path)) return;
        // Song.mp3 and Song.m4a share Song.json: the first one's sidecar
        // stays while its media file is there, so scans never take turns
        // rewriting it and dropping each other's marks.
        if (!owner->empty() && *owner != song.path && sidecarPathFor(*owner) == sidecarPath &&
            isRegularFileNoFollow(*owner))
            return;
        previous = parseSongDocument(*text, song.path);
    } else if (errno != ENOENT) {
        return;
    }

    std::filesystem::path target = widePathFromUtf8(sidecarPath);
    std::filesystem::path folder = target.parent_path();
    if (!folder.empty()) {
        std::error_code error;
        if (!std::filesystem::is_directory(folder, error)) return;
    }
    std::filesystem::path temporary = target;
    temporary += ".tmp";
    replaceFileAtomically(target, temporary, sidecarText(song, previous.venueFavorite, previous.filePairHealthBad));
}

}  // namespace zarn::core
