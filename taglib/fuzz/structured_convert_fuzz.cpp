// Any bytes through the structured conversion: no crash, and a GCF output
// always converts back to the JSON of the same document.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "zarn/tagsmith_structured.h"

namespace {

void keep(const uint8_t* bytes, size_t length, void* context) {
    static_cast<std::string*>(context)->assign(reinterpret_cast<const char*>(bytes), length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string json, gcf, back;
    if (!tagsmith_structured_convert(data, size, TAGSMITH_FORMAT_JSON, keep, &json)) return 0;
    if (!tagsmith_structured_convert(data, size, TAGSMITH_FORMAT_GCF, keep, &gcf)) return 0;
    if (!tagsmith_structured_convert(reinterpret_cast<const uint8_t*>(gcf.data()), gcf.size(), TAGSMITH_FORMAT_JSON, keep,
                                     &back))
        std::abort();
    std::string again;
    tagsmith_structured_convert(reinterpret_cast<const uint8_t*>(back.data()), back.size(), TAGSMITH_FORMAT_GCF, keep, &again);
    if (again != gcf) std::abort();
    return 0;
}
