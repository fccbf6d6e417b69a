// The media inspection document of a file of the generic path.
#pragma once

#include <string_view>
#include <vector>

#include "failure/outcome.h"
#include "media/media_file.h"
#include "structured/value.h"

namespace tagsmith::media {

Outcome<structured::Value> inspect(const MediaFile& file);

structured::Value vorbis_custom_entries(const std::vector<VorbisComment>& comments);
// One picture entry per picture, sourceIndex counting from first.
void pictures_json(structured::Value& out, const std::vector<Picture>& pictures, uint64_t first);
structured::Value raw_item_records(const GenericTag& tag, size_t count);
structured::Value multiple_value_warnings(const structured::Value& multiple);

// The Vorbis custom-name rule (general rule, field-name bytes, unbound,
// not a picture name, not RATING:).
Status validate_vorbis_custom_name(std::string_view name);

}  // namespace tagsmith::media
