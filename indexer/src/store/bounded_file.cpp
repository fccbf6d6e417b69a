/*
 * Opens and reads regular files under a size limit. open_bounded checks the path and then the
 * opened descriptor, and the BoundedFile it returns closes the descriptor when it ends.
 * read_bounded_text and read_bounded_bytes open the file and pass it to read_bounded for one whole
 * read; read_lines instead feeds a handler line by line through a fixed buffer. Sizes are checked
 * again while reading, since a file can change after it was opened.
 */
#include "store/bounded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>
#include <vector>

#include "store/utf8_text.h"
#include "text/utf8.h"

namespace zarn::indexer {
namespace {

// Links, folders, FIFOs and devices are never index files; a FIFO would
// even block the reader.
bool acceptable(const struct stat& info, uint64_t limit) noexcept {
    return S_ISREG(info.st_mode) && uint64_t(info.st_size) <= limit;
}

}  // namespace

BoundedFile::~BoundedFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

IndexError system_error(int code) { return IndexError{std::error_code(code, std::generic_category()).message()}; }

IndexResult<bool> entry_exists(const std::filesystem::path& path) {
    struct stat info {};
    // lstat does not follow a final link, so a link whose target is missing still counts as
    // existing.
    if (::lstat(path.c_str(), &info) == 0) return true;
    if (errno == ENOENT) return false;
    return system_error(errno);
}

IndexResult<BoundedFile> open_bounded(const std::filesystem::path& path, uint64_t limit) {
    struct stat before {};
    if (::lstat(path.c_str(), &before) != 0) return system_error(errno);
    if (!acceptable(before, limit)) return admission_error();
    // The path can change between lstat and open: O_NONBLOCK keeps a FIFO put there from blocking
    // the open, and O_NOFOLLOW makes a link fail with ELOOP.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (descriptor < 0) {
        const int code = errno;
        if (code == ELOOP) return admission_error();
        return system_error(code);
    }
    // From here the object owns the descriptor, so the early returns below close it.
    BoundedFile file(descriptor);
    struct stat opened {};
    // The checks are repeated on the descriptor, which stays tied to the file actually opened
    // whatever happens to the path.
    if (::fstat(descriptor, &opened) != 0) return system_error(errno);
    if (!acceptable(opened, limit)) return admission_error();
    return file;
}

IndexResult<std::string> read_bounded(BoundedFile file, uint64_t limit, AdmissionBudget* budget) {
    struct stat info {};
    if (::fstat(file.descriptor(), &info) != 0) return system_error(errno);
    const uint64_t size = uint64_t(info.st_size);
    if (size > limit) return admission_error();
    if (budget) {
        // The charge stays with the caller's budget even if the read then fails.
        IndexStatus charged = budget->charge(size + 1);
        if (!charged) return std::move(charged).takeError();
    }
    std::string content;
    try {
        // The extra byte reveals a file that grew: for size 10 the buffer is 11, so a file now of
        // 12 bytes fills 11 and is refused below, as is one that shrank to 8.
        content.resize(size + 1);
    } catch (const std::bad_alloc&) {
        return admission_error();
    }
    uint64_t filled = 0;
    while (filled < size + 1) {
        const ssize_t got = ::read(file.descriptor(), content.data() + filled, size + 1 - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            return system_error(errno);
        }
        if (got == 0) break;
        filled += uint64_t(got);
    }
    if (filled != size) return admission_error();
    content.resize(size);
    return content;
}

IndexResult<std::string> read_bounded_text(const std::filesystem::path& path, uint64_t limit) {
    IndexResult<BoundedFile> file = open_bounded(path, limit);
    if (!file) return std::move(file).takeError();
    IndexResult<std::string> content = read_bounded(std::move(file).value(), limit, nullptr);
    if (!content) return content;
    if (!core::isValidUtf8(*content)) {
        return IndexError{"invalid utf-8 sequence at byte " + std::to_string(firstInvalidUtf8(*content))};
    }
    return content;
}

IndexResult<std::string> read_bounded_bytes(const std::filesystem::path& path, uint64_t limit,
                                            AdmissionBudget& budget) {
    IndexResult<BoundedFile> file = open_bounded(path, limit);
    if (!file) return std::move(file).takeError();
    return read_bounded(std::move(file).value(), limit, &budget);
}

IndexStatus read_lines(const std::filesystem::path& path, uint64_t lineLimit, uint64_t fileLimit,
                       const LineHandler& handler) {
    IndexResult<BoundedFile> file = open_bounded(path, fileLimit);
    if (!file) return std::move(file).takeError();
    // The two extra bytes are room for a line ending. With a limit of 4, abcd plus CR LF is 6
    // bytes and passes, while abcdefg is cut at 6 and fails the length test.
    const uint64_t chunkLimit = lineLimit + 2;
    std::string line;
    try {
        line.reserve(chunkLimit);
    } catch (const std::bad_alloc&) {
        return admission_error();
    }
    char buffer[8192];
    size_t bufferStart = 0, bufferEnd = 0;
    bool endOfFile = false;
    uint64_t total = 0;
    for (;;) {
        // One line: up to and including the next line feed, never more
        // than the line limit plus two bytes.
        line.clear();
        bool complete = false;
        while (!complete && line.size() < chunkLimit) {
            if (bufferStart == bufferEnd) {
                if (endOfFile) break;
                const ssize_t got = ::read(file->descriptor(), buffer, sizeof buffer);
                if (got < 0) {
                    if (errno == EINTR) continue;
                    return system_error(errno);
                }
                if (got == 0) {
                    endOfFile = true;
                    break;
                }
                bufferStart = 0;
                bufferEnd = size_t(got);
            }
            size_t take = std::min<uint64_t>(bufferEnd - bufferStart, chunkLimit - line.size());
            const void* feed = std::memchr(buffer + bufferStart, '\n', take);
            if (feed) {
                take = size_t(static_cast<const char*>(feed) - (buffer + bufferStart)) + 1;
                complete = true;
            }
            line.append(buffer + bufferStart, take);
            bufferStart += take;
        }
        // A blank line still holds its line feed here, so an empty string means the end of the
        // file; a last line without a feed is handled like the others.
        if (line.empty()) return succeeded();
        if (!core::isValidUtf8(line)) return IndexError{"stream did not contain valid UTF-8"};
        // Line endings count towards the file limit, so the total is raised before they are
        // removed.
        if (line.size() > fileLimit || total > fileLimit - line.size()) return admission_error();
        total += line.size();
        if (!line.empty() && line.back() == '\n') line.pop_back();
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > lineLimit) return admission_error();
        // The same string is cleared for the next line, so a handler that keeps the text must copy
        // it.
        IndexStatus handled = handler(line);
        if (!handled) return handled;
    }
}

}  // namespace zarn::indexer
