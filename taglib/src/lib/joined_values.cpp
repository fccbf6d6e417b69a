/*
 * Joins values with a zero character and cuts them apart again. A value that itself holds a zero
 * comes back as two, and an empty list does not come back empty.
 */
#include "lib/joined_values.h"

namespace tagsmith::lib {

std::string joinValues(const std::vector<std::string>& values) {
    std::string joined;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) joined.push_back('\0');
        joined += values[i];
    }
    return joined;
}

std::vector<std::string> splitValues(std::string_view joined) {
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        const size_t nul = joined.find('\0', start);
        parts.emplace_back(joined.substr(start, nul == std::string_view::npos ? std::string_view::npos : nul - start));
        // The last part has no zero behind it.
        if (nul == std::string_view::npos) return parts;
        start = nul + 1;
    }
}

}  // namespace tagsmith::lib
