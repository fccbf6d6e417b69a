// The C entries of the single-file media checks: thin shells over the
// media kind table, the CDG companion lookup, the ZIP inspection and the
// UltraStar preparation, so the operator application runs the same code
// as the scan.
#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "media_import/companion_cdg_lookup.h"
#include "media_import/media_kind.h"
#include "ultrastar/prepared_ultrastar_song.h"
#include "zarn/media_checks.h"
#include "zip_metadata/ruzazid_zip_inspection.h"

namespace fs = std::filesystem;
using namespace zarn::core;

namespace {

// Accepts 1 to 65536 bytes. The null and length tests come first because memchr reads the whole
// range.
bool pathOf(const char* bytes, uint64_t length, fs::path& path) {
    if (bytes == nullptr || length == 0 || length > 65536) return false;
    // A zero byte inside would end the path early once it reaches a system call that takes a C
    // string, and a different file could be opened.
    if (std::memchr(bytes, 0, length) != nullptr) return false;
    path = fs::path(std::string(bytes, length));
    return true;
}

// Without a callback the result is an empty function, which must be tested before it is called, as
// findCompanionCdg does. The context pointer is captured as it is, so it has to stay valid for the
// whole entry call.
std::function<bool()> cancellation(zarn_cancel_fn cancel, void* context) {
    if (cancel == nullptr) return {};
    return [cancel, context] { return cancel(context) != 0; };
}

// The pointer leads into a string that lives no longer than the calling entry, so a receiver must
// copy what it wants to keep. The length is passed beside it.
void give(zarn_text_fn text, void* context, const std::string& value) {
    if (text != nullptr) text(value.data(), value.size(), context);
}

}  // namespace

// Answers 0 alike for bad arguments, an unrecognised file and an exception, and then leaves the
// row untouched: it is filled in a local and copied over whole at the end.
int32_t zarn_lib_media_kind_of_file(const char* path, uint64_t pathLength, ZarnMediaKindRow* row) noexcept {
    fs::path media;
    if (row == nullptr || !pathOf(path, pathLength, media)) return 0;
    try {
        const std::optional<MediaKind> kind = mediaKindOfFile(media);
        if (!kind) return 0;
        ZarnMediaKindRow out{};
        // A longer extension is cut to seven bytes; whatever the copy does not reach stays zero
        // from the initialisation above.
        std::memcpy(out.extension, kind->extension.data(), std::min<size_t>(kind->extension.size(), 7));
        out.mediaClass = kind->mediaClass;
        out.handling = kind->preparation;
        out.cdgCarrier = kind->graphics == 1 ? 1 : 0;
        out.lyricSource = kind->lyricsSource;
        *row = out;
        return 1;
    } catch (...) {
        return 0;
    }
}

// The lookup's status number goes out unchanged, so renumbering CompanionCdgLookup::Status would
// change what C callers receive. The text callback runs for Found alone; an ambiguous or failed
// lookup gives no path.
uint32_t zarn_lib_cdg_companion_find(const char* mediaPath, uint64_t pathLength, zarn_cancel_fn cancel,
                                     void* cancelContext, zarn_text_fn text, void* textContext) noexcept {
    fs::path media;
    if (!pathOf(mediaPath, pathLength, media)) return ZARN_CDG_FAILED;
    try {
        const CompanionCdgLookup lookup = findCompanionCdg(media, cancellation(cancel, cancelContext));
        if (lookup.status == CompanionCdgLookup::Found) give(text, textContext, lookup.path);
        return lookup.status;
    } catch (...) {
        return ZARN_CDG_FAILED;
    }
}

// Here the text callback carries only the reason of a failure; a success returns 1 without calling
// it.
int32_t zarn_lib_zip_inspect_file(const char* path, uint64_t pathLength, zarn_cancel_fn cancel, void* cancelContext,
                                  zarn_text_fn text, void* textContext) noexcept {
    fs::path archive;
    if (!pathOf(path, pathLength, archive)) {
        give(text, textContext, "Invalid ZIP ABI range");
        return 0;
    }
    try {
        std::error_code error;
        // The error_code form keeps a missing file from throwing, so the caller gets the fixed
        // message and not the library's wording.
        const uintmax_t size = fs::file_size(archive, error);
        if (error) {
            give(text, textContext, "Unable to read karaoke ZIP");
            return 0;
        }
        std::ifstream stream(archive, std::ios::binary);
        if (!stream) {
            give(text, textContext, "Unable to read karaoke ZIP");
            return 0;
        }
        // Only an exception counts as a refusal, and its what() text is handed on below. Coming
        // back normally is the whole proof of success.
        inspectRuzazidZip(stream, size, cancellation(cancel, cancelContext));
        return 1;
    } catch (const std::exception& refusal) {
        give(text, textContext, refusal.what());
        return 0;
    } catch (...) {
        give(text, textContext, "Unable to read karaoke ZIP");
        return 0;
    }
}

// The text callback serves both outcomes: the audio path with a return of 1, the reason with a
// return of 0. The caller must look at the return value before using the text.
int32_t zarn_lib_ultrastar_prepare_file(const char* path, uint64_t pathLength, zarn_cancel_fn cancel,
                                        void* cancelContext, zarn_text_fn text, void* textContext) noexcept {
    fs::path song;
    if (!pathOf(path, pathLength, song)) {
        give(text, textContext, "UltraStar must be a regular file");
        return 0;
    }
    try {
        const PreparedUltraStarSong prepared = prepareUltraStarSong(song, cancellation(cancel, cancelContext));
        give(text, textContext, prepared.audioPath.string());
        return 1;
    } catch (const std::exception& refusal) {
        give(text, textContext, refusal.what());
        return 0;
    } catch (...) {
        give(text, textContext, "Unable to read UltraStar");
        return 0;
    }
}
