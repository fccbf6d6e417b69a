// A parsed ID3v2.3 or ID3v2.4 tag: its frames in tag order and the basic
// fields read from them. Everything is an owned copy.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "lib/bytes.h"

namespace tagsmith::lib {

struct Id3FrameRecord {
    std::string id;  // four characters A-Z or 0-9
    Bytes body;      // behind the 10-byte frame header
    Bytes raw;       // header and body as stored
    uint8_t statusFlags = 0;
    uint8_t formatFlags = 0;

    // Both flag bytes as one number, status byte first.
    uint16_t flags() const { return static_cast<uint16_t>(statusFlags << 8 | formatFlags); }
};

struct ParsedId3Tag {
    std::vector<Id3FrameRecord> frames;
    std::map<std::string, std::string> fields;  // title, artist, album, year, track, genre, comment
    uint64_t tagSize = 0;                       // with the header; 0 when there is no tag
    int version = 4;
    std::vector<std::string> fieldOrder;  // the keys of fields in the order they first appear in the tag
};

}  // namespace tagsmith::lib
