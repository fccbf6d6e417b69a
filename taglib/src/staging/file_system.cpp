/*
 * Edits a file through a copy in the same folder that later takes the original's place.
 * StagingCopy::beside makes the copy, the caller reads and writes it through HostFile's numbered
 * operations, and replace_original flushes it and renames it over the original. If that last step
 * is not reached or fails before the rename, the destructor deletes the copy and the original
 * keeps its content. One cancel flag, owned by the caller, is shared by the copying and the later
 * file operations and must outlive them.
 */
#include "staging/file_system.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "zarn/platform/durable_file.h"
#include "zarn/platform/path_status.h"

namespace tagsmith::staging {

namespace {

constexpr int64_t kFailed = -1;
// Cancellation is looked at once per chunk, so this size also bounds how much is copied after the
// flag is set.
constexpr uint64_t kCopyChunk = 1048576;

Failure systemFailure(const std::string& what) { return fail(what + ": " + strerror(errno)); }

// "/m/a.mp3" gives "/m", "/a.mp3" gives "/" and a bare "a.mp3" gives ".", so the result can always
// be used as a folder path.
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

constexpr const char* kLinkRefused = "The file is a symbolic link; edit the file it points to";

Failure platformFailure(const std::string& what, const zarn::platform::Error& error) {
    return fail(what + ": " + error.message());
}

// Reads and writes at explicit offsets, so the descriptors' own positions stay where they were. It
// ends when a read returns 0, not at a size taken beforehand.
Status copyAll(int from, int to, const HostFile& progress) {
    std::vector<uint8_t> buffer(kCopyChunk);
    for (off_t at = 0;;) {
        if (progress.cancelled()) return fail("Caller stream operation failed or was cancelled");
        const ssize_t got = pread(from, buffer.data(), buffer.size(), at);
        if (got < 0) {
            if (errno == EINTR) continue;
            return systemFailure("Cannot read the file");
        }
        if (got == 0) return Done{};
        // A write may take only part of the data. If 100 bytes were read and 60 written, the next
        // round writes the other 40 at offset at + 60.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = pwrite(to, buffer.data() + done, static_cast<size_t>(got - done), at + done);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return systemFailure("Cannot write the staging copy");
            done += put;
        }
        at += got;
    }
}

}  // namespace

// HostFile owns its descriptor; nobody else may close it.
HostFile::~HostFile() {
    if (descriptor_ >= 0) close(descriptor_);
}

Outcome<std::unique_ptr<HostFile>> HostFile::open_for_reading(const std::string& path, const int* cancel) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return systemFailure("Cannot open the file");
    return std::make_unique<HostFile>(descriptor, cancel);
}

// Without a flag nothing is ever cancelled. The load is atomic because another thread may set the
// flag meanwhile; relaxed order is enough, as no other data is published through it.
bool HostFile::cancelled() const { return cancel_ && __atomic_load_n(cancel_, __ATOMIC_RELAXED) != 0; }

// A plain function for a callback interface: context must be the HostFile itself, still alive.
int64_t HostFile::call(void* context, uint32_t operation, int64_t offset, uint8_t* buffer, uint64_t length) {
    return static_cast<HostFile*>(context)->answer(operation, offset, buffer, length);
}

// Failures of every kind, cancellation included, come back as -1, so the caller cannot tell them
// apart by the value. The position lives in position_, not in the descriptor, and reads, writes
// and seeks share it.
int64_t HostFile::answer(uint32_t operation, int64_t offset, uint8_t* buffer, uint64_t length) {
    if (cancelled()) return kFailed;
    struct stat status;
    switch (operation) {
        case 0:
        case 1: {
            for (;;) {
                const ssize_t n = operation == 0 ? pread(descriptor_, buffer, length, static_cast<off_t>(position_))
                                                 : pwrite(descriptor_, buffer, length, static_cast<off_t>(position_));
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) return kFailed;
                // Advances by what was really transferred. The count may be smaller than length,
                // and a read at the end of the file returns 0.
                position_ += static_cast<uint64_t>(n);
                return n;
            }
        }
        // length selects the base here: 0 the start, 1 the end, 2 the current position. In a file
        // of 100 bytes, offset -10 with length 1 moves to 90. A target before the start is refused
        // and leaves the position alone; one past the end is allowed.
        case 2: {
            int64_t base = 0;
            if (length == 1) {
                if (fstat(descriptor_, &status) != 0) return kFailed;
                base = status.st_size;
            } else if (length == 2) {
                base = static_cast<int64_t>(position_);
            } else if (length != 0) {
                return kFailed;
            }
            if (base + offset < 0) return kFailed;
            position_ = static_cast<uint64_t>(base + offset);
            return static_cast<int64_t>(position_);
        }
        case 3:
            if (fstat(descriptor_, &status) != 0) return kFailed;
            return status.st_size;
        // Cuts or extends the file to offset bytes and leaves position_ unchanged.
        case 4: return offset >= 0 && ftruncate(descriptor_, offset) == 0 ? 0 : kFailed;
        // The durable flush comes once, before the copy replaces the original.
        case 5: return 0;
        default: return kFailed;
    }
}

