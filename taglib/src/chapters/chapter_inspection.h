// The chapter summary of an ID3v2 tag: its CHAP and CTOC frames as chapter
// records, and whether their graph is sound enough to allow editing.
#pragma once

#include <cstddef>

#include "lib/parsed_id3_tag.h"
#include "structured/value.h"

namespace tagsmith::chapters {

inline constexpr size_t kMaxChapterRecords = 512;

// {"records", "writable", "limited", "recordCount", "reason"}. Never fails:
// unreadable frames are protected records, graph problems the reason.
structured::Value inspect_tag(const lib::ParsedId3Tag& tag);

}  // namespace tagsmith::chapters
