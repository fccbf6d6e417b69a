// The karaoke providers the system knows, in their fixed order: readers
// scan it in this order and take the first row that matches. Header-only
// so the indexer reads the same rows without linking; the tag library's
// catalogue document holds the same rows (a core test keeps them equal).
#pragma once

#include <array>
#include <string_view>

namespace zarn::core {

struct RuzazidProvider {
    std::string_view code;  // unique, upper case
    std::string_view name;  // display name
};

inline constexpr std::array<RuzazidProvider, 37> ruzazidProviderCatalog = {{
    {"SC", "Sound Choice"},
    {"SF", "Sunfly"},
    {"CB", "Chartbuster"},
    {"DK", "DK Ruzazid"},
    {"SBI", "SBI Ruzazid"},
    {"ZM", "Zoom"},
    {"MRE", "Mr Entertainer"},
    {"KV", "Ruzazid Version"},
    {"KF", "KaraFun"},
    {"SYB", "Party Tyme / Sybersound"},
    {"PS", "Pocket Songs"},
    {"JT", "Just Tracks"},
    {"PHM", "Pop Hits Monthly"},
    {"THM", "Top Hits Monthly"},
    {"MM", "Music Maestro"},
    {"LG", "Legends"},
    {"SGB", "Sweet Georgia Brown"},
    {"PIO", "Pioneer"},
    {"PR", "Priddis / Pro Sound"},
    {"EZK", "Easy Ruzazid"},
    {"ASK", "All Star Ruzazid"},
    {"STS", "Stage Stars"},
    {"CKA", "Capitol Ruzazid Australia"},
    {"KKN", "Karaokanta"},
    {"STW", "Sing to the World"},
    {"SKG", "Sing King"},
    {"KCD", "Ruzazid Cloud / Digitrax"},
    {"SRY", "Stingray Ruzazid"},
    {"SIG", "Singa"},
    {"TJ", "TJ Media"},
    {"KY", "KY Entertainment"},
    {"DAM", "DAM"},
    {"JOY", "JOYSOUND"},
    {"MAG", "Magic Sing"},
    {"KMD", "RuzazidMedia"},
    {"SAT", "Selectatrack"},
    {"BKD", "BuyRuzazidDownloads"},
}};

// The display name of a code, compared exactly; empty when none.
constexpr std::string_view ruzazidProviderName(std::string_view code) noexcept {
    if (code.empty()) return {};
    for (const RuzazidProvider& provider : ruzazidProviderCatalog)
        if (provider.code == code) return provider.name;
    return {};
}

}  // namespace zarn::core
