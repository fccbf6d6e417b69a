// The automation commands that every Qt-free console tool answers with the
// same bytes: "capabilities" (what the tool offers) and "data
// encode|decode|stats" (JSON and GCF documents converted or measured).
// A tool offers its whole argument list first and parses its own commands
// only when the module declines. Single-threaded: it writes standard output
// and standard error and reads standard input for "-".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarn::automation {

// Input and output bound of the data commands, also for the JSON that a GCF input decodes to.
inline constexpr size_t kAutomationByteLimit = 67108864;

// Declined (nullopt) unless the first argument is exactly "data" or
// "capabilities"; otherwise the command is answered completely and the
// exit code returned: 0 after the document went to standard output, 1
// after one compact JSON error document went to standard error. The tool
// name "zarn-indexer" lists the indexer's media commands, any other name
// the tag tool's. Never writes a file.
std::optional<int> run_automation_command(const std::vector<std::string>& arguments, std::string_view toolName,
                                          std::string_view version);

}  // namespace zarn::automation
