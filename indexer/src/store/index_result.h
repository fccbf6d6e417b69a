// Failures of the index store are values: one English message text. An
// operation answers with its value or with that text, never by throwing.
#pragma once

#include <string>

#include "zarn/platform/error.h"

namespace zarn::indexer {

struct IndexError {
    std::string message;
};

// The platform's result with the store's error; error() is its text.
template <class T>
class [[nodiscard]] IndexResult : public platform::Result<T, IndexError> {
public:
    using platform::Result<T, IndexError>::Result;
    const std::string& error() const { return platform::Result<T, IndexError>::error().message; }
};

// For operations that give nothing but may fail.
using Done = platform::Done;
using IndexStatus = IndexResult<Done>;
inline IndexStatus succeeded() { return Done{}; }

}  // namespace zarn::indexer
