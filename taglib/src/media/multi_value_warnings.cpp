/*
 * Turns each member of an object that holds an array of two or more elements into one warning, and
 * gives none for a value of another type.
 */
#include "media/multi_value_warnings.h"

namespace tagsmith::media {

std::vector<std::string> collect_multi_value_warnings(const structured::Value& multiple) {
    std::vector<std::string> warnings;
    if (!multiple.is_object()) return warnings;
    for (const auto& [name, value] : multiple.items()) {
        if (value.is_array() && value.size() > 1) warnings.push_back(name + ": multiple values; changing this field replaces them");
    }
    return warnings;
}

}  // namespace tagsmith::media
