// The naming and value rules of MP4 items shared by inspection and edits:
// custom names to freeform identities, reserved freeform names, the text
// values of an item, replacing the items of one identity, and the names of
// MP4 data types.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "failure/outcome.h"
#include "mp4/mp4_item.h"

namespace tagsmith::ilst {

inline constexpr std::string_view kDefaultNamespace = "com.apple.iTunes";

// The names under the default namespace that dedicated fields own, in the
// order the inspection lists them.
std::span<const std::string_view> reserved_freeform_names();
// Its text form is one of them, ASCII letters compared without regard to case.
bool is_reserved_freeform(const Mp4ItemIdentity& identity);

Outcome<Mp4ItemIdentity> parse_custom_name(std::string_view name);

// Every value a text, as a valid value list.
Outcome<std::vector<std::string>> item_text_values(const Mp4Item& item);

// Removes every item of the identity, then appends one with the texts
// (nothing when they are empty).
void set_item(Mp4Items& items, Mp4ItemIdentity identity, std::vector<std::string> texts);
// Removes every item of the identity, keeping the swap order of removal.
void remove_items(Mp4Items& items, const Mp4ItemIdentity& identity);

// Items of one identity merged into the first, values in order.
Mp4Items build_tag(const Mp4Items& items);

std::string data_type_name(uint32_t code);

}  // namespace tagsmith::ilst
