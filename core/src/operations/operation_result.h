// The answer of one named operation: an HTTP-like status code, "ok" or
// "error", a one-line message, answer fields, a one-line JSON body and the
// boundary rejections gathered while it ran.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "boundary/boundary_rejection.h"

namespace zarn::core {

struct OperationResult {
    int32_t statusCode = 200;
    std::string status = "ok";
    std::string message;
    std::unordered_map<std::string, std::string> fields;  // adding a present key keeps the first value
    std::string json;
    BoundaryRejectionReport diagnostics;
};

}  // namespace zarn::core
