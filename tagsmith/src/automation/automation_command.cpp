/*
 * Turns an argument list into one document and an output format, then encodes and prints it. The
 * choice of command, the removal of the format option and the reading of input happen in answer(),
 * and print() encodes the result. Failures from both travel back as values to
 * run_automation_command(), which alone reports them and sets the exit code. The document is
 * encoded completely before the first byte is written, so a refused command or a failed encoding
 * leaves standard output empty.
 */
#include "zarn/automation/automation_command.h"

#include "gcf/gcf_writer.h"
#include "request/structured_input.h"
#include "structured/json_writer.h"
#include "structured/structured_output.h"
#include "zarn/automation/bounded_input.h"
#include "zarn/automation/format_option.h"
#include "zarn/automation/standard_streams.h"
#include "zarn/platform/utf8.h"

namespace zarn::automation {

namespace {

using tagsmith::Outcome;
using tagsmith::fail;
using tagsmith::structured::StructuredFormat;
using tagsmith::structured::Value;

constexpr const char* kDataUsage = "Usage: data encode|decode|stats FILE|- [--format json|gcf|auto]";

// The option parser and the encoder exchange formats as plain numbers, and a scoped enum does not
// convert to one by itself.
constexpr uint32_t formatNumber(StructuredFormat format) { return static_cast<uint32_t>(format); }

Value capabilitiesDocument(std::string_view toolName, std::string_view version) {
    // The lists are fixed text and are not derived from the parsing in answer(), so a new command
    // has to be added here as well.
    Value commands = Value::array({"capabilities", "data encode", "data decode", "data stats"});
    if (toolName == "zarn-indexer") {
        for (const char* command : {"build", "watch", "search", "bench"}) commands.push_back(command);
    } else {
        for (const char* command : {"inspect", "compatibility", "id3v1", "legacy"}) commands.push_back(command);
    }
    Value document = Value::object();
    document["schemaVersion"] = 1u;
    document["tool"] = std::string(toolName);
    document["version"] = std::string(version);
    document["formats"] = Value::array({"json", "gcf", "auto"});
    document["commands"] = std::move(commands);
    document["maximumBytes"] = static_cast<uint64_t>(kAutomationByteLimit);
    document["dataCommandsReadOnly"] = true;
    document["mediaCommandsReadOnly"] = true;
    return document;
}

// A value whose GCF text reads back different is still measured; only a
// value the writer cannot put into GCF at all fails.
Outcome<Value> statisticsDocument(const Value& value) {
    auto json = tagsmith::structured::encodeStructuredOutput(value, formatNumber(StructuredFormat::Json));
    if (!json) return json.failure();
    auto gcf = tagsmith::structured::encodeStructuredOutput(value, formatNumber(StructuredFormat::Gcf));
    size_t gcfBytes = 0;
    // False when the encoder refused the GCF form, for example for 1.0, which would read back as
    // an integer.
    bool exact = gcf.ok();
    if (exact) {
        gcfBytes = gcf->size();
    } else {
        // Calls the writer directly to get a size without the read-back check. If this fails too,
        // the encoder's first failure is the one returned.
        auto inexact = tagsmith::gcf::GcfWriter::write(value, tagsmith::structured::kOutputLimit);
        if (!inexact) return gcf.failure();
        gcfBytes = inexact->size();
    }
    Value document = Value::object();
    document["schemaVersion"] = 1u;
    document["jsonBytes"] = static_cast<uint64_t>(json->size());
    document["gcfBytes"] = static_cast<uint64_t>(gcfBytes);
    // GCF is selected only if it is exact and strictly shorter, so a tie goes to JSON. The integer
    // 5 takes 1 byte as JSON and 23 as GCF and gives "json".
    document["selected"] = exact && gcfBytes < json->size() ? "gcf" : "json";
    return document;
}

Outcome<Value> dataDocument(const std::string& subcommand, const std::string& input) {
    // A single dash always means standard input; a file of that name has to be given with a path,
    // such as "./-".
    auto bytes = input == "-" ? readBoundedStandardInput(kAutomationByteLimit, "Structured input exceeds byte limit")
                              : readBoundedFile(input, kAutomationByteLimit, "Structured input exceeds byte limit");
    if (!bytes) return bytes.failure();
    auto value = tagsmith::request::decodeStructuredInput(*bytes, kAutomationByteLimit);
    if (!value) return value.failure();
    if (subcommand == "stats") return statisticsDocument(*value);
    // Encoding and decoding share this path: the input's own format is detected while it is
    // decoded, and the two commands differ only in their default output format.
    return std::move(*value);
}

// The document to print and its format, or the failure to report.
Outcome<std::pair<Value, uint32_t>> answer(const std::string& command, std::vector<std::string> rest,
                                           std::string_view toolName, std::string_view version) {
    std::string subcommand;
    uint32_t defaultFormat = formatNumber(StructuredFormat::Json);
    if (command == "data") {
        // The subcommand is taken before the format option is looked for, so it must come directly
        // after "data". With "data --format json stats FILE" the subcommand would be "--format",
        // three arguments would remain and the usage text would be returned.
        if (rest.empty() || !platform::isValidUtf8(rest.front())) return fail(kDataUsage);
        subcommand = std::move(rest.front());
        rest.erase(rest.begin());
        if (subcommand == "encode") defaultFormat = formatNumber(StructuredFormat::Gcf);
    }
    // Removing the option before the arguments are counted lets it stand on either side of the
    // input name. A bad format word is therefore reported ahead of an unknown subcommand.
    auto format = takeFormatOption(rest, defaultFormat);
    if (!format) return format.failure();
    if (command == "capabilities") {
        if (!rest.empty()) return fail("capabilities accepts only --format");
        return std::pair(capabilitiesDocument(toolName, version), *format);
    }
    // Exactly one input must be left. A repeated format option is not removed and fails here,
    // before any input is read.
    if (rest.size() != 1 || (subcommand != "encode" && subcommand != "decode" && subcommand != "stats")) {
        return fail(kDataUsage);
    }
    auto document = dataDocument(subcommand, rest.front());
    if (!document) return document.failure();
    return std::pair(std::move(*document), *format);
}

tagsmith::Status print(const Value& document, uint32_t format) {
    auto text = tagsmith::structured::encodeStructuredOutput(document, format);
    if (!text) return text.failure();
    // GCF text already ends with a line feed and compact JSON does not, so one is added only where
    // it is lacking and no blank line follows the document.
    const bool endsWithLineFeed = !text->empty() && text->back() == '\n';
    return writeStandardOutput(*text, endsWithLineFeed ? "" : "\n");
}

// Errors are compact JSON whatever format was asked for, since the failure may be in the format
// option itself.
void reportFailure(const std::string& message) {
    Value document = Value::object();
    document["schemaVersion"] = 1u;
    document["status"] = "error";
    document["message"] = message;
    // Invalid UTF-8 in the message is replaced, so such a message can still be reported.
    writeStandardError(tagsmith::structured::compactJson(document, tagsmith::structured::InvalidUtf8::Replace) + "\n");
}

}  // namespace

std::optional<int> run_automation_command(const std::vector<std::string>& arguments, std::string_view toolName,
                                          std::string_view version) {
    if (arguments.empty()) return std::nullopt;
    const std::string& command = arguments.front();
    if (command != "data" && command != "capabilities") return std::nullopt;
    // The arguments are copied because answer() consumes its list; the caller's list stays as it
    // was.
    auto answered = answer(command, std::vector<std::string>(arguments.begin() + 1, arguments.end()), toolName, version);
    if (!answered) {
        reportFailure(answered.error());
        return 1;
    }
    auto printed = print(answered->first, answered->second);
    // Reached when the value cannot be encoded in the chosen format or when standard output cannot
    // be written, for example because the pipe is closed.
    if (!printed) {
        reportFailure(printed.error());
        return 1;
    }
    return 0;
}

}  // namespace zarn::automation
