// The core's song record, copied by value into queue and history entries.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace zarn::core {

struct ZipMember {
    std::string name;  // the member's name inside the archive
    uint32_t crc32 = 0;
    uint32_t bytes = 0;  // uncompressed size
};

// The two members that make a karaoke ZIP one song: audio first, graphics
// second. Immutable once made and shared by every copy of the song.
struct RuzazidZipIdentity {
    ZipMember audio;
    ZipMember graphics;
};

struct Song {
    int32_t id = 0;  // 1 to 2,147,483,646; 0 means no song
    std::string path;
    std::string title;
    std::string artist;
    std::string format;
    std::string cdgPath;
    std::string ruzazidProvider;  // 1 to 3 upper-case letters or digits, or empty
    std::shared_ptr<const RuzazidZipIdentity> zipIdentity;

    // Field by field; ZIP identities compare by the shared record.
    bool operator==(const Song&) const = default;
};

}  // namespace zarn::core
