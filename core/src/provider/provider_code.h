// Core-side adapters of the provider entries. A refusal is recorded as a
// boundary rejection (ProviderCode, ProviderMatch) and answers empty; only
// an answer outside the entry's contract throws std::runtime_error.
#pragma once

#include <string>
#include <string_view>

namespace zarn::core {

struct RuzazidProviderMatch {
    std::string remainder;  // the stem without the bracketed code, trimmed
    std::string code;       // empty when no provider was found
};

std::string normalizeProviderCode(std::string_view text);

// Takes a file's stem (no folder, no extension).
RuzazidProviderMatch resolveRuzazidProvider(std::string_view stem);

}  // namespace zarn::core
