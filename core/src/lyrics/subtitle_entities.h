// The few character references that subtitle cue texts use.
#pragma once

#include <string>
#include <string_view>

namespace zarn::core::lyrics {

// Replaces &amp; &lt; &gt; &nbsp; &lrm; &rlm; (exact, case-sensitive) left to
// right without rescanning; every other "&" stays as written.
std::string decode_entities(std::string_view text);

}  // namespace zarn::core::lyrics
