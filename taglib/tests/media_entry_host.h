// The host side of the media entry in tests: one call over a memory
// stream, a shell command's output, and a file written whole.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "lib/bytes.h"
#include "memory_stream.h"
#include "reply_capture.h"
#include "zarn/tagsmith_media.h"

namespace tagsmith::testing {

inline std::string output(const std::string& command) {
    std::string out;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return out;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
    pclose(pipe);
    return out;
}

inline void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// One call of the entry; the document as a value.
inline structured::Value process(MemoryStream& host, const std::string* request) {
    ReplyCapture reply;
    tagsmith_media_process(&MemoryStream::call, &host,
                           request ? reinterpret_cast<const uint8_t*>(request->data()) : nullptr,
                           request ? request->size() : 0, &ReplyCapture::keep, &reply);
    EXPECT_TRUE(reply.outputEmpty);
    return reply.document();
}

inline std::string errorOf(const structured::Value& document) {
    if (!document.is_object() || document.value("ok", true)) return "";
    return document.value("error", "");
}

}  // namespace tagsmith::testing
