// The generic GCF writer: any JSON value as GCF text. Its output is exact,
// since the shorter of GCF and JSON is chosen by length.
#pragma once

#include <cstddef>
#include <string>

#include "failure/outcome.h"
#include "structured/value.h"

namespace tagsmith::gcf {

// Failure text when the output would pass the caller's byte limit.
inline constexpr const char* kOutputLimitText = "GCF output exceeds byte limit";

class GcfWriter {
public:
    // The text, or the out_of_range message of the first integer outside the
    // signed 64-bit range. With a limit the writer gives up (kOutputLimitText)
    // as soon as the text grows past it, so a huge expansion costs no memory.
    static Outcome<std::string> write(const structured::Value& value, size_t limit = SIZE_MAX);
};

}  // namespace tagsmith::gcf
