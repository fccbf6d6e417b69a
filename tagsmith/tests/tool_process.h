// Running zarn-tagsmith and the outside tools (ffmpeg, mutagen) as real
// processes, and a private scratch folder for the files they make.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zarn::tagsmith_tool::testing {

struct ProcessRun {
    int exitCode = -1;  // -1 when the process did not exit normally
    std::string out;
    std::string err;
};

// Runs `program` with `arguments`, feeding `input` to its standard input.
ProcessRun runProcess(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& input = "");

// zarn-tagsmith as built beside the tests.
ProcessRun runTagsmith(const std::vector<std::string>& arguments, const std::string& input = "");

class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // Writes `bytes` to `name` inside the folder and gives its path.
    std::string write(const std::string& name, const std::string& bytes) const;

private:
    std::filesystem::path path_;
};

std::string readWholeFile(const std::filesystem::path& path);

}  // namespace zarn::tagsmith_tool::testing
