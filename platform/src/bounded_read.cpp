/*
 * Reads a whole regular file into a string without exceeding a limit. The size comes from the
 * status taken at opening; it is checked against the limit, and the optional budget is asked,
 * before any memory is taken. A read of any other length than that size is refused.
 */
#include "zarn/platform/bounded_read.h"

#include <new>

#include "zarn/platform/regular_file.h"

namespace zarn::platform {

Result<std::string> readBoundedFile(const std::filesystem::path& path, uint64_t limit,
                                    const BoundedReadOptions& options) {
    Result<RegularFile> file = RegularFile::open(path, options.followLinks);
    if (!file) return file.error();
    const uint64_t size = file->size();
    if (size > limit) return Error::refused(Refusal::TooLarge);
    // One byte more than the size shows whether the file grew since it was opened.
    const uint64_t want = size + 1;
    if (options.budget && !options.budget(want)) return Error::refused(Refusal::OverBudget);
    std::string bytes;
    try {
        bytes.resize(want);
    } catch (const std::bad_alloc&) {
        return Error::refused(Refusal::OverBudget);
    }
    Result<uint64_t> got = file->readFully(bytes.data(), want);
    if (!got) return got.error();
    // For a size of 10, 11 bytes are asked for: 11 read means the file grew, 9 means it shrank.
    if (*got != size) return Error::refused(Refusal::Changed);
    bytes.resize(size);
    return bytes;
}

}  // namespace zarn::platform
