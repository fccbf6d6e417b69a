/*
 * Reads pieces from the two ends of one open file. The front piece starts as a ten-byte probe and
 * grows to the length a caller's rule derives from it; the tail is a single read. Both begin with
 * readFrom, which seeks before it reads.
 */
#include "mp3_file.h"

#include <algorithm>

#include "zarn/automation/bounded_input.h"

namespace zarn::tagsmith_tool {

namespace {

constexpr uint64_t kHeaderProbeSize = 10;
constexpr uint64_t kTailSize = 128;

}  // namespace

tagsmith::Outcome<Mp3File> Mp3File::open(const std::filesystem::path& path) {
    platform::Result<platform::RegularFile> file = platform::RegularFile::open(path);
    if (!file) return automation::systemFailure(file.error());
    return Mp3File(std::move(file).value());
}

tagsmith::Outcome<tagsmith::Bytes> Mp3File::readFrom(uint64_t offset, uint64_t count) {
    platform::Status positioned = file_.seek(offset);
    if (!positioned) return automation::systemFailure(positioned.error());
    tagsmith::Bytes bytes(count);
    platform::Result<uint64_t> got = file_.readFully(bytes.data(), count);
    if (!got) return automation::systemFailure(got.error());
    // A short read is no failure: the buffer shrinks to what arrived, so its size can be relied
    // on.
    bytes.resize(*got);
    return bytes;
}

tagsmith::Outcome<tagsmith::Bytes> Mp3File::leadingTag(HeaderRule rule) {
    auto bytes = readFrom(0, kHeaderProbeSize);
    if (!bytes) return bytes;
    auto length = rule(*bytes);
    if (!length) return length.failure();
    // A header announcing 1000 bytes in a 400-byte file asks for 400, so 390 follow the probe. A
    // length of 0 leaves the probed bytes as they are.
    if (*length > bytes->size()) {
        // Never more than the file holds, so a header that lies costs no memory.
        const uint64_t wanted = std::min<uint64_t>(*length, std::max<uint64_t>(file_.size(), bytes->size()));
        const size_t have = bytes->size();
        bytes->resize(wanted);
        // No seek here: the file position still stands right behind the probe.
        platform::Result<uint64_t> got = file_.readFully(bytes->data() + have, wanted - have);
        if (!got) return automation::systemFailure(got.error());
        bytes->resize(have + *got);
    }
    return bytes;
}

tagsmith::Outcome<tagsmith::Bytes> Mp3File::tail() {
    const uint64_t size = file_.size();
    // The sizes are unsigned, so subtracting 128 from a shorter size would wrap to a huge offset.
    return size < kTailSize ? readFrom(0, size) : readFrom(size - kTailSize, kTailSize);
}

}  // namespace zarn::tagsmith_tool
