// The one failure of the general boundary checks (the rewrite and check
// modes selected by a boundary target): a refusal there means a broken
// caller, never bad content, so every adapter throws the same text.
#pragma once

#include <stdexcept>

namespace zarn::core {

inline constexpr const char* kBoundaryAdmissionFailed = "Boundary admission failed";

[[noreturn]] inline void throwBoundaryAdmissionFailed() { throw std::length_error(kBoundaryAdmissionFailed); }

}  // namespace zarn::core
