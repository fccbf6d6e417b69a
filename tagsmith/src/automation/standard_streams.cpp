/*
 * Writes text straight to the process's standard descriptors, with no stdio buffer in between.
 * Both functions share one loop that goes on until every byte is out or the system reports an
 * error; the output function passes that error on, the other drops it.
 */
#include "zarn/automation/standard_streams.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

#include "zarn/automation/bounded_input.h"

namespace zarn::automation {

namespace {

// One gathered write per round, so text and ending usually leave in one call.
bool writeAll(int descriptor, std::string_view first, std::string_view second, int& error) {
    while (!first.empty() || !second.empty()) {
        iovec parts[2] = {{const_cast<char*>(first.data()), first.size()},
                          {const_cast<char*>(second.data()), second.size()}};
        const ssize_t wrote = ::writev(descriptor, parts, 2);
        if (wrote < 0) {
            // A signal arrived before any byte moved, so the same two parts are offered again.
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        // The system may take fewer bytes than offered. With a 5-byte text and a 1-byte ending, a
        // return of 3 leaves 2 and 1 for the next round.
        size_t done = static_cast<size_t>(wrote);
        const size_t fromFirst = std::min(done, first.size());
        first.remove_prefix(fromFirst);
        second.remove_prefix(done - fromFirst);
    }
    return true;
}

}  // namespace

tagsmith::Status writeStandardOutput(std::string_view text, std::string_view ending) {
    int error = 0;
    if (!writeAll(STDOUT_FILENO, text, ending, error)) return systemFailure(platform::Error::fromErrno(error));
    return tagsmith::Done{};
}

void writeStandardError(std::string_view line) {
    int ignored = 0;
    writeAll(STDERR_FILENO, line, {}, ignored);
}

}  // namespace zarn::automation
