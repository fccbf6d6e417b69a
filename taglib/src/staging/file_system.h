// Every file-system call of the tag library lives here: a host stream over
// an open file, and the staging copy beside a user's file that replaces it
// through the platform's durable rename (flush, rename over it, flush the
// folder) or is deleted.
//
// The library's entries never touch files; only the staged edit entry,
// which plays the host for callers that have a path, uses these.
#pragma once

#include <memory>
#include <string>

#include "failure/outcome.h"

namespace tagsmith::staging {

// A tagsmith_stream_fn context over an open file descriptor. Every
// operation answers -1 once *cancel (may be null) is non-zero.
class HostFile {
public:
    HostFile(int descriptor, const int* cancel) : descriptor_(descriptor), cancel_(cancel) {}
    HostFile(const HostFile&) = delete;
    HostFile& operator=(const HostFile&) = delete;
    ~HostFile();

    // Read-only; fails with the system's text.
    static Outcome<std::unique_ptr<HostFile>> open_for_reading(const std::string& path, const int* cancel);

    static int64_t call(void* context, uint32_t operation, int64_t offset, uint8_t* buffer, uint64_t length);
    bool cancelled() const;

private:
    friend class StagingCopy;
    int64_t answer(uint32_t operation, int64_t offset, uint8_t* buffer, uint64_t length);

    int descriptor_;
    const int* cancel_;
    uint64_t position_ = 0;
};

// A copy of a regular file in its own folder, under a hidden temporary name.
class StagingCopy {
public:
    StagingCopy(const StagingCopy&) = delete;
    StagingCopy& operator=(const StagingCopy&) = delete;
    // Deletes the copy unless it replaced the original.
    ~StagingCopy();

    // Refuses a path that names a symbolic link or anything but a regular file.
    static Outcome<std::unique_ptr<StagingCopy>> beside(const std::string& original, const int* cancel);

    HostFile& file() { return *file_; }
    // A second, read-only view of the copy for the read-back.
    Outcome<std::unique_ptr<HostFile>> reopen_for_reading() const;
    // Flush, rename over the original, flush the folder.
    Status replace_original();

private:
    StagingCopy(std::string original, std::string staged, std::unique_ptr<HostFile> file)
        : original_(std::move(original)), staged_(std::move(staged)), file_(std::move(file)) {}

    std::string original_;
    std::string staged_;
    std::unique_ptr<HostFile> file_;
    bool replaced_ = false;
};

}  // namespace tagsmith::staging
