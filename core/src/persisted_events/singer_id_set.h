// The set of singer ids a session check has seen. Ids come from files a
// user may have been sent, so the hash is seeded once per thread: chosen
// ids cannot all land in one bucket and turn the linear check quadratic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_set>

namespace zarn::core {

struct SeededIdHash {
    size_t operator()(int32_t id) const noexcept;
};

using SingerIdSet = std::unordered_set<int32_t, SeededIdHash>;

}  // namespace zarn::core
