// The converted form of a decoded document: JSON, GCF, or GCF only when it
// reads back equal and is strictly shorter than the JSON.
#pragma once

#include <cstdint>
#include <string>

#include "failure/outcome.h"
#include "structured/value.h"

namespace tagsmith::structured {

enum class StructuredFormat : uint32_t { Json = 0, Gcf = 1, Auto = 2 };

inline constexpr size_t kOutputLimit = 67108864;

Outcome<std::string> encodeStructuredOutput(const Value& value, uint32_t format);

}  // namespace tagsmith::structured
