// Checks one karaoke ZIP file against the archive profile and describes it:
// the MP3 and CDG members of its pair and every member with the offset where
// its data begins. Reads only the tail, the central directory and each
// member's local header, name, extra field and data descriptor; never
// member data.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <vector>

namespace zarn::core {

struct RuzazidZipMember {
    std::string name;  // as stored in the archive, not folded
    uint32_t crc32 = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint32_t localHeaderOffset = 0;
    uint16_t method = 0;  // 0 stored, 8 deflated
    uint16_t flags = 0;
    uint32_t dataOffset = 0;  // first data byte, from the local header

    bool operator==(const RuzazidZipMember&) const = default;
};

struct RuzazidZipInspection {
    RuzazidZipMember mp3;
    RuzazidZipMember cdg;
    std::vector<RuzazidZipMember> members;  // directory order, folders included
};

inline constexpr uint64_t kRuzazidZipAudioLimit = 256ULL * 1024 * 1024;
inline constexpr uint64_t kRuzazidZipGraphicsLimit = 64ULL * 1024 * 1024;

// `stream` must be open in binary mode; its position is left undefined.
// `cancelled` may be empty; it is asked before each read chunk and once
// after the directory read. Every refusal, cancellation included, throws
// std::invalid_argument with a fixed message.
RuzazidZipInspection inspectRuzazidZip(std::istream& stream, uint64_t fileSize,
                                       const std::function<bool()>& cancelled);

}  // namespace zarn::core
