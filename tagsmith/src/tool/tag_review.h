// The four read-only reviews of one MP3 file: inspect, compatibility,
// id3v1 and legacy. Each reads what it needs, hands it with an optional
// plan to the tag library and gives back the report; nothing is written.
#pragma once

#include <string>
#include <vector>

#include "failure/outcome.h"
#include "structured/value.h"

namespace zarn::tagsmith_tool {

struct TagReview {
    tagsmith::structured::Value report;
    bool ready = true;  // false: the report leaves choices unresolved
};

// The arguments as the command line holds them after the format option:
// the command word, the MP3 path and an optional plan path, already
// checked against the command's count. The failure text is the message to show.
tagsmith::Outcome<TagReview> runTagReview(const std::vector<std::string>& arguments);

}  // namespace zarn::tagsmith_tool
