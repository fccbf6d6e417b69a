#include "media_import/companion_cdg_lookup.h"

#include "media_import/media_content.h"
#include "media_import/media_kind.h"
#include "text/utf8.h"
#include "unicode_fold/lyric_companion_key.h"

namespace zarn::core {
namespace {

constexpr uint64_t kEntryLimit = 10000;

// The name without its last extension; ".", ".." and a name whose only dot
// leads it keep their whole text. Linux names have no stream suffix, so a
// ':' is an ordinary byte of the name.
std::string stemOf(const std::string& name) {
    if (name == "." || name == "..") return name;
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return name;
    return name.substr(0, dot);
}

bool isRegularFileNoFollow(const std::filesystem::directory_entry& entry) {
    std::error_code error;
    std::filesystem::file_status status = entry.symlink_status(error);
    return !error && std::filesystem::is_regular_file(status);
}

}  // namespace

CompanionCdgLookup findCompanionCdg(const std::filesystem::path& mediaPath, const std::function<bool()>& cancelled) {
    CompanionCdgLookup lookup;
    std::string extension = lowerExtensionOf(mediaPath);
    if (extension == ".zip" || extension == ".txt") return lookup;
    std::string mediaKey = lyricCompanionKey(mediaPath.stem().string());

    std::filesystem::path folder = mediaPath.parent_path();
    if (folder.empty()) folder = ".";
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) return {CompanionCdgLookup::Failed, {}};
    std::filesystem::path found;
    uint64_t examined = 0;
    for (const std::filesystem::directory_iterator end; entries != end;) {
        if ((cancelled && cancelled()) || ++examined > kEntryLimit) return {CompanionCdgLookup::Failed, {}};
        const std::filesystem::directory_entry& entry = *entries;
        std::string name = entry.path().filename().string();
        // A name that is not UTF-8 has no companion key; it cannot be the
        // companion, and it must not end the lookup for its neighbours.
        if (isValidUtf8(name) && lyricCompanionKey(stemOf(name)) == mediaKey && isRegularFileNoFollow(entry) &&
            (isCdgExtension(entry.path()) || looksLikeCdg(entry.path()))) {
            if (!found.empty()) return {CompanionCdgLookup::Ambiguous, {}};
            found = entry.path();
        }
        entries.increment(error);
        if (error) return {CompanionCdgLookup::Failed, {}};
    }
    if (found.empty()) return lookup;
    std::filesystem::path canonical = std::filesystem::canonical(found, error);
    return {CompanionCdgLookup::Found, (error ? found : canonical).string()};
}

std::string companionCdgPath(const std::filesystem::path& mediaPath) { return findCompanionCdg(mediaPath, {}).path; }

bool companionCheckNeeded(bool cdgWanted, bool cdgPathKnown, bool lyricCompanionFound) noexcept {
    return cdgPathKnown || (cdgWanted && !lyricCompanionFound);
}

}  // namespace zarn::core
