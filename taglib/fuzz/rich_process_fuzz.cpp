// Any bytes as a tag to inspect, and as a tag followed by an edit document
// (split at the first NUL): no crash, one reply, and accepted edits give a
// tag that reads back.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "lib/basic_fields_reader.h"
#include "lib/bytes.h"
#include "zarn/tagsmith_rich.h"

namespace {

struct Reply {
    int calls = 0;
    tagsmith::Bytes output;
};

void keep(const char*, size_t, const uint8_t* output, size_t length, void* context) {
    auto* reply = static_cast<Reply*>(context);
    ++reply->calls;
    if (output) reply->output.assign(output, output + length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reply inspection;
    tagsmith_rich_process(data, size, nullptr, 0, keep, &inspection);
    if (inspection.calls != 1 || !inspection.output.empty()) std::abort();
    const auto* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    if (!nul) return 0;
    const size_t tagLength = static_cast<size_t>(nul - data);
    Reply edit;
    tagsmith_rich_process(data, tagLength, nul + 1, size - tagLength - 1, keep, &edit);
    if (edit.calls != 1) std::abort();
    if (!edit.output.empty() && !tagsmith::lib::readBasicFields(edit.output).ok()) std::abort();
    return 0;
}
