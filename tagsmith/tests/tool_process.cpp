/*
 * Runs a program as a child process and collects its exit code, standard output and standard
 * error, and provides the scratch files such runs work on. runProcess forks with three pipes,
 * serves them from one poll loop until both outputs close, and only then waits for the child.
 * runTagsmith is the same call with the tool's path filled in. A scratch folder must outlive the
 * runs that use its files, as its destructor deletes them.
 */
#include "tool_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zarn::tagsmith_tool::testing {

namespace {

// Close-on-exec keeps the pipe ends out of the started program, while the copies dup2 makes on 0,
// 1 and 2 stay open. Otherwise the child would hold the write end of its own input and never see
// it end.
void makePipe(int ends[2]) {
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
}

}  // namespace

// Throws if a pipe or the fork fails. A program that cannot be started shows up as exit code 127
// instead.
ProcessRun runProcess(const std::string& program, const std::vector<std::string>& arguments, const std::string& input) {
    int in[2], out[2], err[2];
    makePipe(in);
    makePipe(out);
    makePipe(err);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // The child may stop reading early: a closed pipe must not end the test.
    ::signal(SIGPIPE, SIG_IGN);
    ProcessRun run;
    size_t written = 0;
    int inFd = in[1];
    // With nothing to send, closing at once lets the child read end of input.
    if (input.empty()) {
        ::close(inFd);
        inFd = -1;
    }
    bool outOpen = true, errOpen = true;
    char buffer[65536];
    // Both outputs are watched together, since a child blocked on one full pipe would never close
    // the other.
    while (outOpen || errOpen) {
        pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {inFd, POLLOUT, 0}};
        // poll skips a negative descriptor and reports no events for it.
        fds[0].fd = outOpen ? out[0] : -1;
        fds[1].fd = errOpen ? err[0] : -1;
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int k = 0; k < 2; ++k) {
            // Any event leads to a read, including a hang-up, where read returns 0 and marks the
            // stream closed.
            if (fds[k].revents == 0) continue;
            const ssize_t got = ::read(fds[k].fd, buffer, sizeof buffer);
            if (got <= 0) {
                (k == 0 ? outOpen : errOpen) = false;
            } else {
                (k == 0 ? run.out : run.err).append(buffer, static_cast<size_t>(got));
            }
        }
        if (inFd >= 0 && fds[2].revents != 0) {
            const ssize_t wrote = ::write(inFd, input.data() + written, input.size() - written);
            if (wrote > 0) written += static_cast<size_t>(wrote);
            // Stops after the last byte or on an error, such as the child having closed its input.
            if (wrote < 0 || written == input.size()) {
                ::close(inFd);
                inFd = -1;
            }
        }
    }
    if (inFd >= 0) ::close(inFd);
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal keeps the initial -1.
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    return run;
}

ProcessRun runTagsmith(const std::vector<std::string>& arguments, const std::string& input) {
    return runProcess(ZARN_TAGSMITH_BIN, arguments, input);
}

ScratchFolder::ScratchFolder() {
    // mkdtemp replaces the X characters in place, so it needs a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "zarn-tagsmith-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ScratchFolder::write(const std::string& name, const std::string& bytes) const {
    const std::filesystem::path file = path_ / name;
    // An existing file of that name is replaced, so tests can reuse one name.
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!stream) throw std::runtime_error("cannot write " + file.string());
    return file.string();
}

// A file that cannot be opened gives an empty string, not an exception.
std::string readWholeFile(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << stream.rdbuf();
    return bytes.str();
}

}  // namespace zarn::tagsmith_tool::testing
