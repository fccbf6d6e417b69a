// Real file-system fixtures for the platform tests: a private folder per
// test, the odd kinds of entry (FIFO, socket, links) and a peer process
// that shows whether a FIFO was ever opened.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace zarn::platform::testing {

class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

void writeFile(const std::filesystem::path& path, const std::string& bytes);
std::string readFile(const std::filesystem::path& path);
void makeFifo(const std::filesystem::path& path);
// A bound Unix-domain socket; the socket stays open until the test ends.
void makeSocket(const std::filesystem::path& path);

// A child process blocked opening a FIFO from the other end: reading when
// `asReader`, else writing. Its open returns only if someone opens the
// FIFO's other end, so a child still blocked proves nobody did.
class FifoPeer {
public:
    FifoPeer(const std::filesystem::path& fifo, bool asReader);
    ~FifoPeer();
    // True while the child is still waiting in its open.
    bool stillBlocked();

private:
    pid_t child_ = -1;
};

// Whether the calling process holds a descriptor of `path` and every such
// descriptor is close-on-exec (none: false).
bool openOnlyWithCloseOnExec(const std::filesystem::path& path);

}  // namespace zarn::platform::testing
