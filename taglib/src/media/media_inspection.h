// The media inspection document of a file of the generic path, written
// straight to compact JSON text: it is built for every file a host scans.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "failure/outcome.h"
#include "media/media_file.h"
#include "media/summary_fields.h"
#include "structured/json_text.h"
#include "structured/value.h"

namespace tagsmith::media {

Outcome<std::string> inspect(const MediaFile& file);

void vorbis_custom_entries(structured::JsonText& out, const std::vector<VorbisComment>& comments);
// One picture entry per picture, sourceIndex counting from first.
void pictures_json(structured::Value& out, const std::vector<Picture>& pictures, uint64_t first);
void raw_item_records(structured::JsonText& out, const MediaTag& tag, size_t count);
void multiple_value_warnings(structured::JsonText& out, const KeyTable& table, const FieldLists& multiple);

// The Vorbis custom-name rule (general rule, field-name bytes, unbound,
// not a picture name, not RATING:).
Status validate_vorbis_custom_name(std::string_view name);

}  // namespace tagsmith::media
