// Any bytes as a track table row, header line and field: the entries must
// refuse or answer with ranges inside the row, never crash.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "zarn/generation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    uint64_t columns = 0;
    zarn_lib_tracks_header(text, size, &columns);
    ZarnFieldRange ranges[6];
    uint64_t count = 0;
    if (zarn_lib_track_fields(text, size, size % 3, ranges, 6, &count).reason == 0) {
        if (count < 5 || count > 6) std::abort();
        for (uint64_t i = 0; i < count; ++i)
            if (ranges[i].offset > size || ranges[i].length > size - ranges[i].offset) std::abort();
    }
    uint64_t measured = 0;
    if (zarn_lib_generation_field_decode(text, size, nullptr, 0, &measured).reason == 0) {
        if (measured > size) std::abort();
        std::string out(measured, '\0');
        uint64_t written = 0;
        if (zarn_lib_generation_field_decode(text, size, out.data(), out.size(), &written).reason != 0 ||
            written != measured)
            std::abort();
    }
    return 0;
}
