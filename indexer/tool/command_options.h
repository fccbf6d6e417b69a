// How the indexer reads its options: the first element equal to the name
// and followed by another gives the value, taken verbatim; there is no
// "=" form and unknown arguments are ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarn::indexer::tool {

class CommandOptions {
public:
    // `arguments` starts with the program path, then the command.
    explicit CommandOptions(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {}

    const std::vector<std::string>& arguments() const noexcept { return arguments_; }
    std::optional<std::string> value(std::string_view name) const;
    // Every element after each "--media-root", in order.
    std::vector<std::string> mediaRoots() const;
    bool flag(std::string_view name) const;
    // Decimal digits with one optional leading "+", within `maximum`;
    // anything else (absent included) gives `fallback`.
    uint64_t number(std::string_view name, uint64_t maximum, uint64_t fallback) const;

private:
    std::vector<std::string> arguments_;
};

// The unsigned decimal form shared by the options and the PAUSE lines.
std::optional<uint64_t> parseUnsignedDecimal(std::string_view text, uint64_t maximum);

}  // namespace zarn::indexer::tool
