// zarn-indexer as a child process the tests talk to: lines to its standard
// input, its standard output read line by line with a deadline, its
// standard error collected in a file.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zarn::indexer::testing {

class IndexerProcess {
public:
    // `arguments` follow the program path. With `closedOutput` the reading
    // end of standard output is gone before the program starts.
    explicit IndexerProcess(const std::vector<std::string>& arguments, bool closedOutput = false);

    // Standard input holds `ahead` before the program starts; with
    // `closedAhead` it has also ended by then.
    struct InputAhead {
        std::string ahead;
        bool closedAhead = false;
    };
    IndexerProcess(const std::vector<std::string>& arguments, const InputAhead& input);
    ~IndexerProcess();
    IndexerProcess(const IndexerProcess&) = delete;
    IndexerProcess& operator=(const IndexerProcess&) = delete;

    void send(const std::string& text);
    void closeInput();
    // The next line without its line feed; nothing at the end of output
    // or when the deadline passes.
    std::optional<std::string> readLine(std::chrono::milliseconds deadline = std::chrono::seconds(60));
    // Reads lines until one starts with `prefix`; the lines read on the way
    // are kept in `passed` when given.
    std::optional<std::string> readUntil(const std::string& prefix, std::vector<std::string>* passed = nullptr);
    // Closes the input, reads the rest of the output, and waits.
    int finish();
    std::string remainingOutput() const { return rest_; }
    std::string errorText() const;
    void kill();

private:
    void start(const std::vector<std::string>& arguments, bool closedOutput, const InputAhead& input);

    pid_t child_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::filesystem::path errorFile_;
    std::string pending_;
    std::string rest_;
    bool outputEnded_ = false;
};

struct IndexerRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the program to its end with an empty standard input.
IndexerRun runIndexer(const std::vector<std::string>& arguments);

}  // namespace zarn::indexer::testing
