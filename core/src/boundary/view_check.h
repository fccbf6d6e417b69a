// Contract checks of the checked library entries: byte views and output
// slots are tested with these before anything is read or written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "zarn/admission.h"

namespace zarn::core {

// A view's length must read as a non-negative signed 64-bit number, its
// pointer may be null only when the length is 0, and it must not wrap.
inline bool viewWellFormed(const void* data, uint64_t length) noexcept {
    if (length > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
    if (length == 0) return true;
    if (data == nullptr) return false;
    auto start = reinterpret_cast<uintptr_t>(data);
    return length <= std::numeric_limits<uintptr_t>::max() - start;
}

// An output slot must be present, aligned to its type and not wrap.
template <typename T>
inline bool slotWellFormed(const T* slot) noexcept {
    if (slot == nullptr) return false;
    auto start = reinterpret_cast<uintptr_t>(slot);
    if (start % alignof(T) != 0) return false;
    return sizeof(T) <= std::numeric_limits<uintptr_t>::max() - start;
}

// True when two non-empty views share at least one byte.
inline bool viewsOverlap(const void* a, uint64_t aLength, const void* b, uint64_t bLength) noexcept {
    if (aLength == 0 || bLength == 0) return false;
    auto aStart = reinterpret_cast<uintptr_t>(a);
    auto bStart = reinterpret_cast<uintptr_t>(b);
    return aStart < bStart + bLength && bStart < aStart + aLength;
}

inline AdmissionResult admitted() noexcept { return AdmissionResult{ZARN_REASON_ACCEPTED, 0, 0, 0}; }

inline AdmissionResult refused(uint32_t reason, uint64_t offset = 0, uint64_t expected = 0,
                               uint64_t actual = 0) noexcept {
    return AdmissionResult{reason, offset, expected, actual};
}

}  // namespace zarn::core
