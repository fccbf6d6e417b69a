// The core does no file work here: it admits the path and lets the index
// store take the writer lock, prune and let the lock go.
#include <filesystem>
#include <string>

#include "generations/generation_store.h"
#include "library_path/library_path_argument.h"
#include "zarn/index_maintenance.h"

extern "C" int32_t zarn_lib_index_maintain(const char* root) noexcept {
    const auto admitted = zarn::core::admitLibraryPath(root);
    if (!admitted) return -1;
    try {
        const std::filesystem::path path{std::string(*admitted)};
        return zarn::indexer::prune_index_root(path).ok() ? 0 : -1;
    } catch (...) {
        return -1;
    }
}
