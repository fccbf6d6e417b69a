#include "media_import/media_kind.h"

#include <array>

namespace zarn::core {
namespace {

constexpr std::array<MediaKind, 14> kMediaKinds{{
    {"avi", 1, 0, 0, 3},  {"flac", 0, 0, 0, 0}, {"m4a", 0, 0, 0, 0}, {"m4v", 1, 0, 0, 3},
    {"mkv", 1, 0, 0, 3},  {"mov", 1, 0, 0, 3},  {"mp3", 0, 0, 1, 1}, {"mp4", 1, 0, 0, 3},
    {"ogg", 0, 0, 0, 0},  {"opus", 0, 0, 0, 0}, {"wav", 0, 0, 0, 0}, {"webm", 1, 0, 0, 3},
    {"zip", 2, 1, 2, 3},  {"txt", 3, 2, 2, 2},
}};

bool equalsFolded(std::string_view text, std::string_view lower) noexcept {
    if (text.size() != lower.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

}  // namespace

std::optional<MediaKind> mediaKindForExtension(std::string_view extension) noexcept {
    if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
    for (const MediaKind& kind : kMediaKinds)
        if (equalsFolded(extension, kind.extension)) return kind;
    return std::nullopt;
}

bool isMediaExtension(std::string_view extension) noexcept {
    auto kind = mediaKindForExtension(extension);
    return kind && kind->mediaClass != 3;
}

bool needsCompanionCdg(std::string_view extension) noexcept {
    auto kind = mediaKindForExtension(extension);
    return kind && kind->graphics == 1;
}

}  // namespace zarn::core
