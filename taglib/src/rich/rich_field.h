// The rich field table: the 22 summary fields in their fixed order, the
// ID3v2 frame that holds each one, and the twelve that take several values.
#pragma once

#include <array>
#include <string_view>

#include "lib/parsed_id3_tag.h"

namespace tagsmith::rich {

struct RichField {
    std::string_view name;
    // A text-frame identifier, "COMM", or the TXXX description of catalog and barcode.
    std::string_view frameKey;
    bool multiValue;
    bool userText;  // held in a TXXX frame
};

inline constexpr std::array<RichField, 22> kRichFields{{
    {"title", "TIT2", true, false},         {"artist", "TPE1", true, false},
    {"album", "TALB", true, false},         {"year", "TDRC", false, false},
    {"track", "TRCK", false, false},        {"genre", "TCON", true, false},
    {"comment", "COMM", false, false},      {"albumArtist", "TPE2", true, false},
    {"composer", "TCOM", true, false},      {"conductor", "TPE3", true, false},
    {"lyricist", "TEXT", true, false},      {"publisher", "TPUB", true, false},
    {"copyright", "TCOP", false, false},    {"language", "TLAN", true, false},
    {"disc", "TPOS", false, false},         {"isrc", "TSRC", false, false},
    {"key", "TKEY", false, false},          {"bpm", "TBPM", false, false},
    {"grouping", "TIT1", true, false},      {"subtitle", "TIT3", true, false},
    {"catalog", "CATALOGNUMBER", false, true}, {"barcode", "BARCODE", false, true},
}};

const RichField* findRichField(std::string_view name);

// The TXXX descriptions that belong to catalog and barcode.
bool isReservedCustomName(std::string_view name);

// Whether the frame belongs to the field: the same identifier, TYER for
// year, or for catalog and barcode a decodable TXXX of that description.
bool frame_matches_field(const lib::Id3FrameRecord& frame, const RichField& field);

}  // namespace tagsmith::rich
