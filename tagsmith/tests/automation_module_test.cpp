// The automation module as another console tool links it: what it declines
// and the indexer's command list, with standard output caught in a file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "tool_process.h"
#include "zarn/automation/automation_command.h"

namespace zarn::tagsmith_tool::testing {
namespace {

// The code is empty when the module declined the arguments, which differs from an answer with code
// 0.
struct Answer {
    std::optional<int> code;
    std::string out;
};

// Calls the module inside the test process, so descriptor 1 itself is pointed at a file for the
// length of the call. This also catches output that bypasses the C++ streams.
Answer answerCaught(const std::vector<std::string>& arguments, const std::string& tool, const std::string& version) {
    ScratchFolder folder;
    const std::string path = folder.write("out", "");
    const int caught = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    // Keeps the real standard output on a spare descriptor. Without it the test's own messages
    // would go on landing in the file.
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(caught, STDOUT_FILENO);
    Answer answer;
    answer.code = automation::run_automation_command(arguments, tool, version);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ::close(caught);
    answer.out = readWholeFile(path);
    return answer;
}

TEST(AutomationModule, DeclinesEverythingButItsTwoCommandWords) {
    // Case counts, and the command word must come first: an option ahead of capabilities is enough
    // to be declined.
    const std::vector<std::vector<std::string>> declined = {
        {}, {"inspect", "song.mp3"}, {"Data", "encode", "-"}, {"CAPABILITIES"}, {"\xFF"}, {"--format", "json", "capabilities"},
    };
    for (const auto& arguments : declined) {
        Answer answer = answerCaught(arguments, "ZarnTagsmith", "0.20.0");
        // Declining means no code and no output, which leaves the calling tool free to handle the
        // arguments itself.
        EXPECT_FALSE(answer.code.has_value()) << (arguments.empty() ? "(none)" : arguments.front());
        EXPECT_EQ(answer.out, "");
    }
}

TEST(AutomationModule, TheIndexerListsItsOwnMediaCommands) {
    Answer indexer = answerCaught({"capabilities"}, "zarn-indexer", "0.1.0");
    // An empty optional is not equal to 0, so this also proves that the command was accepted.
    EXPECT_EQ(indexer.code, 0);
    EXPECT_EQ(indexer.out,
              R"({"schemaVersion":1,"tool":"zarn-indexer","version":"0.1.0","formats":["json","gcf","auto"],)"
              R"("commands":["capabilities","data encode","data decode","data stats","build","watch","search","bench"],)"
              R"("maximumBytes":67108864,"dataCommandsReadOnly":true,"mediaCommandsReadOnly":true})"
              "\n");
    // Only that exact name selects the indexer's list.
    Answer other = answerCaught({"capabilities"}, "Zarn-Indexer", "1");
    // The same word in other capitals gets the review commands instead, so the match on the tool's
    // name is exact.
    EXPECT_NE(other.out.find(R"("inspect","compatibility","id3v1","legacy"])"), std::string::npos) << other.out;
}

}  // namespace
}  // namespace zarn::tagsmith_tool::testing
