// Outside tools (zip, python3, ffmpeg) that tests use to make and decode
// fixtures, and a temporary folder per test. A missing tool is a failure,
// not a skip: scripts/setup installs every one of them.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace zarn::core::testing {

inline std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Fails the test when `tool` is not on the PATH.
inline bool haveTool(const std::string& tool) {
    const bool found = std::system(("command -v " + shellQuoted(tool) + " >/dev/null 2>&1").c_str()) == 0;
    if (!found) ADD_FAILURE() << "required tool '" << tool << "' is missing; run scripts/setup";
    return found;
}

// Runs a shell command line and fails the test when it does not exit 0.
inline bool runTool(const std::string& commandLine) {
    const int status = std::system(commandLine.c_str());
    if (status != 0) ADD_FAILURE() << "command failed (" << status << "): " << commandLine;
    return status == 0;
}

class TemporaryFolder {
public:
    TemporaryFolder() {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() /
                ("zarn-test-" + std::to_string(random()) + "-" + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline std::filesystem::path testDataPath(const std::string& relative) {
    return std::filesystem::path(ZARN_TEST_DATA_DIR) / relative;
}

}  // namespace zarn::core::testing
