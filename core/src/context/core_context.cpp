#include "context/core_context.h"

#include <atomic>
#include <limits>

namespace {

std::atomic<uint64_t> nextContextSerial{1};

// Adds one; after 2^64-1 the counter starts again at 1, never 0.
uint64_t nextRevision(uint64_t value) noexcept {
    return value == std::numeric_limits<uint64_t>::max() ? 1 : value + 1;
}

}  // namespace

zarn_core::zarn_core() : serial(nextContextSerial.fetch_add(1, std::memory_order_relaxed)) {}

namespace zarn::core {

void markLibraryChanged(zarn_core& core) noexcept {
    core.libraryRevision = nextRevision(core.libraryRevision);
    core.commonCacheGeneration = nextRevision(core.commonCacheGeneration);
}

}  // namespace zarn::core