StagingCopy::~StagingCopy() {
    if (!replaced_ && !staged_.empty()) unlink(staged_.c_str());
}

Outcome<std::unique_ptr<StagingCopy>> StagingCopy::beside(const std::string& original, const int* cancel) {
    const auto found = zarn::platform::pathStatusNoFollow(original);
    if (found.kind == zarn::platform::PathStatus::Missing) return fail("Cannot open the file: " + std::string(strerror(ENOENT)));
    if (found.kind == zarn::platform::PathStatus::Unexaminable) return platformFailure("Cannot open the file", *found.error);
    // Tested before the general file kind so that a link gets the message that tells the user what
    // to do.
    if (zarn::platform::isSymbolicLink(original)) return fail(kLinkRefused);
    if (found.kind != zarn::platform::PathStatus::RegularFile) return fail("Not a regular file");
    // O_NOFOLLOW makes the open fail if a link was put there after the checks above.
    const int source = open(original.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (source < 0) return systemFailure("Cannot open the file");
    // The copy must share the original's folder, because a rename is atomic only within one file
    // system. mkostemp overwrites the six X in place, so staged then holds the real name.
    std::string staged = folderOf(original) + "/." + nameOf(original) + ".tagsmith-XXXXXX";
    const int target = mkostemp(staged.data(), O_CLOEXEC);
    if (target < 0) {
        close(source);
        return systemFailure("Cannot create a staging copy");
    }
    // From here on the object owns the descriptor and the staged file, so a later return with a
    // failure closes and deletes them.
    auto copy = std::unique_ptr<StagingCopy>(new StagingCopy(original, staged, std::make_unique<HostFile>(target, cancel)));
    // The copy replaces the original, so it takes its permissions (and owner, where allowed).
    struct stat status;
    Status copied = fstat(source, &status) == 0 ? Status(Done{}) : Status(systemFailure("Cannot read the file"));
    if (copied) {
        // The mask keeps the permission bits and drops the file type. An ordinary user may not
        // give files away, so EPERM is accepted and the copy stays with its creator.
        if (fchmod(target, status.st_mode & 07777) != 0) copied = systemFailure("Cannot set the staging copy's permissions");
        else if (fchown(target, status.st_uid, status.st_gid) != 0 && errno != EPERM) copied = systemFailure("Cannot set the staging copy's owner");
    }
    if (copied) copied = copyAll(source, target, copy->file());
    close(source);
    if (!copied) return copied.failure();
    return copy;
}

// Opens the staged path with a descriptor and position of its own, so reading does not disturb
// file(). Call it before replace_original succeeds; afterwards that path no longer exists.
Outcome<std::unique_ptr<HostFile>> StagingCopy::reopen_for_reading() const {
    return HostFile::open_for_reading(staged_, file_->cancel_);
}

Status StagingCopy::replace_original() {
    // The data must reach the disk before the rename; otherwise a crash could leave the original's
    // name on a file with missing content.
    if (auto synced = zarn::platform::syncPath(staged_); !synced) return platformFailure("Cannot flush the staging copy", synced.error());
    // A link put in the original's place since the copy was made is not followed.
    if (zarn::platform::isSymbolicLink(original_)) return fail(kLinkRefused);
    // On failure the staged path decides: if it is gone, the rename took effect and there is
    // nothing to delete. If that cannot be determined, it counts as still there and the destructor
    // tries to remove it.
    if (auto renamed = zarn::platform::renameSynced(staged_, original_); !renamed) {
        // The rename may have happened before the folder flush failed.
        replaced_ = !zarn::platform::entryExists(staged_).toOptional().value_or(true);
        return platformFailure("Cannot replace the file", renamed.error());
    }
    replaced_ = true;
    return Done{};
}

}  // namespace tagsmith::staging
