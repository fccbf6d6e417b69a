// Any bytes as a leading tag through the legacy review, the normalisation
// plan and the compatibility conversion: no crash, one reply per call, and a
// converted tag that the ordinary reader reads back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lib/basic_fields_reader.h"
#include "zarn/tagsmith_id3.h"

namespace {

struct Seen {
    int calls = 0;
    bool readable = true;
};

void check(const char*, size_t, const uint8_t* output, size_t length, void* context) {
    auto* seen = static_cast<Seen*>(context);
    ++seen->calls;
    if (length > 0 && !tagsmith::lib::readBasicFields(tagsmith::ByteSpan(output, length))) seen->readable = false;
}

void expectOneReadableReply(const Seen& seen) {
    if (seen.calls != 1 || !seen.readable) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string kRequests[] = {
        R"({"version":3,"normalize":true,"archiveSource":true})",
        R"({"version":4,"encoding":"latin1","normalize":true,"archiveSource":false,"resolutions":{"0":"archive","1":"split"}})",
    };
    static const std::string kConversions[] = {R"({"__id3":{"version":3}})", R"({"__id3":{"version":4,"resolutions":{"0":"reduce"}}})"};
    Seen review;
    tagsmith_legacy_review(data, size, nullptr, 0, check, &review);
    expectOneReadableReply(review);
    for (const auto& request : kRequests) {
        Seen plan;
        tagsmith_legacy_review(data, size, reinterpret_cast<const uint8_t*>(request.data()), request.size(), check, &plan);
        expectOneReadableReply(plan);
    }
    for (const auto& request : kConversions) {
        Seen converted;
        tagsmith_compat_process(data, size, reinterpret_cast<const uint8_t*>(request.data()), request.size(), check, &converted);
        expectOneReadableReply(converted);
    }
    return 0;
}
