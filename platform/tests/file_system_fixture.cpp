/*
 * Builds the real files, FIFOs and sockets the platform tests run against, and observes processes
 * and descriptors around them. Setup that fails in a folder, FIFO or socket throws, so a test does
 * not go on with half a fixture. FifoPeer forks a child that blocks in open, and its exit is the
 * evidence that somebody opened the other end. The descriptor check reads /proc, so it works on
 * Linux only.
 */
#include "file_system_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace zarn::platform::testing {
namespace {

// Holds the descriptors of bound sockets so that they stay open after makeSocket returns.
std::vector<int>& openSockets() {
    static std::vector<int> sockets;
    return sockets;
}

}  // namespace

TemporaryFolder::TemporaryFolder() {
    // mkdtemp replaces the six X characters in place, so the pattern must be a writable string and
    // afterwards holds the real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "zarn-platform-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    // The overload with an error code reports failure without throwing, which matters in a
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A file that cannot be opened also gives an empty string, so this alone does not tell missing
// from empty.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void makeFifo(const std::filesystem::path& path) {
    if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
}

void makeSocket(const std::filesystem::path& path) {
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The copy below includes the terminating zero, so the path must be strictly shorter than
    // sun_path.
    if (socket < 0 || path.native().size() >= sizeof address.sun_path) throw std::runtime_error("socket failed");
    std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("bind failed");
    openSockets().push_back(socket);
}

FifoPeer::FifoPeer(const std::filesystem::path& fifo, bool asReader) {
    child_ = ::fork();
    // The child leaves through _exit, so it runs none of the test program's exit handlers or
    // destructors.
    if (child_ == 0) {
        ::open(fifo.c_str(), asReader ? O_RDONLY : O_WRONLY);
        ::_exit(0);
    }
    // Give the child time to reach its open.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

FifoPeer::~FifoPeer() {
    if (child_ <= 0) return;
    ::kill(child_, SIGKILL);
    ::waitpid(child_, nullptr, 0);
}

bool FifoPeer::stillBlocked() {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // waitpid gives 0 only while the child runs. The pause first lets a child that was just
    // released finish exiting.
    return child_ > 0 && ::waitpid(child_, nullptr, WNOHANG) == 0;
}

bool openOnlyWithCloseOnExec(const std::filesystem::path& path) {
    // Links under /proc/self/fd show resolved paths, so the wanted path is resolved too; it must
    // exist, or canonical throws.
    const std::filesystem::path wanted = std::filesystem::canonical(path);
    bool seen = false;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
        // A descriptor may close between listing and reading its link, so an unreadable entry is
        // skipped.
        if (error || target != wanted) continue;
        const int descriptor = std::stoi(entry.path().filename().string());
        const int flags = ::fcntl(descriptor, F_GETFD);
        // One matching descriptor without the flag decides the answer, even after others have
        // passed.
        if (flags < 0 || !(flags & FD_CLOEXEC)) return false;
        seen = true;
    }
    return seen;
}

}  // namespace zarn::platform::testing
