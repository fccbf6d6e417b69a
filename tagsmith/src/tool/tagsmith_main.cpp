/*
 * Carries one command from the argument list to an exit code. The automation commands see the
 * untouched arguments first; if they decline, the format option is taken out, the rest is checked
 * for its count, and the review runs and is printed. A failure on the review path becomes a
 * message on standard error and code 1.
 */
#include "tagsmith_main.h"

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "report_printer.h"
#include "structured/structured_output.h"
#include "tag_review.h"
#include "zarn/automation/automation_command.h"
#include "zarn/automation/format_option.h"
#include "zarn/automation/standard_streams.h"

namespace zarn::tagsmith_tool {

namespace {

constexpr const char* kUsage =
    "Usage: zarn-tagsmith inspect <file.mp3>\n"
    "       zarn-tagsmith compatibility <file.mp3> <plan.json>\n"
    "       zarn-tagsmith id3v1 <file.mp3> [plan.json]\n"
    "       zarn-tagsmith legacy <file.mp3> [plan.json]\n"
    "Plans accept JSON/GCF; --format json|gcf|auto selects report output.\n"
    "Reviews are read-only; exit 2 means unresolved choices.";

int failure(const std::string& message) {
    automation::writeStandardError("Zarn Tagsmith: " + message + "\n");
    return 1;
}

// Guards the unchecked indexing in runTagReview: a known command passes only with its file, and
// compatibility only with its plan as well.
bool countFits(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return false;
    const std::string& command = arguments.front();
    const size_t count = arguments.size();
    if (command == "inspect") return count == 2;
    if (command == "compatibility") return count == 3;
    if (command == "id3v1" || command == "legacy") return count == 2 || count == 3;
    return false;
}

int run(std::vector<std::string> arguments) {
    if (auto handled = automation::run_automation_command(arguments, kToolName, kToolVersion)) return *handled;
    // Must come before the count check, as it removes the option from the arguments: "inspect
    // a.mp3 --format gcf" has four words before and two after. A bad format is thus reported even
    // when the command is unknown.
    auto format = automation::takeFormatOption(
        arguments, static_cast<uint32_t>(tagsmith::structured::StructuredFormat::Json));
    if (!format) return failure(format.error());
    if (!countFits(arguments)) return failure(kUsage);
    auto review = runTagReview(arguments);
    if (!review) return failure(review.error());
    auto printed = print_report(review->report, *format);
    if (!printed) return failure(printed.error());
    // Code 2 is no failure: the report has been printed in full by then.
    return review->ready ? 0 : 2;
}

}  // namespace

void tagsmith_main(int argc, char** argv) {
    // A closed reader must show as a write failure, not end the process silently.
    std::signal(SIGPIPE, SIG_IGN);
    // Skips the program name. With an argc of 0 there is none, and the range stays empty instead
    // of starting past its end.
    const int code = run(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    std::exit(code);
}

}  // namespace zarn::tagsmith_tool
