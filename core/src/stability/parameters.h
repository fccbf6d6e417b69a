// Core-side readers of operation parameter texts. Each calls its checked
// entry and, when the text is refused, records a boundary rejection in the
// thread's current scope and answers no value.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zarn::core {

// "1", "yes", "true" / "0", "no", "false"; records target 9 on refusal.
std::optional<bool> parseBoolParameter(std::string_view text) noexcept;

// Decimal digits up to 2^64 - 1; records target 1 on refusal.
std::optional<uint64_t> parseUnsignedParameter(std::string_view text) noexcept;

// A worker-count setting: an unsigned parameter from 1 to 2^32 - 1. Zero or
// a larger number also records target 1 with reason 6.
std::optional<uint32_t> parseWorkerCountSetting(std::string_view text) noexcept;

// Judges a real-number conversion (the whole text consumed, a finite value)
// and records target 32 on refusal.
bool admitRealNumberText(uint64_t length, uint64_t consumed, double value) noexcept;

// Converts a real-number text as the C library's standard conversion does in
// the C locale (leading white space, one sign, decimal or hex), whatever the
// process locale, and admits it with admitRealNumberText.
std::optional<double> parseRealParameter(std::string_view text) noexcept;

}  // namespace zarn::core
