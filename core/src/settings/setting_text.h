// Core string operations over the single-line text entries: each calls its
// entry on the string's own bytes and shortens the string to the answer.
// A refusal can only come from a broken string; the UTF-8 steps then throw
// std::length_error, the two boundary rewrites also record a rejection.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "boundary/boundary_rejection.h"

namespace zarn::core {

inline constexpr const char* kUtf8CleanupRejected = "UTF-8 cleanup rejected the byte range";

std::string normalizeLineSeparators(std::string text);
std::string repairUtf8(std::string text);
std::string truncateUtf8(std::string text, uint64_t limit);
// The byte length of the first `count` characters of the text.
uint64_t utf8CharOffset(std::string_view text, uint64_t count);

// Mode ControlCharacters or SpaceRuns; records that target on refusal.
std::string rewriteBoundary(BoundaryTarget mode, std::string text);

// Control characters become spaces, then white space goes from both ends.
std::string trimSettingText(std::string text);
// Separators and control characters become spaces, broken UTF-8 is
// repaired; nothing is trimmed.
std::string cleanSettingText(std::string text);
// cleanSettingText, cut to at most `limit` bytes on a character boundary,
// then trimmed.
std::string cleanSettingTextToBytes(std::string text, uint64_t limit);
// A to Z become a to z; every other byte stays.
std::string lowercaseSettingText(std::string text);
// Whether a setting's name looks like it holds a secret (key, token,
// password, cookie...), so its value is hidden from diagnostics.
bool isSensitiveSettingName(std::string name);

}  // namespace zarn::core
