// Writing files that survive a power cut: the bytes go to a temporary file
// beside the target, reach the disk, and are renamed over the target in one
// step, and the folder is flushed so the rename itself is kept. A reader
// sees the old file or the new one, never half. Whatever already holds a
// temporary name and is not a regular file (a planted link, a FIFO, a
// folder) is refused and left as it is. The functions are stateless; any
// thread may call them, but two writers of one temporary name must not run
// at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "zarn/platform/error.h"

namespace zarn::platform {

// Flushes a file's data, or a folder's entries, to the disk. A final
// symbolic link is refused.
Status syncPath(const std::filesystem::path& path);

// Writes `bytes` whole into `temporary` (created 0644 or truncated) and
// flushes it. Refused (Link, NotRegularFile) when `temporary` is anything
// but a regular file or nothing; a temporary it opened and could not fill
// is removed.
Status writeSynced(const std::filesystem::path& temporary, std::string_view bytes);

// Renames `from` over `to` in one step, then flushes the folder of `to`.
Status renameSynced(const std::filesystem::path& from, const std::filesystem::path& to);

// Replaces `target` through `target` + ".tmp": a StreamedReplacement given
// all the bytes at once. On failure the target is as it was and no
// temporary of ours is left.
Status replaceFile(const std::filesystem::path& target, std::string_view bytes);

// replaceFile for bytes that come in pieces: each piece goes into the
// temporary as it comes and its writeback to the disk is started at once,
// so the flush in commit finds little left to do. The target changes only
// in commit (the temporary flushed, renamed over it, the folder flushed);
// a replacement dropped or discarded before removes its temporary.
class StreamedReplacement {
public:
    // Opens `target` + ".tmp" as writeSynced does (same refusals).
    static Result<StreamedReplacement> begin(const std::filesystem::path& target);

    StreamedReplacement(StreamedReplacement&& other) noexcept;
    StreamedReplacement& operator=(StreamedReplacement&& other) noexcept;
    StreamedReplacement(const StreamedReplacement&) = delete;
    StreamedReplacement& operator=(const StreamedReplacement&) = delete;
    ~StreamedReplacement();

    // After a failed append the replacement is discarded.
    Status append(std::string_view bytes);
    // On failure the target is as it was and the temporary is gone.
    Status commit();
    void discard() noexcept;
    bool open() const noexcept { return stage_ == Stage::Open; }

private:
    enum class Stage { Open, Flushed, Done };
    StreamedReplacement(std::filesystem::path target, std::filesystem::path temporary, int descriptor);
    // The temporary flushed to the disk and closed: commit's first half.
    Status flush();

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    int descriptor_ = -1;
    Stage stage_ = Stage::Open;
    uint64_t written_ = 0;
    uint64_t flushStarted_ = 0;
};

}  // namespace zarn::platform
