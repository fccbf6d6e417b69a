// Changes of the header's object list: where each value of a name is
// stored (the mirror of the reading precedence), removal of every stored
// copy, new attribute records and WM/Picture values, and change detection.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "asf/asf_object.h"
#include "failure/outcome.h"
#include "rich/picture_record.h"

namespace tagsmith::asf {

Outcome<AsfAttribute> encode_attribute(const std::string& name, uint16_t dataType, Bytes value, AsfAttributeSource source);

Bytes encode_picture_value(const rich::PictureRecord& picture);

void remove_attribute(std::vector<AsfObject>& objects, std::string_view name);

// Into the first Extended Content Description, or the first Metadata
// Library of the first Header Extension; missing objects are created.
void append_attribute(std::vector<AsfObject>& objects, AsfAttribute attribute);

// The first value to its Content Description slot or the Extended Content
// Description, the others to the Metadata Library, in order.
Status set_attribute_values(std::vector<AsfObject>& objects, const std::string& name,
                            const std::vector<std::string>& values);

bool objects_equal(const std::vector<AsfObject>& left, const std::vector<AsfObject>& right);

}  // namespace tagsmith::asf
