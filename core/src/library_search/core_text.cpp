#include "library_search/core_text.h"

#include "settings/setting_text.h"

namespace zarn::core {

// The same rule as a trimmed setting text; a std::string is never refused.
std::string cleanCoreText(std::string text) { return trimSettingText(std::move(text)); }

}  // namespace zarn::core
