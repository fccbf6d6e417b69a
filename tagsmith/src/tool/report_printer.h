// Printing a review's report: the one thing a review writes to standard output.
#pragma once

#include <cstdint>

#include "failure/outcome.h"
#include "structured/value.h"

namespace zarn::tagsmith_tool {

// Encodes `document` in the structured format and writes it and one line
// feed (always, even after a text that ends with one). Nothing is written
// when the encoder refuses; its message is the failure.
tagsmith::Status print_report(const tagsmith::structured::Value& document, uint32_t format);

}  // namespace zarn::tagsmith_tool
