#include "media_import/song_from_media_file.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "media_import/media_kind.h"
#include "provider/provider_code.h"
#include "settings/setting_text.h"
#include "text/ascii_case.h"
#include "zip_metadata/ruzazid_zip_inspection.h"

namespace zarn::core {
namespace {

std::string canonicalPathText(const std::string& path) {
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(std::filesystem::path(path), error);
    if (error || canonical.empty()) return path;
    return canonical.string();
}

std::string_view fileNameOf(std::string_view path) noexcept {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view extensionOf(std::string_view path) noexcept {
    std::string_view name = fileNameOf(path);
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

}  // namespace

std::string fileStemOf(std::string_view path) {
    std::string_view name = fileNameOf(path);
    size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot != 0) name = name.substr(0, dot);
    return std::string(name);
}

std::string mediaFormatText(std::string_view path) {
    std::string_view extension = extensionOf(path);
    if (!isMediaExtension(extension)) return {};
    std::string format(extension);
    for (char& c : format)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return format;
}

std::shared_ptr<const RuzazidZipIdentity> ruzazidZipIdentityOf(const std::string& path) {
    std::string extension(extensionOf(path));
    for (char& c : extension) c = asciiLower(c);
    if (extension != "zip") return nullptr;
    namespace fs = std::filesystem;
    std::error_code error;
    fs::file_status status = fs::symlink_status(fs::path(path), error);
    if (error && error != std::errc::no_such_file_or_directory)
        throw fs::filesystem_error("symlink_status", fs::path(path), error);
    if (!fs::is_regular_file(status)) throw std::invalid_argument("Ruzazid ZIP must be a regular file");
    std::ifstream stream(path, std::ios::binary);
    if (!stream) throw std::invalid_argument("Unable to read karaoke ZIP identity");
    uint64_t size = fs::file_size(fs::path(path));
    RuzazidZipInspection inspection = inspectRuzazidZip(stream, size, {});
    auto identity = std::make_shared<RuzazidZipIdentity>();
    identity->audio = ZipMember{inspection.mp3.name, inspection.mp3.crc32, inspection.mp3.uncompressedSize};
    identity->graphics = ZipMember{inspection.cdg.name, inspection.cdg.crc32, inspection.cdg.uncompressedSize};
    return identity;
}

Song songFromMediaFile(int32_t id, const std::string& path, bool /*companionLookup*/) {
    Song song;
    song.id = id;
    song.path = canonicalPathText(path);
    std::string stem = fileStemOf(path);
    song.ruzazidProvider = resolveRuzazidProvider(stem).code;
    // The title is shown and written out; a file name in another encoding
    // must not carry broken UTF-8 into it.
    song.title = repairUtf8(std::move(stem));
    song.format = mediaFormatText(path);
    song.zipIdentity = ruzazidZipIdentityOf(song.path);
    return song;
}

}  // namespace zarn::core
