// Reading index files that may be damaged, enormous or swapped for links:
// no link is followed and nothing but a regular file is opened; a file is
// read whole into one buffer sized up front, or line by line under
// per-line and per-file limits. Refusals are the admission error.
// Stateless; any thread may call these.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "store/admission_budget.h"
#include "store/index_result.h"

namespace zarn::indexer {

// The whole file, which must be UTF-8.
IndexResult<std::string> read_bounded_text(const std::filesystem::path& path, uint64_t limit);
// The whole file; size + 1 bytes are charged to `budget` before reading.
IndexResult<std::string> read_bounded_bytes(const std::filesystem::path& path, uint64_t limit,
                                            AdmissionBudget& budget);

using LineHandler = std::function<IndexStatus(std::string_view line)>;
// Calls `handler` with each line (without its line feed and one carriage
// return before it) in file order; the first error, the handler's included,
// stops reading and is the result.
IndexStatus read_lines(const std::filesystem::path& path, uint64_t lineLimit, uint64_t fileLimit,
                       const LineHandler& handler);

}  // namespace zarn::indexer
