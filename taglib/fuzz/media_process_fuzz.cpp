// Any bytes as a whole media file, inspected and then edited in memory:
// no crash, one reply per call, and an inspection never writes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "../tests/memory_stream.h"
#include "zarn/tagsmith_media.h"

namespace {

void count(const char*, size_t, const uint8_t*, size_t, void* context) { ++*static_cast<int*>(context); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tagsmith::testing::MemoryStream host;
    host.data.assign(data, data + size);
    host.maxTransfer = 4099;
    int calls = 0;
    tagsmith_media_process(&tagsmith::testing::MemoryStream::call, &host, nullptr, 0, count, &calls);
    if (calls != 1 || host.count(1) + host.count(4) != 0) std::abort();
    const std::string edit = R"({"title":"Fuzz","track":"1/2","__values":{"artist":["a","b"]},"__custom":{"Venue":["x"]}})";
    tagsmith_media_process(&tagsmith::testing::MemoryStream::call, &host, reinterpret_cast<const uint8_t*>(edit.data()),
                           edit.size(), count, &calls);
    if (calls != 2) std::abort();
    return 0;
}
