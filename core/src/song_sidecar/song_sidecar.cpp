/*
 * Decides whether the JSON sidecar beside a song needs writing, builds its text and replaces the
 * file. One look at the path is kept as a snapshot; plannedSongSidecar judges it and gives either
 * nothing or the full new text, which writePlannedSongSidecar stores. Marks from the old sidecar
 * survive because the planner parses it and puts them into the new text. isSidecarCurrent applies
 * the planner's freshness test to a file it reads itself.
 */
#include "song_sidecar/song_sidecar.h"

#include <array>
#include <optional>

#include "bounded_json/json_object_reader.h"
#include "bounded_json/json_reader.h"
#include "bounded_json/json_tokens.h"
#include "song_sidecar/song_document.h"
#include "text/utf8.h"
#include "zarn/platform/bounded_read.h"
#include "zarn/platform/durable_file.h"
#include "zarn/platform/native_path.h"

namespace zarn::core {
namespace {

constexpr std::string_view kSchema = "zarn.song";

// The members the freshness test and the ownership test look at.
struct SidecarMembers {
    bool valid = false;  // one JSON object
    std::string schema;
    // These record presence alone: a "version" of null still sets hasVersion. Only the schema has
    // its value kept for comparison.
    bool hasSchema = false, hasVersion = false, hasHealth = false, hasFavorite = false;
};

SidecarMembers membersOf(std::string_view text) {
    static constexpr std::array<std::string_view, 4> kWanted = {"schema", "version", "filePairHealth",
                                                                "venueFavorite"};
    SidecarMembers found;
    std::vector<JsonObjectMember> members;
    if (readJsonObjectMembers(text, kWanted, members).reason != ZARN_REASON_ACCEPTED) return found;
    found.valid = true;
    for (const JsonObjectMember& member : members) {
        if (member.name == "schema") {
            found.hasSchema = true;
            decodeJsonStringToken(text.substr(member.valueOffset, member.valueLength), found.schema);
        }
        // The earlier value is kept by the or, because each pass sees one member and would
        // otherwise clear what a previous pass found.
        found.hasVersion = found.hasVersion || member.name == "version";
        found.hasHealth = found.hasHealth || member.name == "filePairHealth";
        found.hasFavorite = found.hasFavorite || member.name == "venueFavorite";
    }
    return found;
}

// The decoded top-level "mediaPath" string, through the recording adapters.
std::optional<std::string> mediaPathOf(std::string_view text) {
    std::optional<std::string_view> token = scanJsonTokens(text, "mediaPath");
    // A value such as null or 12 is turned away by its first byte. The empty test must come first,
    // since front() on an empty view is undefined.
    if (!token || token->empty() || token->front() != '"') return std::nullopt;
    return decodeJsonString(*token);
}

// Artist and title are not compared, so a sidecar whose artist differs from the song's record
// still counts as current and is left alone. The value of the schema is not looked at here either;
// the planner checks it beforehand.
bool currentText(std::string_view text, std::string_view mediaPath, const SidecarMembers& members) {
    std::optional<std::string> path = mediaPathOf(text);
    return path && *path == mediaPath && members.hasSchema && members.hasVersion && members.hasHealth &&
           members.hasFavorite;
}

void appendEscaped(std::string& out, std::string_view text) {
    for (char byte : text) {
        switch (byte) {
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            // Other control bytes become spaces. The cast matters where char is signed: bytes from
            // 0x80 up would be negative, and every non-ASCII letter would turn into spaces.
            default: out += static_cast<unsigned char>(byte) < 0x20 ? ' ' : byte;
        }
    }
}

// The schema written here must equal kSchema, or the planner would refuse to touch its own files
// later. The four members that currentText looks for must also be present, or the sidecar would
// never count as current.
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
    // The dot is searched in the whole path, so one in a folder name must be ruled out: "a.b/song"
    // has its dot at 1 and its name at 4, and becomes "a.b/song.json". In "m/.hid" both are 2,
    // giving "m/.hid.json", while "m/Song.mp3" becomes "m/Song.json".
    if (dot == std::string_view::npos || dot <= nameStart) return path + ".json";
    path.resize(dot);
    return path + ".json";
}

std::optional<std::string> readSidecarText(const std::string& sidecarPath) {
    return platform::readBoundedFile(platform::nativePathFromUtf8(sidecarPath).valueOrThrow(), kSongSidecarReadLimit)
        .toOptional();
}

bool isSidecarCurrent(const std::string& sidecarPath, std::string_view mediaPath) {
    std::optional<std::string> text = readSidecarText(sidecarPath);
    return text && currentText(*text, mediaPath, membersOf(*text));
}

SidecarSnapshot takeSidecarSnapshot(const std::string& sidecarPath) {
    SidecarSnapshot snapshot;
    snapshot.status = platform::pathStatusNoFollow(sidecarPath);
    // Read through a link too: the song's names come from whatever it
    // points at, while the writer leaves the link itself alone.
    if (snapshot.status.kind != platform::PathStatus::Missing) snapshot.text = readSidecarText(sidecarPath);
    return snapshot;
}

void writeSongSidecar(const Song& song) {
    // Tested before the snapshot is taken because reading the sidecar throws for a path that is
    // not UTF-8.
    if (song.cdgPath.empty() || !isValidUtf8(song.path)) return;
    writeSongSidecar(song, takeSidecarSnapshot(sidecarPathFor(song.path)));
}

void writeSongSidecar(const Song& song, const SidecarSnapshot& existing) {
    if (std::optional<std::string> text = plannedSongSidecar(song, existing)) writePlannedSongSidecar(song, *text);
}

std::optional<std::string> plannedSongSidecar(const Song& song, const SidecarSnapshot& existing) {
    if (song.cdgPath.empty() || !isValidUtf8(song.path)) return std::nullopt;
    std::string sidecarPath = sidecarPathFor(song.path);
    // Both marks start as false, which is what a song with no earlier sidecar gets.
    SongDocument previous;

    if (existing.status.kind == platform::PathStatus::RegularFile) {
        // Only a song sidecar of this system is ever replaced; links, folders,
        // FIFOs and files of other programs stay as they are.
        const std::optional<std::string>& text = existing.text;
        // A regular file that could not be read, or that is over the limit, cannot be recognised
        // as a song sidecar and is left as it is.
        if (!text) return std::nullopt;
        SidecarMembers members = membersOf(*text);
        // A file without a schema fails here too, since its schema stays empty.
        if (!members.valid || members.schema != kSchema) return std::nullopt;
        if (currentText(*text, song.path, members)) return std::nullopt;
        // Ownership counts only if the owner's path leads to this same sidecar. With owner
        // "/a/Song.mp3" and song "/b/Song.m4a" the sidecar paths differ, so the file is taken
        // over.
        std::optional<std::string> owner = mediaPathOf(*text);
        // Song.mp3 and Song.m4a share Song.json: the first one's sidecar
        // stays while its media file is there, so scans never take turns
        // rewriting it and dropping each other's marks.
        if (owner && !owner->empty() && *owner != song.path && sidecarPathFor(*owner) == sidecarPath &&
            platform::pathStatusNoFollow(*owner).kind == platform::PathStatus::RegularFile)
            return std::nullopt;
        // Marks carry over when the old mediaPath matches or is empty. A sidecar taken over from
        // another media file parses as empty, so its marks are dropped.
        previous = parseSongDocument(*text, song.path);
    } else if (existing.status.kind != platform::PathStatus::Missing) {
        return std::nullopt;
    }
    return sidecarText(song, previous.venueFavorite, previous.filePairHealthBad);
}

void writePlannedSongSidecar(const Song& song, const std::string& text) {
    std::filesystem::path target = platform::nativePathFromUtf8(sidecarPathFor(song.path)).valueOrThrow();
    std::filesystem::path folder = target.parent_path();
    // A bare file name has no parent part, and the folder test is skipped for it.
    if (!folder.empty()) {
        std::error_code error;
        // The error_code form keeps a failing lookup from throwing. A folder that is gone is not
        // created again.
        if (!std::filesystem::is_directory(folder, error)) return;
    }
    // A failed write leaves the earlier sidecar; the next scan tries again.
    (void)platform::replaceFile(target, text);
}

}  // namespace zarn::core
