// Hand-made CHAP and CTOC frame bodies and their embedded sub-frames.
#pragma once

#include <string>
#include <vector>

#include "id3_tag_builder.h"

namespace tagsmith::testing {

// Assembles CHAP and CTOC bodies byte by byte, with numbers in big-endian order and no checks in
// the two body builders, so tests can also describe broken frames. Titles become TIT2 sub-frames
// with encoding byte 3, UTF-8, and sub-frames close a body, already serialised for their tag
// version.
inline Bytes be32(uint32_t n) { return {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)}; }

inline Bytes subframe(const std::string& id, const Bytes& body, int version = 4, uint8_t flags = 0) {
    return frameBytes({id, body, 0, flags}, version);
}

inline Bytes titleSubframe(const std::string& title, int version = 4) { return subframe("TIT2", concat({{3}, bytesOf(title)}), version); }

inline Bytes chapBody(const std::string& id, uint32_t start, uint32_t end, const Bytes& subframes = {},
                      uint32_t startOffset = 0xFFFFFFFF, uint32_t endOffset = 0xFFFFFFFF) {
    return concat({bytesOf(id), {0}, be32(start), be32(end), be32(startOffset), be32(endOffset), subframes});
}

// The count is cut to one byte, so 256 children would be announced as 0. Each child ID carries its
// own NUL.
inline Bytes ctocBody(const std::string& id, uint8_t flags, const std::vector<std::string>& children, const Bytes& subframes = {}) {
    Bytes body = concat({bytesOf(id), {0}, {flags, uint8_t(children.size())}});
    for (const auto& child : children) body = concat({body, bytesOf(child), {0}});
    return concat({body, subframes});
}

}  // namespace tagsmith::testing
