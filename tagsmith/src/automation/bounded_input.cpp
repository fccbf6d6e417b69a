/*
 * Reads a whole input into memory under a byte limit and turns platform errors into failures with
 * a message. The file reader delegates the limit to the platform layer, while the standard input
 * reader enforces it in its own loop, and both share systemFailure() for the error text.
 */
#include "zarn/automation/bounded_input.h"

#include <unistd.h>

#include <cerrno>
#include <new>

#include "zarn/platform/bounded_read.h"

namespace zarn::automation {

tagsmith::Outcome<std::string> readBoundedFile(const std::filesystem::path& path, size_t limit,
                                               std::string_view overLimitMessage) {
    platform::Result<std::string> bytes = platform::readBoundedFile(path, limit);
    if (!bytes) {
        // Only the refusal for size gets the caller's wording; the others keep the system's
        // description.
        if (bytes.error().refusal() == platform::Refusal::TooLarge) return tagsmith::fail(std::string(overLimitMessage));
        return systemFailure(bytes.error());
    }
    return std::move(bytes).value();
}

tagsmith::Outcome<std::string> readBoundedStandardInput(size_t limit, std::string_view overLimitMessage) {
    std::string bytes;
    size_t used = 0;
    try {
        // The buffer starts at 65536 bytes and doubles when full, up to limit + 1. With a limit of
        // 67108864 it reaches that size after ten doublings and then grows by one byte. It always
        // has room before a read, because a read of zero bytes would return 0 and look like the
        // end of input.
        for (;;) {
            // Room for one byte past the limit shows an oversized input without reading on.
            if (bytes.size() == used) bytes.resize(std::min(limit + 1, std::max<size_t>(65536, bytes.size() * 2)));
            const ssize_t got = ::read(STDIN_FILENO, bytes.data() + used, bytes.size() - used);
            if (got < 0) {
                // A signal arrived before any data was read; nothing is lost and the read is
                // repeated.
                if (errno == EINTR) continue;
                return systemFailure(platform::Error::fromErrno(errno));
            }
            if (got == 0) break;
            used += static_cast<size_t>(got);
            if (used > limit) return tagsmith::fail(std::string(overLimitMessage));
        }
    } catch (const std::bad_alloc&) {
        return systemFailure(platform::Error::fromErrno(ENOMEM));
    }
    // Cuts off the part of the buffer that was never filled.
    bytes.resize(used);
    return bytes;
}

tagsmith::Failure systemFailure(const platform::Error& error) {
    return tagsmith::fail(error.message() + " (errno " + std::to_string(error.code()) + ")");
}

}  // namespace zarn::automation
