// Any bytes as a leading ID3v2 tag, as unsynchronised data and as an ID3v1
// tail with a plan: no crash, and the reply comes exactly once.
#include <cstdint>
#include <cstdlib>

#include "lib/basic_fields_reader.h"
#include "lib/unsynchronization.h"
#include "zarn/tagsmith_id3.h"

namespace {

void count(const char*, size_t, const uint8_t*, size_t, void* context) { ++*static_cast<int*>(context); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tagsmith::ByteSpan bytes(data, size);
    (void)tagsmith::lib::readBasicFields(bytes);
    (void)tagsmith::lib::removeUnsynchronization(bytes);
    (void)tagsmith_id3_tag_size(data, size < 10 ? size : 10);
    (void)tagsmith_id3_header_info(data, size < 10 ? size : 10);
    const size_t tail = size < 128 ? size : 128;
    int calls = 0;
    tagsmith_id3v1_process(data, tail, size > tail ? data + tail : nullptr, size - tail, count, &calls);
    if (calls != 1) std::abort();
    return 0;
}
