/*
 * Looks options up by linear scans over the raw argument list on each call, with no parsing step
 * or stored state.
 */
#include "command_options.h"

namespace zarn::indexer::tool {

std::optional<std::string> CommandOptions::value(std::string_view name) const {
    // Stops one short of the end, so a name in last place has no value.
    for (size_t i = 0; i + 1 < arguments_.size(); ++i) {
        if (arguments_[i] == name) return arguments_[i + 1];
    }
    return std::nullopt;
}

std::vector<std::string> CommandOptions::mediaRoots() const {
    std::vector<std::string> roots;
    for (size_t i = 0; i + 1 < arguments_.size(); ++i) {
        // The value is not skipped: "--media-root --media-root x" gives the roots "--media-root"
        // and "x".
        if (arguments_[i] == "--media-root") roots.push_back(arguments_[i + 1]);
    }
    return roots;
}

bool CommandOptions::flag(std::string_view name) const {
    // Matches any position, even an element that serves as another option's value.
    for (const std::string& argument : arguments_) {
        if (argument == name) return true;
    }
    return false;
}

uint64_t CommandOptions::number(std::string_view name, uint64_t maximum, uint64_t fallback) const {
    const std::optional<std::string> text = value(name);
    if (!text) return fallback;
    return parseUnsignedDecimal(*text, maximum).value_or(fallback);
}

std::optional<uint64_t> parseUnsignedDecimal(std::string_view text, uint64_t maximum) {
    // Only one sign is removed, so "++5" fails on the second and a lone "+" ends up empty.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const uint64_t digit = uint64_t(c - '0');
        if (value > (maximum - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace zarn::indexer::tool
