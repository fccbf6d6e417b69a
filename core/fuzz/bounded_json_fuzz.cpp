// Any bytes as a JSON document and as a string token: the scan and the
// decoder must refuse or answer inside the input, never crash.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "zarn/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    uint64_t offset = 0, length = 0;
    AdmissionResult scan = zarn_lib_json_scan(text, size, "a", 1, &offset, &length);
    if (scan.reason == 0 && (offset > size || length > size - offset)) std::abort();
    uint64_t measured = 0;
    if (zarn_lib_json_decode_string(text, size, nullptr, 0, &measured).reason == 0) {
        if (measured > size) std::abort();
        std::string out(measured, '\0');
        uint64_t written = 0;
        if (zarn_lib_json_decode_string(text, size, out.data(), out.size(), &written).reason != 0 || written != measured)
            std::abort();
    }
    return 0;
}
