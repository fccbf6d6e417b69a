// Readers that turn an operation's parameter texts into typed values. Each
// refusal is an std::invalid_argument whose text is a fixed message followed
// by the key; the dispatcher answers it with 400. The number, unsigned and
// boolean readers also record a boundary rejection in the thread's scope.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "operations/operation_request.h"

namespace zarn::core {

const std::string* findParameter(const OperationParameters& parameters, std::string_view key);

const std::string& requireTextParameter(const OperationParameters& parameters, std::string_view key);
int32_t requireIntParameter(const OperationParameters& parameters, std::string_view key);
double requireNumberParameter(const OperationParameters& parameters, std::string_view key);

int32_t optionalIntParameter(const OperationParameters& parameters, std::string_view key, int32_t fallback);
uint64_t optionalUnsignedParameter(const OperationParameters& parameters, std::string_view key,
                                   uint64_t fallback);
bool optionalBoolParameter(const OperationParameters& parameters, std::string_view key, bool fallback);
// Absent or empty gives an empty path; the bytes must be valid UTF-8.
std::filesystem::path optionalPathParameter(const OperationParameters& parameters, std::string_view key);

// The decimal integer form of the integer readers: an optional '-' and
// digits, nothing else, within the signed 32-bit range.
std::optional<int32_t> parseIntParameterText(std::string_view text) noexcept;

}  // namespace zarn::core
