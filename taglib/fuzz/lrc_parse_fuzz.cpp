// Any text through the LRC parser: no crash, and a parse that formats
// parses back to the same cues and tags.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lrc/lrc.h"
#include "structured/json_writer.h"
#include "structured/utf8_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Requests carry the text as a JSON string, so it is always valid UTF-8.
    if (tagsmith::structured::utf8Problem(text)) return 0;
    auto parsed = tagsmith::lrc::parse(text);
    if (!parsed) return 0;
    auto formatted = tagsmith::lrc::format(*parsed);
    if (!formatted) return 0;
    auto again = tagsmith::lrc::parse(*formatted);
    if (!again) std::abort();
    using tagsmith::structured::compactJson;
    if (compactJson((*again)["cues"]) != compactJson((*parsed)["cues"]) ||
        compactJson((*again)["metadata"]) != compactJson((*parsed)["metadata"]))
        std::abort();
    return 0;
}
