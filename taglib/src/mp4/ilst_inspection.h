// The MP4 form of the inspection document, built from an item list alone,
// and the native support test that decides which fields edits may touch.
#pragma once

#include <optional>
#include <string_view>

#include "failure/outcome.h"
#include "media/media_tag.h"
#include "mp4/mp4_item.h"
#include "structured/value.h"

namespace tagsmith::ilst {

// The item that holds a summary field; none for publisher.
std::optional<Mp4ItemIdentity> field_item_key(std::string_view field);

bool field_supported(const Mp4Items& items, std::string_view field);

// The item list as the summary field builders see it: text items under
// their kinds, track and disc numbers and totals apart, tmpo as a number.
media::MediaTag tag_view(const Mp4Items& items);
structured::Value summary_texts(const Mp4Items& items);

Outcome<structured::Value> inspect(const Mp4Items& items);

// A source with data our codec cannot reproduce: nothing writable, a
// warning and "sourceReadOnly".
void mark_read_only_source(structured::Value& document);

}  // namespace tagsmith::ilst
