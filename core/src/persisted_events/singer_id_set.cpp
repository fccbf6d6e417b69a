/*
 * Hashes a singer id by mixing it with a per-thread seed, so that nearby ids spread over the
 * buckets.
 */
#include "persisted_events/singer_id_set.h"

#include <sodium.h>

namespace zarn::core {
namespace {

uint64_t threadSeed() noexcept {
    // Fixed after the thread's first call; a set must therefore stay on the thread that filled it.
    thread_local const uint64_t seed = [] {
        uint64_t value = 0;
        if (sodium_init() >= 0) randombytes_buf(&value, sizeof value);
        return value;
    }();
    return seed;
}

}  // namespace

size_t SeededIdHash::operator()(int32_t id) const noexcept {
    // splitmix64's finaliser over the seeded id.
    uint64_t x = static_cast<uint64_t>(static_cast<uint32_t>(id)) ^ threadSeed();
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return static_cast<size_t>(x ^ (x >> 31));
}

}  // namespace zarn::core
