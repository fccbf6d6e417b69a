// Hand-made ID3v2 frames and tags for the tests: bodies in each text
// encoding, frames with flag bytes, tags of either version.
#pragma once

#include <string>
#include <vector>

#include "lib/basic_fields_reader.h"
#include "lib/bytes.h"
#include "lib/syncsafe.h"

namespace tagsmith::testing {

inline Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

struct TestFrame {
    std::string id;
    Bytes body;
    uint8_t status = 0;
    uint8_t format = 0;
};

// A UTF-8 text frame body (encoding 3); NULs in the text separate values.
inline TestFrame textFrame(const std::string& id, const std::string& text) { return {id, concat({{3}, bytesOf(text)})}; }

inline TestFrame userText(const std::string& description, const std::string& values) {
    return {"TXXX", concat({{3}, bytesOf(description), {0}, bytesOf(values)})};
}

inline TestFrame comment(const std::string& description, const std::string& text, const std::string& language = "eng") {
    return {"COMM", concat({{3}, bytesOf(language), bytesOf(description), {0}, bytesOf(text)})};
}

inline TestFrame picture(const std::string& mime, uint8_t type, const std::string& description, const Bytes& data) {
    return {"APIC", concat({{3}, bytesOf(mime), {0}, {type}, bytesOf(description), {0}, data})};
}

inline Bytes frameBytes(const TestFrame& frame, int version) {
    Bytes out = bytesOf(frame.id);
    const auto size = static_cast<uint32_t>(frame.body.size());
    if (version == 4) lib::appendSyncsafe(out, size);
    else out.insert(out.end(), {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size)});
    out.push_back(frame.status);
    out.push_back(frame.format);
    out.insert(out.end(), frame.body.begin(), frame.body.end());
    return out;
}

inline Bytes tagBytes(int version, const std::vector<TestFrame>& frames, size_t padding = 0) {
    Bytes body;
    for (const auto& frame : frames) {
        Bytes raw = frameBytes(frame, version);
        body.insert(body.end(), raw.begin(), raw.end());
    }
    body.resize(body.size() + padding, 0);
    Bytes out{'I', 'D', '3', uint8_t(version), 0, 0};
    lib::appendSyncsafe(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A parsed tag built directly, so frames the reader refuses (flagged basic
// fields) can be given to the rich code.
inline lib::ParsedId3Tag parsedTag(int version, const std::vector<TestFrame>& frames) {
    lib::ParsedId3Tag tag;
    tag.version = version;
    size_t size = 10;
    for (const auto& frame : frames) {
        lib::Id3FrameRecord record;
        record.id = frame.id;
        record.body = frame.body;
        record.raw = frameBytes(frame, version);
        record.statusFlags = frame.status;
        record.formatFlags = frame.format;
        size += record.raw.size();
        tag.frames.push_back(std::move(record));
    }
    tag.tagSize = size;
    return tag;
}

// A PNG header of the given dimensions, padded with zero bytes to length.
inline Bytes pngOf(uint32_t width, uint32_t height, size_t length = 33) {
    Bytes png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (uint32_t n : {width, height}) png.insert(png.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    png.resize(std::max(length, png.size()), 0);
    return png;
}

}  // namespace tagsmith::testing
