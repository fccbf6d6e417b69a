/*
 * Answers the data and capabilities commands straight from argv, before the application proper
 * starts. The words are split into a command, an optional format and one input; the input is read
 * under a byte limit, passed through convert and printed by writeOutput. Failures go through
 * writeCommandError, whose result already counts as handled, so each step can return it directly.
 * The capabilities and statistics documents are built as JSON and then take the same conversion,
 * so they obey the format option too.
 */
#include "startup/structured_data_command.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "library/file_editor_tags.h"
#include "service_link/runtime_control_commands.h"
#include "zarn/automation/automation_command.h"
#include "zarn/automation/bounded_input.h"
#include "zarn/automation/format_option.h"
#include "zarn/automation/standard_streams.h"
#include "zarn/tagsmith_structured.h"

namespace zarn::qtquick {

namespace {

constexpr const char* kUsage = "Usage: data encode|decode|stats FILE|- [--format json|gcf|auto]";
constexpr const char* kInvalidInput = "Invalid or oversized JSON/generic GCF input";
constexpr size_t kByteLimit = automation::kAutomationByteLimit;

// The input is wrapped without a copy, so it must stay alive during the call. An empty result is
// the converter's only failure signal here and becomes nullopt.
std::optional<std::string> convert(std::string_view input, uint32_t mode) {
  const QByteArray output = convertStructuredDocument(
      QByteArray::fromRawData(input.data(), static_cast<qsizetype>(input.size())), static_cast<int>(mode));
  if (output.isEmpty()) return std::nullopt;
  return output.toStdString();
}

std::string compactJson(const QJsonObject& document) {
  return QJsonDocument(document).toJson(QJsonDocument::Compact).toStdString();
}

QJsonObject capabilitiesDocument(std::string_view toolName, std::string_view version) {
  return {{"schemaVersion", 1},
          {"tool", QString::fromUtf8(toolName.data(), static_cast<qsizetype>(toolName.size()))},
          {"version", QString::fromUtf8(version.data(), static_cast<qsizetype>(version.size()))},
          {"formats", QJsonArray{"json", "gcf", "auto"}},
          {"commands", QJsonArray{"capabilities", "data encode", "data decode", "data stats"}},
          {"maximumBytes", static_cast<qint64>(kByteLimit)},
          {"dataCommandsReadOnly", true},
          {"runtimeControlCommands", runtimeControlCommandNames()},
          {"runtimeControl",
           "Authenticated local-user socket; scripts/zarn-local-control.py capabilities lists availability"},
          {"fileMutationPolicy", "Media changes require the existing reviewed, verified publication flow"}};
}

// Callers pass an empty string for a failed conversion, which becomes the encoding error. A
// newline is added only when the text does not already end in one.
CommandModeResult writeOutput(const std::string& output) {
  if (output.empty()) return writeCommandError(QStringLiteral("Cannot encode selected format"), 1);
  if (!automation::writeStandardOutput(output, output.back() == '\n' ? "" : "\n")) {
    return writeCommandError(QStringLiteral("Cannot write stdout"), 1);
  }
  return {true, 0};
}

}  // namespace

CommandModeResult writeCommandError(const QString& message, int exitCode) {
  const QJsonObject document{{"message", message}, {"schemaVersion", 1}, {"status", "error"}};
  automation::writeStandardError(compactJson(document) + "\n");
  return {true, exitCode};
}

CommandModeResult runStructuredDataCommand(int argc, char** argv, std::string_view toolName, std::string_view version) {
  // Any other first word returns the default, unhandled result, and the normal start goes on.
  if (argc < 2 || (std::strcmp(argv[1], "data") != 0 && std::strcmp(argv[1], "capabilities") != 0)) return {};
  std::vector<std::string> entries;
  for (int index = 1; index < argc; ++index) entries.push_back(QString::fromUtf8(argv[index]).toStdString());
  const bool capabilities = entries.front() == "capabilities";
  // For "data encode song.json --format json" this leaves command as "encode" and entries as the
  // file and the two format words; once the format is taken, only the file remains.
  entries.erase(entries.begin());
  std::string command = "capabilities";
  if (!capabilities) {
    // A bare "data" gives an empty command, which the check further down turns into the usage
    // error.
    command = entries.empty() ? std::string() : entries.front();
    if (!entries.empty()) entries.erase(entries.begin());
  }

  // This default is the only difference between encode and decode: both run the same conversion to
  // the chosen format.
  const uint32_t defaultMode = command == "encode" ? TAGSMITH_FORMAT_GCF : TAGSMITH_FORMAT_JSON;
  // Must come before the entry counts are checked, because the option's own words would otherwise
  // count as extra arguments.
  const auto mode = automation::takeFormatOption(entries, defaultMode);
  if (!mode) return writeCommandError(QString::fromStdString(mode.error()), 2);

  if (capabilities) {
    if (!entries.empty()) return writeCommandError(QStringLiteral("capabilities accepts only --format"), 2);
    const auto output = convert(compactJson(capabilitiesDocument(toolName, version)), *mode);
    return writeOutput(output.value_or(std::string()));
  }
  if ((command != "encode" && command != "decode" && command != "stats") || entries.size() != 1) {
    return writeCommandError(QLatin1String(kUsage), 2);
  }

  // The oversized input is refused with the conversion's own words, so its reader shares them.
  const auto input = entries.front() == "-" ? automation::readBoundedStandardInput(kByteLimit, kInvalidInput)
                                            : automation::readBoundedFile(entries.front(), kByteLimit, kInvalidInput);
  if (!input) {
    return writeCommandError(
        input.error() == kInvalidInput ? QLatin1String(kInvalidInput) : QStringLiteral("Cannot read structured input"),
        1);
  }
  // Done for stats as well, so an input that cannot be converted to the selected format is refused
  // before anything is measured.
  const auto converted = convert(*input, *mode);
  if (!converted) return writeCommandError(QLatin1String(kInvalidInput), 1);
  if (command != "stats") return writeOutput(*converted);

  // Both sizes are measured whatever format was chosen; the option affects only how the statistics
  // themselves are printed.
  const auto json = convert(*input, TAGSMITH_FORMAT_JSON);
  const auto gcf = convert(*input, TAGSMITH_FORMAT_GCF);
  if (!json) return writeCommandError(QLatin1String(kInvalidInput), 1);
  if (!gcf) return writeCommandError(QStringLiteral("Input cannot round-trip as GCF"), 1);
  // The comparison is strict: 120 JSON bytes against 90 GCF bytes selects gcf, while equal sizes
  // select json.
  const QJsonObject statistics{{"schemaVersion", 1},
                               {"jsonBytes", static_cast<qint64>(json->size())},
                               {"gcfBytes", static_cast<qint64>(gcf->size())},
                               {"selected", gcf->size() < json->size() ? "gcf" : "json"}};
  const auto output = convert(compactJson(statistics), *mode);
  return writeOutput(output.value_or(std::string()));
}

}  // namespace zarn::qtquick
