// Code points in and out of UTF-8, and the Unicode White_Space property.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tagsmith::unicode {

void appendUtf8(std::string& out, uint32_t codePoint);

// The code point at text[index] of valid UTF-8; advances index past it.
uint32_t nextCodePoint(std::string_view text, size_t& index);

bool isWhiteSpace(uint32_t codePoint);

// Valid UTF-8 without surrogates or values above U+10FFFF.
bool isValidUtf8(std::string_view bytes);

// The first count characters of valid UTF-8 (all of it when shorter).
std::string_view firstCharacters(std::string_view text, size_t count);

// The text without White_Space at either end.
std::string_view trimWhiteSpace(std::string_view text);

}  // namespace tagsmith::unicode
