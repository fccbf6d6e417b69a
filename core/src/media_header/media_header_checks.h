// Core-side wrappers of the media-header and name checks, one per mode. A
// refusal, or an answer outside what the mode can give, is recorded under
// the mode's boundary target and throws std::length_error; the song
// builder treats that as a failure of the file at hand.
#pragma once

#include <cstdint>
#include <string_view>

namespace zarn::core {

// Exactly the four bytes to test.
bool isMpegFrameHeader(std::string_view fourBytes);
// Exactly the first ten bytes of the file; 0 when there is no ID3v2 tag,
// else the tag's whole length.
uint64_t id3TagLength(std::string_view tenBytes);
// Whether `word` (already lower case) occurs in `text`, whose A to Z are read as a to z.
bool containsIgnoringAsciiCase(std::string_view text, std::string_view word);
// The offset just after the last '/' or '\' of the path, 0 when it has none.
uint64_t fileNameStart(std::string_view path);
// Whether a piece of a file name looks like a catalogue code (SC8125-05, 12345).
bool looksLikeCatalogueCode(std::string_view name);
// Whether the leading bytes of a file begin with an MP4 file-type box of a known brand.
bool hasMp4FileTypeBox(std::string_view leadingBytes);

}  // namespace zarn::core
