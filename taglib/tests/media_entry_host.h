// The host side of the media entry in tests: one call over a memory
// stream, a shell command's output, a file written whole, and the outside
// tools that read files back (python3-mutagen, ffmpeg).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "command_output.h"
#include "id3_tool_fixture.h"
#include "lib/bytes.h"
#include "memory_stream.h"
#include "reply_capture.h"
#include "zarn/tagsmith_media.h"

namespace tagsmith::testing {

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

// An inspection, which must not write.
inline structured::Value inspectBytes(const Bytes& file) {
    MemoryStream host;
    host.data = file;
    structured::Value document = process(host, nullptr);
    EXPECT_EQ(host.count(1) + host.count(4), 0u) << "an inspection wrote";
    return document;
}

inline bool hasWarning(const structured::Value& document, const std::string& text) {
    for (const auto& warning : document.value("warnings", structured::Value::array()))
        if (warning == text) return true;
    return false;
}

class MediaToolFixtures : public Id3ToolFixtures {
protected:
    // Prints a Python expression over f, the file opened with `opener` (such as "mutagen.dsf.DSF").
    std::string mutagenRead(const std::filesystem::path& path, const std::string& module, const std::string& opener,
                            const std::string& expression) {
        std::ofstream(dir_ / "read.py") << "import sys, " << module << "\nf = " << opener << "(sys.argv[1])\nprint(" << expression << ")\n";
        return outputLine(std::string(kPython) + " " + (dir_ / "read.py").string() + " " + path.string());
    }

    // The decoded audio as ffmpeg reads it; empty when it cannot.
    static std::string audioMd5(const std::filesystem::path& path) {
        return output("ffmpeg -v error -i " + path.string() + " -map 0:a -f md5 -");
    }
};

}  // namespace tagsmith::testing
