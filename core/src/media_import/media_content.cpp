/*
 * Recognises MP3, MP4 and CDG files by their content. The checks that take a path read one leading
 * block and pass it to their Bytes counterpart, so a caller already holding a block can run all
 * three on a single read. MP3 and MP4 are judged within the first 4096 bytes, CDG on the whole
 * block together with the file size. A file that cannot be opened or read yields an empty block,
 * and each check answers false to it.
 */
#include "media_import/media_content.h"

#include <algorithm>
#include <string>

#include "media_header/media_header_checks.h"
#include "zarn/platform/regular_file.h"

namespace zarn::core {
namespace {

constexpr uint64_t kMediaWindow = 4096;
// Four header bytes must fit below this mark, so the last offset tried is 1024.
constexpr uint64_t kMp3SearchEnd = 1028;
constexpr uint64_t kCdgPacket = 24;
constexpr uint64_t kCdgPacketsRead = 300;

bool isCdgDrawing(unsigned char instruction) {
    switch (instruction & 0x3F) {
        case 1: case 2: case 6: case 20: case 24: case 30: case 31: case 38: return true;
        default: return false;
    }
}

// The view borrows leading.bytes and must not outlive it.
std::string_view mediaWindow(const LeadingBytes& leading) {
    return std::string_view(leading.bytes).substr(0, kMediaWindow);
}

LeadingBytes leadingBytesOf(platform::Result<platform::RegularFile> file) {
    LeadingBytes leading;
    if (!file) return leading;
    leading.opened = true;
    leading.stamp = file->stamp();
    leading.size = file->size();
    // At most 300 packets of 24 bytes, 7200 in all; a smaller file is read whole.
    uint64_t want = std::min(leading.size, kCdgPacket * kCdgPacketsRead);
    if (want == 0) want = kMediaWindow;  // a size of 0 may still hide bytes (a file being written)
    leading.bytes.resize(want);
    platform::Result<uint64_t> got = file->readFully(leading.bytes.data(), want);
    if (!got) leading.opened = false;  // a read error: the bytes say nothing of the file
    // Cuts the buffer to what arrived, so the zeros from the first resize are never judged as
    // content. After a short read, size still tells the full length.
    leading.bytes.resize(got ? static_cast<size_t>(*got) : 0);
    return leading;
}

}  // namespace

LeadingBytes readLeadingBytes(const std::filesystem::path& path) {
    return leadingBytesOf(platform::RegularFile::open(path));
}

LeadingBytes readListedLeadingBytes(const std::filesystem::path& path) {
    return leadingBytesOf(platform::RegularFile::openListed(path));
}

LeadingBytes readListedLeadingBytesAt(const platform::OpenDirectory& folder, const std::string& name) {
    return leadingBytesOf(platform::RegularFile::openListedAt(folder, name.c_str()));
}

bool looksLikeMp3(const std::filesystem::path& path) { return looksLikeMp3Bytes(readLeadingBytes(path)); }
bool looksLikeMp4(const std::filesystem::path& path) { return looksLikeMp4Bytes(readLeadingBytes(path)); }
bool looksLikeCdg(const std::filesystem::path& path) { return looksLikeCdgBytes(readLeadingBytes(path)); }

bool looksLikeMp3Bytes(const LeadingBytes& leading) {
    std::string_view view = mediaWindow(leading);
    if (view.size() < 4) return false;
    if (view.size() >= 10) {
        uint64_t tagEnd = id3TagLength(view.substr(0, 10));
        if (tagEnd != 0) {
            if (tagEnd >= view.size()) return true;  // the tag outgrows the window
            if (view.size() - tagEnd < 4) return false;
            // With a tag in front, the frame header must stand right behind it; there is no search
            // further on.
            return isMpegFrameHeader(view.substr(tagEnd, 4));
        }
    }
    // The view has at least four bytes here, so the subtraction cannot wrap.
    uint64_t end = std::min<uint64_t>(view.size(), kMp3SearchEnd) - 4;
    for (uint64_t offset = 0; offset <= end; ++offset)
        if (isMpegFrameHeader(view.substr(offset, 4))) return true;
    return false;
}

bool looksLikeMp4Bytes(const LeadingBytes& leading) {
    std::string_view view = mediaWindow(leading);
    return !view.empty() && hasMp4FileTypeBox(view);
}

bool looksLikeCdgBytes(const LeadingBytes& leading) {
    // A CDG file is a plain run of 24-byte packets, so any remainder rules it out.
    if (leading.size == 0 || leading.size % kCdgPacket != 0) return false;
    uint64_t packets = std::min(leading.size / kCdgPacket, kCdgPacketsRead);
    if (leading.bytes.size() < packets * kCdgPacket) return false;  // a short read
    uint64_t commands = 0;
    uint64_t drawings = 0;
    for (uint64_t i = 0; i < packets; ++i) {
        auto command = static_cast<unsigned char>(leading.bytes[i * kCdgPacket]);
        // Only the low six bits count; the upper two are masked off here and in isCdgDrawing.
        if ((command & 0x3F) != 9) continue;
        ++commands;
        if (isCdgDrawing(static_cast<unsigned char>(leading.bytes[i * kCdgPacket + 1]))) ++drawings;
    }
    // At least half the packets must be commands and at least a third of those must draw. Of 300
    // packets, 150 commands with 50 drawings pass, while 149 commands fail.
    return commands > 0 && drawings > 0 && 2 * commands >= packets && 3 * drawings >= commands;
}

}  // namespace zarn::core
