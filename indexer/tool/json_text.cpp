/*
 * Quotes escaped text as a JSON string and prints a double with a chosen number of decimals
 * through a stack buffer.
 */
#include "json_text.h"

#include <cstdio>

#include "admission/json_escape.h"

namespace zarn::indexer::tool {

std::string json_string(std::string_view text) { return "\"" + core::escapeJsonString(text) + "\""; }

std::string fixed_decimals(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

}  // namespace zarn::indexer::tool
