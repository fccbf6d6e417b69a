/*
 * Reads index files through the platform layer with link following switched off, and turns its
 * failures into index errors. Two functions return a whole file, one checking UTF-8 and the other
 * charging a budget; read_lines streams through a fixed buffer and holds one line at a time.
 */
#include "store/index_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "store/platform_error.h"
#include "store/utf8_text.h"
#include "text/utf8.h"
#include "zarn/platform/bounded_read.h"
#include "zarn/platform/regular_file.h"

namespace zarn::indexer {

IndexResult<std::string> read_bounded_text(const std::filesystem::path& path, uint64_t limit) {
    platform::BoundedReadOptions options;
    options.followLinks = false;
    platform::Result<std::string> content = platform::readBoundedFile(path, limit, options);
    if (!content) return index_read_error(content.error());
    if (!core::isValidUtf8(*content)) {
        return IndexError{"invalid utf-8 sequence at byte " + std::to_string(firstInvalidUtf8(*content))};
    }
    return std::move(content).value();
}

IndexResult<std::string> read_bounded_bytes(const std::filesystem::path& path, uint64_t limit,
                                            AdmissionBudget& budget) {
    // The callback borrows the caller's budget by reference, and a refused charge is reported to
    // the reader as false.
    platform::BoundedReadOptions options{.followLinks = false,
                                         .budget = [&](uint64_t bytes) { return budget.charge(bytes).ok(); }};
    platform::Result<std::string> content = platform::readBoundedFile(path, limit, options);
    if (!content) return index_read_error(content.error());
    return std::move(content).value();
}

IndexStatus read_lines(const std::filesystem::path& path, uint64_t lineLimit, uint64_t fileLimit,
                       const LineHandler& handler) {
    platform::Result<platform::RegularFile> file = platform::RegularFile::open(path, /*followLinks=*/false);
    if (!file) return index_read_error(file.error());
    if (file->size() > fileLimit) return admission_error();
    // The two spare bytes leave room for a carriage return and a line feed after a line of exactly
    // lineLimit bytes.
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
                platform::Result<uint64_t> got = file->read(buffer, sizeof buffer);
                if (!got) return index_error(got.error());
                if (*got == 0) {
                    endOfFile = true;
                    break;
                }
                bufferStart = 0;
                bufferEnd = size_t(*got);
            }
            // A line may span several buffer fills, so each pass takes no more than the buffer
            // holds and the line may still grow.
            size_t take = std::min<uint64_t>(bufferEnd - bufferStart, chunkLimit - line.size());
            const void* feed = std::memchr(buffer + bufferStart, '\n', take);
            if (feed) {
                take = size_t(static_cast<const char*>(feed) - (buffer + bufferStart)) + 1;
                complete = true;
            }
            line.append(buffer + bufferStart, take);
            bufferStart += take;
        }
        // Only the end of the file leaves the line empty here, since a blank line still holds its
        // line feed. A last line without a feed is handled first, and the next round ends the
        // loop.
        if (line.empty()) return succeeded();
        if (!core::isValidUtf8(line)) return IndexError{"stream did not contain valid UTF-8"};
        // Counts the bytes really read, because the file may have grown since its size was
        // checked. Testing line.size() first keeps the subtraction from wrapping below zero.
        if (line.size() > fileLimit || total > fileLimit - line.size()) return admission_error();
        total += line.size();
        if (!line.empty() && line.back() == '\n') line.pop_back();
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A piece cut off at chunkLimit without a feed still has at least lineLimit + 1 bytes
        // after losing a carriage return, so it fails here and never reaches the handler as a
        // line.
        if (line.size() > lineLimit) return admission_error();
        IndexStatus handled = handler(line);
        if (!handled) return handled;
    }
}

}  // namespace zarn::indexer
