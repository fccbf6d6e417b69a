// Reading index files that may be damaged, enormous or swapped for links:
// every file is checked for its kind and size before and after it is opened,
// read whole into one buffer sized up front, or line by line under per-line
// and per-file limits. Stateless; any thread may call these.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "store/admission_budget.h"
#include "store/index_result.h"

namespace zarn::indexer {

// An open file for reading, closed when the object ends.
class BoundedFile {
public:
    explicit BoundedFile(int descriptor) noexcept : descriptor_(descriptor) {}
    BoundedFile(BoundedFile&& other) noexcept : descriptor_(other.descriptor_) { other.descriptor_ = -1; }
    BoundedFile& operator=(BoundedFile&&) = delete;
    BoundedFile(const BoundedFile&) = delete;
    ~BoundedFile();

    int descriptor() const noexcept { return descriptor_; }

private:
    int descriptor_;
};

// The text of the last system error, as the operating system words it.
IndexError system_error(int code);

// Whether anything (a link included, never followed) is at `path`.
IndexResult<bool> entry_exists(const std::filesystem::path& path);

// Opens a regular file of at most `limit` bytes; a link, a directory, any
// other non-regular file or a larger file is the admission error.
IndexResult<BoundedFile> open_bounded(const std::filesystem::path& path, uint64_t limit);
// The whole file; with a budget, size + 1 bytes are charged before reading.
// A file that changes size while read is the admission error.
IndexResult<std::string> read_bounded(BoundedFile file, uint64_t limit, AdmissionBudget* budget);
IndexResult<std::string> read_bounded_text(const std::filesystem::path& path, uint64_t limit);
IndexResult<std::string> read_bounded_bytes(const std::filesystem::path& path, uint64_t limit,
                                            AdmissionBudget& budget);

using LineHandler = std::function<IndexStatus(std::string_view line)>;
// Calls `handler` with each line (without its line feed and one carriage
// return before it) in file order; the first error, the handler's included,
// stops reading and is the result.
IndexStatus read_lines(const std::filesystem::path& path, uint64_t lineLimit, uint64_t fileLimit,
                       const LineHandler& handler);

}  // namespace zarn::indexer
