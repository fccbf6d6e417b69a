/*
 * Parses a song sidecar's JSON text behind a C interface and copies the outcome into a C++ value.
 * The C entry checks its arguments, picks the wanted members out of the object and fills the
 * caller's slot with views into the handle it returns, so those views end with the handle.
 * parseSongDocument keeps the handle just long enough to copy the texts, and readSongSidecar puts
 * the file read in front of it. Text that is refused as a JSON object gives an empty document,
 * while refused arguments give a null handle.
 */
#include "song_sidecar/song_document.h"

#include <array>
#include <memory>
#include <vector>
#include <new>
#include <stdexcept>

#include "boundary/view_check.h"
#include "bounded_json/json_object_reader.h"
#include "bounded_json/json_reader.h"
#include "song_sidecar/song_sidecar.h"
#include "zarn/song_document.h"

// Backing store for the views handed out in ZarnSongDocument. Its strings must not change once the
// views are taken.
struct zarn_song_document {
    std::string artist;
    std::string songTitle;
    std::string mediaPath;
};

using namespace zarn::core;

namespace {

// Each name needs its own branch in the parse loop, apart from "venueFavorite", which takes the
// final else. A name added here without a branch would be read as the favourite mark.
constexpr std::array<std::string_view, 5> kMembers = {"mediaPath", "artist", "songTitle", "filePairHealth",
                                                       "venueFavorite"};

// Reads "b", "a", "d" in any case once control bytes are spaces and the
// ends are trimmed of bytes up to 0x20.
bool readsBad(std::string text) {
    // This pass is what lets 0x7F be trimmed, since it lies above the 0x20 limit of the loops
    // below. A text of 0x7F, "Bad", newline thus reads as bad.
    for (char& byte : text)
        if (static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F) byte = ' ';
    size_t first = 0;
    size_t last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= 0x20) ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= 0x20) --last;
    // Exactly three bytes must remain, so " BAD " matches while "b ad" and "bad!" do not.
    if (last - first != 3) return false;
    auto lower = [](char byte) { return (byte >= 'A' && byte <= 'Z') ? static_cast<char>(byte - 'A' + 'a') : byte; };
    return lower(text[first]) == 'b' && lower(text[first + 1]) == 'a' && lower(text[first + 2]) == 'd';
}

ZarnByteView viewOf(const std::string& text) noexcept { return ZarnByteView{text.data(), text.size()}; }

}  // namespace

extern "C" zarn_song_document* zarn_lib_song_document_parse(const char* document, uint64_t documentLength,
                                                            const char* expectedPath, uint64_t expectedLength,
                                                            ZarnSongDocument* out) noexcept {
    if (documentLength > kSongSidecarReadLimit || !viewWellFormed(document, documentLength) ||
        !viewWellFormed(expectedPath, expectedLength) || !slotWellFormed(out) ||
        viewsOverlap(out, sizeof(*out), document, documentLength) ||
        viewsOverlap(out, sizeof(*out), expectedPath, expectedLength))
        return nullptr;
    // The nothrow form reports a failed allocation as a null handle, the same answer as for
    // refused arguments.
    auto* result = new (std::nothrow) zarn_song_document;
    if (result == nullptr) return nullptr;
    std::string_view text(documentLength == 0 ? "" : document, documentLength);
    std::string_view expected(expectedLength == 0 ? "" : expectedPath, expectedLength);

    std::vector<JsonObjectMember> members;
    uint32_t flags = 0;
    // On refusal the strings stay empty and the flags 0, and the caller still gets a handle that
    // must be freed.
    if (readJsonObjectMembers(text, kMembers, members).reason == ZARN_REASON_ACCEPTED) {
        std::string health;
        for (const JsonObjectMember& member : members) {
            // The token is the raw JSON text of the value. For the favourite mark only the bare
            // word true counts; "true" in quotes or the number 1 leaves the flag clear.
            std::string_view token = text.substr(member.valueOffset, member.valueLength);
            if (member.name == "mediaPath") decodeJsonStringToken(token, result->mediaPath);
            else if (member.name == "artist") decodeJsonStringToken(token, result->artist);
            else if (member.name == "songTitle") decodeJsonStringToken(token, result->songTitle);
            else if (member.name == "filePairHealth") decodeJsonStringToken(token, health);
            else if (token == "true") flags |= ZARN_SONG_DOCUMENT_VENUE_FAVORITE;
        }
        if (readsBad(health)) flags |= ZARN_SONG_DOCUMENT_FILE_PAIR_HEALTH_BAD;
        // A sidecar without a mediaPath is accepted for whichever file was asked about. A
        // different path, compared byte for byte, discards the texts and both marks.
        if (!result->mediaPath.empty() && result->mediaPath != expected) {
            *result = zarn_song_document{};  // another file's sidecar: ignored whole
            flags = 0;
        }
    }
    // Must follow the discard above, or a foreign sidecar would still claim to have text. A
    // document holding just the favourite mark does not set this flag.
    if (!result->artist.empty() || !result->songTitle.empty() || !result->mediaPath.empty())
        flags |= ZARN_SONG_DOCUMENT_HAS_TEXT;
    out->artist = viewOf(result->artist);
    out->songTitle = viewOf(result->songTitle);
    out->mediaPath = viewOf(result->mediaPath);
    out->flags = flags;
    return result;
}

extern "C" void zarn_lib_song_document_free(zarn_song_document* document) noexcept { delete document; }

namespace zarn::core {
namespace {

std::string copyView(const ZarnByteView& view, uint64_t documentLength) {
    if (view.length > documentLength || (view.length != 0 && view.data == nullptr))
        throw std::runtime_error("Sidecar view from the core library is invalid");
    return std::string(view.data == nullptr ? "" : view.data, view.length);
}

}  // namespace

SongDocument parseSongDocument(std::string_view document, std::string_view expectedMediaPath) {
    ZarnSongDocument out{};
    // The deleter frees the handle even when copyView throws. The texts are copied below while it
    // is still alive.
    std::unique_ptr<zarn_song_document, void (*)(zarn_song_document*)> handle(
        zarn_lib_song_document_parse(document.data(), document.size(), expectedMediaPath.data(),
                                     expectedMediaPath.size(), &out),
        zarn_lib_song_document_free);
    SongDocument result;
    if (handle == nullptr) return result;
    result.artist = copyView(out.artist, document.size());
    result.songTitle = copyView(out.songTitle, document.size());
    result.mediaPath = copyView(out.mediaPath, document.size());
    result.filePairHealthBad = (out.flags & ZARN_SONG_DOCUMENT_FILE_PAIR_HEALTH_BAD) != 0;
    result.venueFavorite = (out.flags & ZARN_SONG_DOCUMENT_VENUE_FAVORITE) != 0;
    result.hasText = (out.flags & ZARN_SONG_DOCUMENT_HAS_TEXT) != 0;
    return result;
}

SongDocument readSongSidecar(const std::string& mediaPath) {
    std::optional<std::string> text = readSidecarText(sidecarPathFor(mediaPath));
    if (!text) return {};
    return parseSongDocument(*text, mediaPath);
}

}  // namespace zarn::core
