/*
 * Replaces files so that a crash leaves the old content or the new, not a mixture. Bytes go to a
 * temporary beside the target, which is flushed and renamed over the target; then the folder is
 * flushed so that the new name lasts too. StreamedReplacement does this in steps: begin, appends,
 * an optional flush, then commit. Its stage decides which calls are still accepted, and until the
 * rename succeeds a failure or the destructor removes the temporary.
 */
#include "zarn/platform/durable_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "regular_open.h"

namespace zarn::platform {
namespace {

Status writeAll(int descriptor, std::string_view bytes) {
    // write may take only part: if 4 of 10 bytes are taken, the loop goes on with the other 6.
    // Empty input succeeds without a call.
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return Error::fromErrno(errno);
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return succeeded();
}

std::filesystem::path folderOf(const std::filesystem::path& path) {
    // A bare name such as "a.txt" has no parent, and an empty path cannot be opened.
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

Result<int> openTemporary(const std::filesystem::path& temporary) {
    struct stat status {};
    // O_TRUNC empties a temporary left over from an interrupted run, so its old bytes cannot trail
    // the new ones.
    return openRegular(temporary, O_WRONLY | O_CREAT | O_TRUNC, /*followLinks=*/false, status);
}

// Flushes the file to the disk and closes it, whatever the flush answers.
Status syncAndClose(int descriptor) {
    Status flushed = succeeded();
    if (::fsync(descriptor) != 0) flushed = Error::fromErrno(errno);
    // The first error wins: a failed close is reported only when the flush succeeded.
    if (::close(descriptor) != 0 && flushed) flushed = Error::fromErrno(errno);
    return flushed;
}

}  // namespace

Status syncPath(const std::filesystem::path& path) {
    // A folder can be opened only for reading, and fsync accepts such a descriptor. O_NONBLOCK
    // keeps a FIFO from stalling the open.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (descriptor < 0) {
        if (errno == ELOOP) return Error::refused(Refusal::Link);
        return Error::fromErrno(errno);
    }
    const int synced = ::fsync(descriptor);
    // Saved at once, as close may overwrite errno.
    const int code = errno;
    ::close(descriptor);
    if (synced != 0) return Error::fromErrno(code);
    return succeeded();
}

Status writeSynced(const std::filesystem::path& temporary, std::string_view bytes) {
    Result<int> opened = openTemporary(temporary);
    if (!opened) return opened.error();
    const int descriptor = *opened;
    Status written = writeAll(descriptor, bytes);
    if (written) {
        written = syncAndClose(descriptor);
    } else {
        ::close(descriptor);
    }
    // The descriptor is closed by now on both paths, so only the incomplete file is left to
    // remove.
    if (!written) ::unlink(temporary.c_str());
    return written;
}

Status renameSynced(const std::filesystem::path& from, const std::filesystem::path& to) {
    // rename is atomic but cannot cross file systems, so both paths must lie on the same one.
    if (std::rename(from.c_str(), to.c_str()) != 0) return Error::fromErrno(errno);
    return syncPath(folderOf(to));
}

Status replaceFile(const std::filesystem::path& target, std::string_view bytes) {
    Result<StreamedReplacement> replacement = StreamedReplacement::begin(target);
    if (!replacement) return replacement.error();
    Status written = replacement->append(bytes);
    if (!written) return written;
    return replacement->commit();
}

Result<StreamedReplacement> StreamedReplacement::begin(const std::filesystem::path& target) {
    std::filesystem::path temporary = target;
    // Added to the whole name, "a.json" becoming "a.json.tmp", which keeps the temporary in the
    // target's folder for the rename.
    temporary += ".tmp";
    Result<int> opened = openTemporary(temporary);
    if (!opened) return opened.error();
    return StreamedReplacement(target, std::move(temporary), *opened);
}

StreamedReplacement::StreamedReplacement(std::filesystem::path target, std::filesystem::path temporary,
                                         int descriptor)
    : target_(std::move(target)), temporary_(std::move(temporary)), descriptor_(descriptor) {}

// The source is left Done and without a descriptor, so its destructor does not remove the
// temporary that now belongs to this object.
StreamedReplacement::StreamedReplacement(StreamedReplacement&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      descriptor_(std::exchange(other.descriptor_, -1)),
      stage_(std::exchange(other.stage_, Stage::Done)),
      written_(other.written_),
      flushStarted_(other.flushStarted_) {}

StreamedReplacement& StreamedReplacement::operator=(StreamedReplacement&& other) noexcept {
    if (this != &other) {
        // Ends this object's own unfinished replacement first, or its descriptor and temporary
        // would be left behind.
        discard();
        target_ = std::move(other.target_);
        temporary_ = std::move(other.temporary_);
        descriptor_ = std::exchange(other.descriptor_, -1);
        stage_ = std::exchange(other.stage_, Stage::Done);
        written_ = other.written_;
        flushStarted_ = other.flushStarted_;
    }
    return *this;
}

StreamedReplacement::~StreamedReplacement() { discard(); }

void StreamedReplacement::discard() noexcept {
    // Done covers committed, failed and moved-from objects, none of which still has a temporary to
    // remove.
    if (stage_ == Stage::Done) return;
    // After a flush the descriptor is already -1, and only the temporary remains.
    if (descriptor_ >= 0) ::close(std::exchange(descriptor_, -1));
    ::unlink(temporary_.c_str());
    stage_ = Stage::Done;
}

Status StreamedReplacement::append(std::string_view bytes) {
    // An append after a flush is refused as well, but the flushed replacement stays intact and can
    // still be committed.
    if (stage_ != Stage::Open) return Error::fromErrno(EBADF);
    Status written = writeAll(descriptor_, bytes);
    if (!written) {
        discard();
        return written;
    }
    written_ += bytes.size();
    // Only a head start for the flush, which alone makes the bytes
    // durable: a failure here changes nothing.
    constexpr uint64_t kFlushStep = 1 << 20;
    // With appends of 600 KiB, the first starts nothing; the second brings the pending bytes to
    // 1200 KiB and starts writing out all of them.
    if (written_ - flushStarted_ >= kFlushStep) {
        (void)::sync_file_range(descriptor_, static_cast<off_t>(flushStarted_),
                                static_cast<off_t>(written_ - flushStarted_), SYNC_FILE_RANGE_WRITE);
        flushStarted_ = written_;
    }
    return written;
}

Status StreamedReplacement::flush() {
    if (stage_ == Stage::Flushed) return succeeded();
    if (stage_ != Stage::Open) return Error::fromErrno(EBADF);
    // syncAndClose closes the descriptor whatever happens, so it is given up first and discard
    // cannot close it twice.
    Status flushed = syncAndClose(std::exchange(descriptor_, -1));
    if (!flushed) {
        discard();
        return flushed;
    }
    stage_ = Stage::Flushed;
    return flushed;
}

Status StreamedReplacement::commit() {
    Status flushed = flush();
    if (!flushed) return flushed;
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        const int code = errno;
        discard();
        return Error::fromErrno(code);
    }
    // The temporary is gone once renamed: from here on nothing is ours to remove.
    stage_ = Stage::Done;
    // An error from here means the target already has the new content, but the rename may not
    // survive a crash.
    return syncPath(folderOf(target_));
}

}  // namespace zarn::platform
