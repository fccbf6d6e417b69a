// Hand-built ID3v2 frames and tags, and the captured reply of an entry, for
// the conversion, secondary-tag and legacy tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compat/converted_frame.h"
#include "lib/basic_fields_reader.h"
#include "structured/json_reader.h"

namespace id3test {

using tagsmith::Bytes;
using tagsmith::structured::Value;

inline Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A frame as stored in a tag of that version: header, then the body bytes as given.
inline std::string storedFrame(const std::string& id, const std::string& body, int version, uint16_t flags = 0) {
    Bytes stored = tagsmith::compat::encodeFrame(id, bytesOf(body), flags, version);
    return std::string(stored.begin(), stored.end());
}

inline Bytes tagOf(int version, const std::string& frames) { return *tagsmith::compat::buildTag(version, bytesOf(frames)); }

inline tagsmith::lib::ParsedId3Tag parse(const Bytes& tag) {
    auto parsed = tagsmith::lib::readBasicFields(tag);
    EXPECT_TRUE(parsed) << (parsed ? "" : parsed.error());
    return parsed ? *parsed : tagsmith::lib::ParsedId3Tag{};
}

struct Reply {
    int calls = 0;
    std::string report;
    Bytes output;

    Value json() const {
        auto value = tagsmith::structured::JsonReader::read(report);
        EXPECT_TRUE(value) << report;
        return value ? *value : Value();
    }
    std::string error() const { return json().value("error", std::string("<no error>")); }
};

inline void capture(const char* report, size_t reportLength, const uint8_t* output, size_t outputLength, void* context) {
    auto* reply = static_cast<Reply*>(context);
    ++reply->calls;
    reply->report.assign(report, reportLength);
    reply->output.assign(output, output + outputLength);
}

inline const uint8_t* data(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

}  // namespace id3test
