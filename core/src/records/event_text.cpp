#include "records/event_text.h"

#include "library_search/core_text.h"
#include "settings/setting_text.h"

namespace zarn::core {
std::string cleanTextField(std::string text) { return cleanCoreText(std::move(text)); }

// Repaired first: a stray byte becomes a space that the trim can then take.
std::string eventText(std::string text) { return cleanTextField(repairUtf8(std::move(text))); }

std::string_view trimLineWhitespace(std::string_view text) noexcept {
    auto line = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && line(text.front())) text.remove_prefix(1);
    while (!text.empty() && line(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace zarn::core
