#include "providers/provider_codes.h"

#include "provider/provider_code.h"
#include "provider/ruzazid_provider_catalog.h"
#include "text/unicode_white_space.h"
#include "text/utf8.h"

namespace zarn::indexer::providers {
namespace {

// The core's provider entries refuse texts over this size or not UTF-8;
// such texts can hold no code anyway.
constexpr size_t kCoreTextLimit = 32768;

bool coreAccepts(std::string_view text) { return text.size() <= kCoreTextLimit && core::isValidUtf8(text); }

}  // namespace

std::optional<std::string> normalize_code(std::string_view text) {
    if (!coreAccepts(text)) return std::nullopt;
    std::string code = core::normalizeProviderCode(text);
    if (code.empty()) return std::nullopt;
    return code;
}

bool is_known_code(std::string_view text) {
    for (const core::RuzazidProvider& provider : core::ruzazidProviderCatalog) {
        if (provider.code == text) return true;
    }
    return false;
}

std::pair<std::string, std::optional<std::string>> code_from_brackets(std::string_view text) {
    if (!core::isValidUtf8(text)) return {std::string(text), std::nullopt};
    if (text.size() > kCoreTextLimit) return {std::string(core::trimUnicodeWhiteSpace(text)), std::nullopt};
    core::RuzazidProviderMatch match = core::resolveRuzazidProvider(text);
    if (match.code.empty()) return {std::move(match.remainder), std::nullopt};
    return {std::move(match.remainder), std::move(match.code)};
}

}  // namespace zarn::indexer::providers
