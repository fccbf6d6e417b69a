// Reading one input document (a plan, a data document) within a byte limit,
// so an oversized input costs at most the limit plus one byte. Files are
// opened read-only through the platform layer (regular files only);
// stateless, any thread may call it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "failure/outcome.h"
#include "zarn/platform/error.h"

namespace zarn::automation {

// The whole file, or `overLimitMessage` when it holds more than `limit`
// bytes; other failures are the system's description of the error.
tagsmith::Outcome<std::string> readBoundedFile(const std::filesystem::path& path, size_t limit,
                                               std::string_view overLimitMessage);

// Standard input to its end, under the same rule.
tagsmith::Outcome<std::string> readBoundedStandardInput(size_t limit, std::string_view overLimitMessage);

// The text of a platform failure: the system's description and the error number.
tagsmith::Failure systemFailure(const platform::Error& error);

}  // namespace zarn::automation
