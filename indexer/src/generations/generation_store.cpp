/*
 * Takes an index generation from an empty staging folder to the one current.txt names, and deletes
 * those no longer wanted. A build calls begin_staging, fills the returned folder, then passes that
 * same path and name to publish_generation, which loads, flushes, moves and finally points at it.
 * Pruning reads the pointer back to decide what survives. The WriterLock argument supplies the
 * root and shows that the caller holds it, so no other writer changes these folders between a
 * check and the step that relies on it.
 */
#include "generations/generation_store.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "store/index_format.h"
#include "store/index_loader.h"
#include "store/platform_error.h"
#include "text/utf8.h"
#include "zarn/platform/durable_file.h"
#include "zarn/platform/path_status.h"

namespace zarn::indexer {
namespace {

// A folder that already exists counts as success.
IndexStatus createDirectories(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) return IndexError{error.message()};
    return succeeded();
}

// Flushes every file of the staged generation and the folder itself, so
// that what the rename publishes is already on the disk.
IndexStatus syncGeneration(const std::filesystem::path& dir) {
    // Not recursive: files inside subfolders are not flushed, and symlinks are passed over because
    // symlink_status does not follow them.
    std::error_code error;
    for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        const std::filesystem::file_status status = it->symlink_status(error);
        if (error) break;
        if (std::filesystem::is_regular_file(status)) {
            IndexStatus synced = index_status(platform::syncPath(it->path()));
            if (!synced) return synced;
        }
    }
    // A failed step ends the loop through its condition or the break, so both kinds of error
    // surface here.
    if (error) return IndexError{error.message()};
    return index_status(platform::syncPath(dir));
}

}  // namespace

IndexResult<std::filesystem::path> begin_staging(const WriterLock& lock, std::string_view name) {
    // Checked before the name is joined to a path that will be created.
    if (!isGenerationName(name)) return IndexError{"invalid generation name"};
    const std::filesystem::path staging = lock.root() / kStagingFolder;
    IndexStatus created = createDirectories(staging);
    if (!created) return std::move(created).takeError();
    IndexStatus cleared = prune_generations(staging, std::nullopt);
    if (!cleared) return std::move(cleared).takeError();
    const std::filesystem::path dir = staging / std::string(name);
    // Plain mkdir fails when the entry exists, so a leftover that pruning does not remove, such as
    // a file of that name, is reported instead of reused.
    if (::mkdir(dir.c_str(), 0755) != 0) return index_error(platform::Error::fromErrno(errno));
    return dir;
}

IndexStatus publish_generation(const WriterLock& lock, const std::filesystem::path& staged, std::string_view name) {
    const std::filesystem::path root = lock.root();
    // Paths are compared by their elements, not resolved, so pass exactly what begin_staging
    // returned for this name.
    if (!isGenerationName(name) || staged != root / kStagingFolder / std::string(name)) {
        return IndexError{"invalid staging path"};
    }
    {
        // The inner block destroys the loaded index before its folder is moved.
        IndexResult<LoadedIndex> checked = load_index_directory(staged);
        if (!checked) return std::move(checked).takeError();
    }
    const std::filesystem::path generations = root / kGenerationsFolder;
    IndexStatus created = createDirectories(generations);
    if (!created) return created;
    const std::filesystem::path target = generations / std::string(name);
    // Checked explicitly because a POSIX rename can silently replace an empty folder.
    IndexResult<bool> taken = index_result(platform::entryExists(target));
    if (!taken) return std::move(taken).takeError();
    if (*taken) return IndexError{"generation already exists"};
    IndexStatus synced = syncGeneration(staged);
    if (!synced) return synced;
    IndexStatus moved = index_status(platform::renameSynced(staged, target));
    if (!moved) return moved;
    // Comes after the move, so the pointer never names a folder that is not yet in place.
    IndexStatus pointed = write_current_pointer(root / kCurrentPointerTemporary, name, root);
    if (!pointed) {
        // Errors of this cleanup are dropped so that the caller gets the pointer's failure.
        std::error_code error;
        std::filesystem::remove(root / kCurrentPointerTemporary, error);
        std::filesystem::remove_all(target, error);
        return pointed;
    }
    return succeeded();
}

IndexStatus write_current_pointer(const std::filesystem::path& temporary, std::string_view name,
                                  const std::filesystem::path& root) {
    // The stored path is relative to the root. The temporary must share the root's filesystem,
    // since a rename cannot cross filesystems.
    IndexStatus written = index_status(platform::writeSynced(temporary, "generations/" + std::string(name) + "\n"));
    if (!written) return written;
    return index_status(platform::renameSynced(temporary, root / kCurrentPointerFile));
}

IndexStatus prune_generations(const std::filesystem::path& dir, const std::optional<std::filesystem::path>& keep) {
    std::error_code error;
    // Paths are collected first and deleted afterwards, because removing entries during a
    // directory walk leaves it unspecified what the walk still sees.
    std::vector<std::filesystem::path> doomed;
    std::filesystem::directory_iterator it(dir, error);
    // A missing folder is an error here, which is why prune_cache tests for staging before
    // calling.
    if (error) return IndexError{error.message()};
    for (std::filesystem::directory_iterator end; it != end; it.increment(error)) {
        if (error) return IndexError{error.message()};
        const std::string name = it->path().filename().native();
        if (!core::isValidUtf8(name) || !isGenerationName(name)) continue;
        const std::filesystem::file_status status = it->symlink_status(error);
        if (error) return IndexError{error.message()};
        // A symlink with a generation's name is not followed and stays.
        if (!std::filesystem::is_directory(status)) continue;
        // Matches by spelling, so keep must be written as dir joined with the name.
        if (keep && it->path() == *keep) continue;
        doomed.push_back(it->path());
    }
    // A failed increment turns the iterator into the end, which skips the check inside the loop.
    if (error) return IndexError{error.message()};
    for (const std::filesystem::path& path : doomed) {
        std::filesystem::remove_all(path, error);
        // Stops at the first failure; folders already removed stay removed, and a later call can
        // continue.
        if (error) return IndexError{error.message()};
    }
    return succeeded();
}

IndexStatus prune_cache(const WriterLock& lock) {
    const std::filesystem::path& root = lock.root();
    IndexResult<std::filesystem::path> current = read_current_pointer(root);
    if (!current) return std::move(current).takeError();
    // The root itself as the answer means no generation is named. Going on would match nothing to
    // keep and delete them all.
    if (*current == root) return IndexError{"missing current generation"};
    {
        // The current generation must load before the others go, or pruning could leave only an
        // unreadable one.
        IndexResult<LoadedIndex> checked = load_index(root);
        if (!checked) return std::move(checked).takeError();
    }
    IndexStatus pruned = prune_generations(root / kGenerationsFolder, *current);
    if (!pruned) return pruned;
    const std::filesystem::path staging = root / kStagingFolder;
    IndexResult<bool> staged = index_result(platform::entryExists(staging));
    if (!staged) return std::move(staged).takeError();
    if (*staged) {
        IndexStatus cleared = prune_generations(staging, std::nullopt);
        if (!cleared) return cleared;
    }
    std::error_code error;
    // Removing a file that does not exist is no error.
    std::filesystem::remove(root / kCurrentPointerTemporary, error);
    if (error) return IndexError{error.message()};
    return succeeded();
}

IndexStatus prune_index_root(const std::filesystem::path& root) {
    IndexResult<WriterLock> lock = lock_writer(root);
    if (!lock) return std::move(lock).takeError();
    // The lock is held until prune_cache has returned.
    return prune_cache(*lock);
}

}  // namespace zarn::indexer
