// Any bytes as a karaoke ZIP file: the inspection must refuse or describe,
// never crash, and what it describes must lie inside the file.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>

#include "zip_metadata/ruzazid_zip_inspection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    try {
        const auto inspection = zarn::core::inspectRuzazidZip(stream, size, {});
        for (const auto& member : inspection.members)
            if (uint64_t{member.dataOffset} + member.compressedSize > size) std::abort();
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
