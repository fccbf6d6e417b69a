/*
 * Starts the indexer with pipes on its standard input and output and a temporary file for its
 * standard error, then lets a test talk to it line by line. Both constructors go through start(),
 * which sets up the descriptors before it forks. Output read from the pipe gathers in pending_
 * until readLine() can cut a line from it, and an unfinished last line moves to rest_. finish()
 * must run before remainingOutput() gives the full remainder. A descriptor or process id of -1
 * means closed or already reaped.
 */
#include "indexer_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "index_fixture.h"

namespace zarn::indexer::testing {

IndexerProcess::IndexerProcess(const std::vector<std::string>& arguments, bool closedOutput) {
    start(arguments, closedOutput, {});
}

IndexerProcess::IndexerProcess(const std::vector<std::string>& arguments, const InputAhead& input) {
    start(arguments, false, input);
}

void IndexerProcess::start(const std::vector<std::string>& arguments, bool closedOutput, const InputAhead& input) {
    int in[2], out[2];
    // Close-on-exec keeps the child from inheriting the test's own pipe ends. If it held in[1], it
    // would never see its input end. The copies dup2 makes for the standard streams do not carry
    // the flag and survive.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    // Small enough for the pipe's buffer: written whole before the start.
    if (!input.ahead.empty() &&
        ::write(in[1], input.ahead.data(), input.ahead.size()) != static_cast<ssize_t>(input.ahead.size()))
        throw std::runtime_error("write ahead failed");
    if (input.closedAhead) {
        ::close(in[1]);
        in[1] = -1;
    }
    // mkstemp replaces the X characters in place, so the final name is known only after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "zarn-indexer-err-XXXXXX").string();
    const int err = ::mkstemp(pattern.data());
    if (err < 0) throw std::runtime_error("mkstemp failed");
    errorFile_ = pattern;
    // Closed before the fork, so no reader exists at any time while the child runs.
    if (closedOutput) ::close(out[0]);
    const std::string program = ZARN_INDEXER_BIN;
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // Our own writes to a child that has gone must not end the test.
    ::signal(SIGPIPE, SIG_IGN);
    // The child inherits the ignored SIGPIPE, also across execv, so writing to a closed output
    // starts out as an error for it and not as a deadly signal.
    child_ = ::fork();
    if (child_ < 0) throw std::runtime_error("fork failed");
    if (child_ == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err);
    // The parent has dropped its copy of out[1] by now. With it still open, reading would never
    // reach the end of output.
    input_ = in[1];
    output_ = closedOutput ? -1 : out[0];
    outputEnded_ = closedOutput;
}

IndexerProcess::~IndexerProcess() {
    if (child_ > 0) {
        kill();
    }
    if (input_ >= 0) ::close(input_);
    if (output_ >= 0) ::close(output_);
    std::error_code ignored;
    std::filesystem::remove(errorFile_, ignored);
}

// A write may take only part of the text, so this loops. When the child has gone, the remaining
// text is dropped silently.
void IndexerProcess::send(const std::string& text) {
    size_t done = 0;
    while (input_ >= 0 && done < text.size()) {
        const ssize_t wrote = ::write(input_, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) break;
        done += size_t(wrote);
    }
}

void IndexerProcess::closeInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
}

// The deadline covers the whole call, not each read. Lines already buffered are returned first,
// even after the output has ended.
std::optional<std::string> IndexerProcess::readLine(std::chrono::milliseconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        if (const size_t end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        if (outputEnded_) return std::nullopt;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd watched{output_, POLLIN, 0};
        const int ready = ::poll(&watched, 1, int(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        char buffer[65536];
        const ssize_t got = ::read(output_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            outputEnded_ = true;
            rest_ = pending_;
            pending_.clear();
            continue;
        }
        pending_.append(buffer, size_t(got));
    }
}

std::optional<std::string> IndexerProcess::readUntil(const std::string& prefix, std::vector<std::string>* passed) {
    while (std::optional<std::string> line = readLine()) {
        if (line->rfind(prefix, 0) == 0) return line;
        if (passed) passed->push_back(*line);
    }
    return std::nullopt;
}

int IndexerProcess::finish() {
    closeInput();
    std::string all;
    while (std::optional<std::string> line = readLine()) all += *line + "\n";
    // rest_ may already hold the unfinished last line from readLine(), so the full lines go in
    // front of it.
    rest_ = all + rest_;
    int status = 0;
    ::waitpid(child_, &status, 0);
    // The process is reaped, and its number may be reused, so the destructor must not signal it.
    child_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string IndexerProcess::errorText() const { return readFile(errorFile_); }

void IndexerProcess::kill() {
    if (child_ <= 0) return;
    ::kill(child_, SIGKILL);
    int status = 0;
    ::waitpid(child_, &status, 0);
    child_ = -1;
}

IndexerRun runIndexer(const std::vector<std::string>& arguments) {
    IndexerProcess process(arguments);
    IndexerRun run;
    run.exitCode = process.finish();
    run.out = process.remainingOutput();
    run.err = process.errorText();
    return run;
}

}  // namespace zarn::indexer::testing
