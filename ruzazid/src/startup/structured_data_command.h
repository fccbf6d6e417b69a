// The "data" and "capabilities" command modes of the operator application:
// JSON and generic GCF documents converted or measured, and the document
// of what the program offers, answered before any application object
// exists. The file reads, the "--format" option and the standard output
// writer are the automation module's, so every tool reads and writes the
// same way; the conversion is the tag library's.
#pragma once

#include <QString>
#include <string_view>

namespace zarn::qtquick {

struct CommandModeResult {
  bool handled = false;
  int exitCode = 0;
};

// Not handled unless the first argument is exactly "data" or
// "capabilities". Exit codes: 0 done, 1 an input or output failure, 2 a
// usage error; every failure is one error document on standard error.
CommandModeResult runStructuredDataCommand(int argc, char** argv, std::string_view toolName, std::string_view version);

// {"message","schemaVersion":1,"status":"error"} on standard error; handled with `exitCode`.
CommandModeResult writeCommandError(const QString& message, int exitCode);

}  // namespace zarn::qtquick
