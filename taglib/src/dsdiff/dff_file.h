// The whole layout of a DSDIFF file as the metadata code needs it: the
// form's chunks, the sound property and sound data checks (DST frames
// included), the native "DIIN" text and the ID3 chunk. Errors end the
// read; anything a rewrite could not keep exactly is a warning that makes
// the file read only.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dsdiff/dff_chunk.h"

namespace tagsmith::dff {

struct DstFrame {
    uint64_t offset = 0;  // the "DSTF" body
    uint64_t length = 0;
};

struct DffFile {
    std::vector<DffChunk> chunks;  // the form's, in file order
    uint64_t physicalLength = 0;
    DffChunk prop;
    std::optional<DffChunk> nativeContainer;
    std::vector<std::pair<std::string, std::string>> nativeText;  // "title", then "artist"
    std::optional<DffChunk> id3Chunk;
    bool id3InProp = false;
    Bytes id3Body;  // the whole body of the ID3 chunk; empty without one
    std::optional<DffChunk> dstIndex;
    std::vector<DstFrame> dstFrames;
    DffWarnings warnings;

    bool hasWarnings() const { return !warnings.empty(); }
    const std::string* native(std::string_view key) const {
        for (const auto& [name, text] : nativeText)
            if (name == key) return &text;
        return nullptr;
    }
};

Outcome<DffFile> read_chunks(const media::CallerStream& stream);

Outcome<std::vector<DstFrame>> read_dst_frames(const media::CallerStream& stream, const DffChunk& sound, DffWarnings& warnings);

// A "DITI" or "DIAR" body: a 32-bit length and printable ASCII.
Outcome<std::string> parse_native_text(ByteSpan body);

}  // namespace tagsmith::dff
