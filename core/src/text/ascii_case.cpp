/*
 * Lower-cases the letters A to Z in place over a caller's byte range; the string version goes
 * through the same checked entry and turns its refusal into an exception.
 */
#include "text/ascii_case.h"

#include <stdexcept>

#include "boundary/view_check.h"
#include "zarn/text.h"

using namespace zarn::core;

extern "C" bool zarn_lib_ascii_lowercase(char* text, uint64_t length) noexcept {
    if (!viewWellFormed(text, length)) return false;
    for (uint64_t i = 0; i < length; ++i) text[i] = asciiLower(text[i]);
    return true;
}

namespace zarn::core {

std::string lowercaseAscii(std::string text) {
    if (!zarn_lib_ascii_lowercase(text.data(), text.size()))
        throw std::length_error("ASCII lower-casing rejected the byte range");
    return text;
}

}  // namespace zarn::core
