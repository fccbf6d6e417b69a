#include "media_import/media_content.h"

#include <algorithm>
#include <string>

#include "media_header/media_header_checks.h"
#include "platform/regular_file_reader.h"

namespace zarn::core {
namespace {

constexpr uint64_t kMp3SearchEnd = 1028;
constexpr uint64_t kCdgPacket = 24;
constexpr uint64_t kCdgPacketsRead = 300;

bool isCdgDrawing(unsigned char instruction) {
    switch (instruction & 0x3F) {
        case 1: case 2: case 6: case 20: case 24: case 30: case 31: case 38: return true;
        default: return false;
    }
}

}  // namespace

std::string readLeadingBytes(const std::filesystem::path& path, uint64_t limit) {
    RegularFileReader file;
    if (!file.open(path)) return {};
    std::string bytes(limit, '\0');
    int64_t got = file.readFully(bytes.data(), limit);
    if (got <= 0) return {};
    bytes.resize(static_cast<size_t>(got));
    return bytes;
}

bool looksLikeMp3(const std::filesystem::path& path) { return looksLikeMp3Bytes(readLeadingBytes(path)); }

bool looksLikeMp4(const std::filesystem::path& path) { return looksLikeMp4Bytes(readLeadingBytes(path)); }

bool looksLikeMp3Bytes(std::string_view view) {
    if (view.size() < 4) return false;
    if (view.size() >= 10) {
        uint64_t tagEnd = id3TagLength(view.substr(0, 10));
        if (tagEnd != 0) {
            if (tagEnd >= view.size()) return true;  // the tag outgrows the window
            if (view.size() - tagEnd < 4) return false;
            return isMpegFrameHeader(view.substr(tagEnd, 4));
        }
    }
    uint64_t end = std::min<uint64_t>(view.size(), kMp3SearchEnd) - 4;
    for (uint64_t offset = 0; offset <= end; ++offset)
        if (isMpegFrameHeader(view.substr(offset, 4))) return true;
    return false;
}

bool looksLikeMp4Bytes(std::string_view leading) { return !leading.empty() && hasMp4FileTypeBox(leading); }

bool looksLikeCdg(const std::filesystem::path& path) {
    RegularFileReader file;
    if (!file.open(path)) return false;
    uint64_t size = file.size();
    if (size == 0 || size % kCdgPacket != 0) return false;
    uint64_t packets = std::min(size / kCdgPacket, kCdgPacketsRead);
    std::string bytes(packets * kCdgPacket, '\0');
    if (file.readFully(bytes.data(), bytes.size()) != static_cast<int64_t>(bytes.size())) return false;
    uint64_t commands = 0;
    uint64_t drawings = 0;
    for (uint64_t i = 0; i < packets; ++i) {
        auto command = static_cast<unsigned char>(bytes[i * kCdgPacket]);
        if ((command & 0x3F) != 9) continue;
        ++commands;
        if (isCdgDrawing(static_cast<unsigned char>(bytes[i * kCdgPacket + 1]))) ++drawings;
    }
    return commands > 0 && drawings > 0 && 2 * commands >= packets && 3 * drawings >= commands;
}

}  // namespace zarn::core
