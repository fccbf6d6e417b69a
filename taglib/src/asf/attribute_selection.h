// Attributes of one name across the whole ASF object tree (Content
// Description strings included), in precedence order, and the values of a
// native name as an edit may replace them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "asf/asf_object.h"
#include "failure/outcome.h"

namespace tagsmith::asf {

struct AsfField {
    const char* key;
    const char* native;
    bool numeric;
    bool multi;
};

const std::vector<AsfField>& field_table();

// The 22 native names, then "WM/Picture" and "WM/Track".
const std::vector<std::string>& reserved_names();

// Equal by names_equal to one of the reserved names.
bool is_reserved_name(std::string_view name);

// Equal after the full Unicode lower-case mapping.
bool names_equal(std::string_view left, std::string_view right);

// The Content Description slot names, in slot order.
inline constexpr const char* kContentSlots[5] = {"Title", "Author", "Copyright", "Description", "Rating"};

std::vector<AsfAttribute> all_attributes(const std::vector<AsfObject>& objects);
std::vector<AsfAttribute> attributes_named(const std::vector<AsfObject>& objects, std::string_view name);

// Stable: Content Description, Extended Content Description, Metadata, Metadata Library.
void sort_by_precedence(std::vector<AsfAttribute>& attributes);

Outcome<std::vector<std::string>> native_values(const std::vector<AsfObject>& objects, std::string_view name,
                                                bool numericAllowed);

}  // namespace tagsmith::asf
