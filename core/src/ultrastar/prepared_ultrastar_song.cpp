/*
 * Prepares a song in one call: reads the song file in bounded chunks, parses it, then resolves the
 * audio file named by the parsed timeline and checks its extension, size and readability. A failed
 * check throws, so a returned song has passed them all. Cancellation is polled along the way,
 * between read chunks and path elements too, and surfaces as std::invalid_argument just like a
 * refusal.
 */
#include "ultrastar/prepared_ultrastar_song.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace zarn::core {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kSongTextLimit = 262144;
constexpr std::streamsize kReadChunk = 65536;
constexpr uint64_t kAudioSizeLimit = 268435456;
constexpr std::array<std::string_view, 6> kAudioExtensions = {".mp3", ".wav", ".flac", ".ogg", ".m4a", ".opus"};

void stopIfCancelled(const CancellationCheck& cancelled) {
    // The check is tested before the call because calling an empty std::function throws
    // std::bad_function_call.
    if (cancelled && cancelled()) throw std::invalid_argument("UltraStar preparation cancelled");
}

// Examines a path without following links; not-found comes back as such.
fs::file_status examine(const fs::path& path) {
    std::error_code error;
    fs::file_status status = fs::symlink_status(path, error);
    if (error && status.type() != fs::file_type::not_found)
        throw fs::filesystem_error("symlink_status", path, error);
    return status;
}

fs::path canonicalOf(const fs::path& path) {
    std::error_code error;
    fs::path resolved = fs::canonical(path, error);
    if (error) throw fs::filesystem_error("canonical", path, error);
    return resolved;
}

uint64_t sizeOf(const fs::path& path) {
    std::error_code error;
    uint64_t size = fs::file_size(path, error);
    if (error) throw fs::filesystem_error("file_size", path, error);
    return size;
}

std::string readSongText(const fs::path& songPath, const CancellationCheck& cancelled) {
    // Links are not followed here, so a song path that is itself a symbolic link is refused as
    // well.
    if (examine(songPath).type() != fs::file_type::regular)
        throw std::invalid_argument("UltraStar must be a regular file");
    uint64_t size = sizeOf(songPath);
    if (size > kSongTextLimit) throw std::invalid_argument("UltraStar exceeds text limit");
    std::ifstream stream(songPath, std::ios::binary);
    if (!stream.is_open()) throw std::invalid_argument("Unable to read UltraStar");
    std::string text;
    text.reserve(size);
    std::array<char, kReadChunk> chunk;
    while (stream.good()) {
        stopIfCancelled(cancelled);
        stream.read(chunk.data(), kReadChunk);
        auto count = static_cast<uint64_t>(stream.gcount());
        // The file can grow after its size was taken, so the limit is enforced again on the bytes
        // actually read.
        if (text.size() + count > kSongTextLimit) throw std::invalid_argument("UltraStar exceeds text limit");
        text.append(chunk.data(), count);
    }
    // A read that hits the end of the file sets eof; leaving the loop without it means the read
    // failed midway.
    if (!stream.eof()) throw std::invalid_argument("Unable to read UltraStar");
    return text;
}

std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Walks the reference from the song folder, refusing any symbolic link on
// the way, then proves the file lies inside the folder.
fs::path resolveAudio(const fs::path& folder, std::string reference, const CancellationCheck& cancelled) {
    // Backslashes become separators so that a reference such as sub\a.mp3 is walked element by
    // element.
    std::replace(reference.begin(), reference.end(), '\\', '/');
    fs::path partial = folder;
    for (const fs::path& element : fs::path(reference)) {
        stopIfCancelled(cancelled);
        // For sub/a.mp3 this visits folder/sub, then folder/sub/a.mp3. An absolute element
        // replaces `folder` altogether, which is why containment still has to be proven below.
        partial /= element;
        if (examine(partial).type() == fs::file_type::symlink)
            throw std::invalid_argument("UltraStar audio cannot traverse symlinks");
    }
    // An empty reference adds no element, leaves the folder itself here and is refused as not a
    // regular file.
    if (examine(partial).type() != fs::file_type::regular) throw std::invalid_argument("UltraStar audio is missing");
    fs::path audio = canonicalOf(partial);
    // Both paths are canonical, so comparing them as text is enough: /songs/x.mp3 relative to
    // /songs/a is ../x.mp3 and is refused.
    fs::path inside = audio.lexically_relative(folder);
    if (inside.empty() || *inside.begin() == "..")
        throw std::invalid_argument("UltraStar audio escapes song directory");
    return audio;
}

}  // namespace

PreparedUltraStarSong prepareUltraStarSong(const fs::path& songPath, const CancellationCheck& cancelled) {
    stopIfCancelled(cancelled);
    PreparedUltraStarSong song;
    song.text = readSongText(songPath, cancelled);
    song.timeline = parseUltraStarLyrics(song.text);

    fs::path parent = songPath.parent_path();
    // A bare file name has an empty parent, which stands for the current directory.
    fs::path folder = canonicalOf(parent.empty() ? fs::path(".") : parent);
    fs::path audio = resolveAudio(folder, song.timeline.audio, cancelled);

    // Taken from the resolved file and lower-cased, so .MP3 passes like .mp3.
    std::string extension = lowerAscii(audio.extension().string());
    if (std::find(kAudioExtensions.begin(), kAudioExtensions.end(), extension) == kAudioExtensions.end())
        throw std::invalid_argument("Unsupported UltraStar audio reference");
    uint64_t size = sizeOf(audio);
    if (size == 0 || size > kAudioSizeLimit) throw std::invalid_argument("UltraStar audio exceeds preload bounds");
    {
        // Opening the file shows that it can be read now; the stream closes at the end of this
        // block.
        std::ifstream probe(audio, std::ios::binary);
        if (!probe.is_open()) throw std::invalid_argument("UltraStar audio is unreadable");
    }
    stopIfCancelled(cancelled);
    song.audioPath = std::move(audio);
    return song;
}

}  // namespace zarn::core
