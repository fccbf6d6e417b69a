// One named operation with its text parameters, as a client hands it to the
// command dispatcher or to the operation job queue.
#pragma once

#include <string>
#include <unordered_map>

namespace zarn::core {

using OperationParameters = std::unordered_map<std::string, std::string>;

struct OperationRequest {
    std::string operation;  // compared byte for byte, case-sensitive
    OperationParameters parameters;
};

}  // namespace zarn::core
