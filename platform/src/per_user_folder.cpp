/*
 * Chooses a folder for temporary files, trying the environment's first and then one it makes
 * itself. Either must pass the same privateFolder check before it is returned.
 */
#include "zarn/platform/per_user_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace zarn::platform {
namespace {

// A folder (not a link) that belongs to us and that nobody else may enter.
bool privateFolder(const std::filesystem::path& path) noexcept {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return false;
    // The mask 077 covers all group and other bits: 0700 passes, while 0750 leaves 050 and fails.
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

}  // namespace

Result<std::filesystem::path> perUserTemporaryFolder() {
    // An unset, empty or relative value falls through to the fallback without an error, as does a
    // folder that fails the check.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
        std::filesystem::path folder(runtime);
        if (privateFolder(folder)) return folder;
    }
    std::error_code error;
    std::filesystem::path shared = std::filesystem::temp_directory_path(error);
    if (error) shared = "/tmp";
    std::filesystem::path folder = shared / ("zarn-" + std::to_string(::geteuid()));
    // EEXIST says nothing about who made the entry or its mode, so the check must follow.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return Error::fromErrno(errno);
    if (!privateFolder(folder)) return Error::refused(Refusal::NotPrivate);
    return folder;
}

}  // namespace zarn::platform
