#include "performance_probe/platform/resident_memory.h"

#include <unistd.h>

#include <cstdio>

namespace zarn::core {

uint64_t processResidentBytes() noexcept {
    // statm holds page counts: total program size first, resident second.
    std::FILE* statm = std::fopen("/proc/self/statm", "re");
    if (statm == nullptr) return 0;
    unsigned long long size = 0;
    unsigned long long resident = 0;
    int read = std::fscanf(statm, "%llu %llu", &size, &resident);
    std::fclose(statm);
    long page = ::sysconf(_SC_PAGESIZE);
    if (read != 2 || page <= 0) return 0;
    return static_cast<uint64_t>(resident) * static_cast<uint64_t>(page);
}

}  // namespace zarn::core
